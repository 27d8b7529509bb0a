# cmake -DICONV=PATH -DOUT=FILE -P shift-jis-table.cmake: writes FILE, the
# table of common/shift_jis.cpp: for each double-byte Shift_JIS code (lead
# 0x81-0x9F or 0xE0-0xFC, trail 0x40-0x7E or 0x80-0xFC, in that order) the
# UTF-16 unit that the system's iconv decodes it to as code page 932
# (JIS X 0208 with NEC's and IBM's additions), or 0 for none. Without
# ICONV the table is empty and only one-byte characters are decoded.
#
# iconv -c drops what it cannot decode and goes on with the next byte, so
# each code is written on a line of its own and a line is taken only if
# it decodes to one character that no one-byte code gives (not ASCII, not
# half-width katakana): a bad lead byte leaves the trail byte's own
# character, or nothing. The user-defined area (private use) is left out:
# it means nothing to anyone but the one who defined it.
set(codes "")
set(input "")
foreach(lead RANGE 129 252)
  if(lead GREATER 159 AND lead LESS 224)
    continue()
  endif()
  foreach(trail RANGE 64 252)
    if(trail EQUAL 127)
      continue()
    endif()
    string(ASCII ${lead} ${trail} 10 line)
    string(APPEND input "${line}")
  endforeach()
endforeach()

set(units "")
if(ICONV)
  get_filename_component(dir "${OUT}" DIRECTORY)
  file(WRITE "${dir}/shift-jis-codes.bin" "${input}")
  execute_process(COMMAND "${ICONV}" -c -f CP932 -t UTF-16BE "${dir}/shift-jis-codes.bin"
                  OUTPUT_FILE "${dir}/shift-jis-decoded.bin" RESULT_VARIABLE failed)
  # -c makes iconv exit 1 for what it dropped; only its output counts.
  file(READ "${dir}/shift-jis-decoded.bin" hex HEX)
  string(REGEX MATCHALL "...." decoded "${hex}")
  set(line "")
  foreach(unit IN LISTS decoded)
    if(NOT unit STREQUAL "000a")
      list(APPEND line ${unit})
      continue()
    endif()
    set(value 0)
    list(LENGTH line count)
    if(count EQUAL 1)
      math(EXPR code "0x${line}")
      # Not ASCII or a C1 control, half-width katakana, a surrogate or
      # private use.
      if(code GREATER_EQUAL 160 AND NOT (code GREATER_EQUAL 65377 AND code LESS_EQUAL 65439)
         AND NOT (code GREATER_EQUAL 55296 AND code LESS_EQUAL 63743))
        set(value "0x${line}")
      endif()
    endif()
    list(APPEND units ${value})
    set(line "")
  endforeach()
  list(LENGTH units count)
  if(NOT count EQUAL 11280)
    message(FATAL_ERROR "iconv gave ${count} lines for the 11280 Shift_JIS codes")
  endif()
endif()

# Twelve to a line.
list(LENGTH units count)
set(table "")
set(column 0)
foreach(unit IN LISTS units)
  string(APPEND table "${unit},")
  math(EXPR column "(${column} + 1) % 12")
  if(column EQUAL 0)
    string(APPEND table "\n")
  endif()
endforeach()
file(WRITE "${OUT}.new"
  "// Made by cmake/shift-jis-table.cmake from the system's iconv; not edited.\n"
  "constexpr int kDoubleByteCodes = ${count};\n"
  "const unsigned short kDoubleByteTable[${count} + 1] = {\n${table}0};\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUT}.new" "${OUT}")
