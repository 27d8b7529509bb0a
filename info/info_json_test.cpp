// zelvorin-info --json: the writer and the Shift_JIS decoder in memory, the
// document in memory, and the program as a process, its document checked
// against the schema and against the text form by
// testsupport/info_json_agrees.py (with Debian's python3-jsonschema).
#include "info/info_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/json_writer.h"
#include "common/shift_jis.h"
#include "diskimage/disk_image.h"
#include "info/info_listing.h"
#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

struct Collected {
  std::string text;
  std::vector<int> writes;  // the length of each write
  static void Write(void* context, const char* bytes, int length) {
    Collected& collected = *static_cast<Collected*>(context);
    collected.text.append(bytes, static_cast<size_t>(length));
    collected.writes.push_back(length);
  }
};

class JsonWriterTest : public ::testing::Test {
 protected:
  std::string Done() {
    json_.Flush();
    return out_.text;
  }
  Collected out_;
  JsonWriter json_{JsonSink{Collected::Write, &out_}};
};

TEST_F(JsonWriterTest, PutsCommasColonsAndLineFeeds) {
  json_.BeginObject();
  json_.Key("a");
  json_.Int(1);
  json_.Key("b");
  json_.BeginArray();
  json_.EndArray();
  json_.Key("c");
  json_.BeginArray();
  json_.Newline();
  json_.BeginObject();
  json_.EndObject();
  json_.Newline();
  json_.Bool(true);
  json_.Bool(false);
  json_.Null();
  json_.Hex(reinterpret_cast<const unsigned char*>("\x00\x9F\xFF"), 3);
  EXPECT_EQ(2, json_.Depth());
  json_.EndArray();
  json_.EndObject();
  EXPECT_EQ(0, json_.Depth());
  json_.EndLine();
  EXPECT_EQ("{\"a\":1,\"b\":[],\"c\":[\n{},\ntrue,false,null,\"009FFF\"]}\n", Done());
}

TEST_F(JsonWriterTest, Numbers) {
  json_.BeginArray();
  for (int64_t value : {int64_t{0}, int64_t{9}, int64_t{10}, int64_t{-1}, int64_t{4294967295},
                        int64_t{INT64_MAX}, int64_t{INT64_MIN}})
    json_.Int(value);
  json_.EndArray();
  EXPECT_EQ("[0,9,10,-1,4294967295,9223372036854775807,-9223372036854775808]", Done());
}

// Whatever a string holds, the text is valid UTF-8 JSON.
TEST_F(JsonWriterTest, Strings) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const Case kCases[] = {
      {"plain", "abc", "\"abc\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"controls and DEL", std::string("\x01\n\x1F\x7F", 4), "\"\\u0001\\u000A\\u001F\\u007F\""},
      {"a NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"UTF-8 of 2, 3 and 4 bytes", "\xC3\xA9\xE3\x82\xB2\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE3\x82\xB2\xF0\x9F\x98\x80\""},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"the first of 3 and of 4 bytes", "\xE0\xA0\x80\xF0\x90\x80\x80",
       "\"\xE0\xA0\x80\xF0\x90\x80\x80\""},
      {"the last before the surrogates", "\xED\x9F\xBF", "\"\xED\x9F\xBF\""},
      {"a full-width letter, lead byte 0xEF", "\xEF\xBC\xA1", "\"\xEF\xBC\xA1\""},
      {"a lone continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"an overlong 2-byte form", "\xC1\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"an overlong 3-byte form", "\xE0\x9F\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"a surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"cut short at the end", "a\xE3\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"Shift_JIS bytes", "\x83Q", "\"\xEF\xBF\xBDQ\""},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    out_.text.clear();
    JsonWriter json(JsonSink{Collected::Write, &out_});
    json.String(t.in.data(), static_cast<int>(t.in.size()));
    json.Flush();
    EXPECT_EQ(t.want, out_.text);
  }
}

// Nothing is handed on until the buffer is full; a string longer than the
// buffer goes through it in full buffers.
TEST_F(JsonWriterTest, HandsOnFullBuffersOnly) {
  std::string text(200000, 'x');
  json_.BeginArray();
  json_.String(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ((std::vector<int>{65536, 65536, 65536}), out_.writes);
  json_.EndArray();
  EXPECT_EQ("[\"" + text + "\"]", Done());
  EXPECT_EQ((std::vector<int>{65536, 65536, 65536, 200004 - 3 * 65536}), out_.writes);
}

// A key, a number and a string that end at, or cross, the end of the
// buffer, at every place there (the sanitizer build sees a byte written
// past it).
TEST(JsonWriterBufferTest, TokensAcrossTheBufferEnd) {
  for (int fill = 65500; fill <= 65536; ++fill) {
    SCOPED_TRACE(fill);
    Collected out;
    JsonWriter json(JsonSink{Collected::Write, &out});
    std::string filler(static_cast<size_t>(fill - 2), 'f');  // with its quotes
    json.BeginArray();  // 1 byte more, so that the filler ends one short
    json.String(filler.c_str());
    json.BeginObject();
    json.Key("abcdef");
    json.Int(-1234567890123);
    json.Key("g");
    json.String("h\"i");
    json.EndObject();
    json.EndArray();
    json.Flush();
    EXPECT_EQ("[\"" + filler + "\",{\"abcdef\":-1234567890123,\"g\":\"h\\\"i\"}]", out.text);
    for (int length : out.writes) EXPECT_LE(length, 65536);
  }
}

TEST(ShiftJisTest, DecodesValidNamesOnly) {
  struct Case {
    const char* what;
    std::string in;
    bool valid;
    std::string want;
  };
  const Case kCases[] = {
      {"ASCII", "GAME DISK \"1\" \\", true, "GAME DISK \"1\" \\"},
      {"empty", "", true, ""},
      {"katakana", "\x83\x51\x81\x5B\x83\x80", true, "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"},  // ゲーム
      {"kanji", "\x91\xB6\x8D\xDD", true, "\xE5\xAD\x98\xE5\x9C\xA8"},                    // 存在
      {"half-width katakana, first and last", "\xA1\xDF", true, "\xEF\xBD\xA1\xEF\xBE\x9F"},
      {"NEC's row 13", "\x87\x40", true, "\xE2\x91\xA0"},                    // ①
      {"IBM's additions", "\xFA\x40", true, "\xE2\x85\xB0"},                 // ⅰ
      {"the last code", "\xFC\x4B", true, "\xE9\xBB\x91"},                   // 黑
      {"a control character", "A\x01", false, ""},
      {"DEL", "\x7F", false, ""},
      {"0x80", "\x80", false, ""},
      {"0xA0", "\xA0", false, ""},
      {"0xFD", "\xFD", false, ""},
      {"a lone lead byte at the end", "AB\x83", false, ""},
      {"a trail byte that no code has", "\x81\x7F", false, ""},
      {"a trail byte below 0x40", "\x83\x20", false, ""},
      {"an unassigned code", "\x85\x40", false, ""},
      {"the user-defined area", "\xF0\x40", false, ""},
      {"past the last code", "\xFC\x4C", false, ""},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    if (!ShiftJisHasDoubleBytes() && t.in.size() > 1 && static_cast<unsigned char>(t.in[0]) >= 0x81 &&
        static_cast<unsigned char>(t.in[0]) != 0xA1)
      continue;  // a build without iconv decodes none of these
    char out[64] = "stale";
    EXPECT_EQ(t.valid, DecodeShiftJis(reinterpret_cast<const unsigned char*>(t.in.data()),
                                      static_cast<int>(t.in.size()), out, sizeof out));
    EXPECT_EQ(t.want, out);
  }
  // The UTF-8 must fit with its NUL: 3 bytes a katakana.
  char out[7];
  const unsigned char two[] = {0x83, 0x51, 0x81, 0x5B};
  EXPECT_TRUE(DecodeShiftJis(two, 4, out, 7));
  EXPECT_FALSE(DecodeShiftJis(two, 4, out, 6));
  EXPECT_STREQ("", out);
}

TEST(ShowImageNameTest, DecodedOrAsTheListingShowsIt) {
  if (!ShiftJisHasDoubleBytes()) GTEST_SKIP() << "built without iconv";
  char shown[65];
  bool escaped = true;
  ShowImageName("\x83\x51\x81\x5B\x83\x80", shown, sizeof shown, &escaped);
  EXPECT_FALSE(escaped);
  EXPECT_STREQ("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", shown);
  ShowImageName("A\"\\\x83\x01\x7F", shown, sizeof shown, &escaped);
  EXPECT_TRUE(escaped);
  EXPECT_STREQ("A\\x22\\x5C\\x83\\x01\\x7F", shown);
  // Sixteen bytes escaped fill 64 characters and the NUL.
  ShowImageName(std::string(16, '\x80').c_str(), shown, sizeof shown, &escaped);
  EXPECT_EQ(64u, std::string(shown).size());
}

// The document of containers written into files, in memory.
class InfoJsonTest : public ::testing::Test {
 protected:
  std::string Document(const std::vector<std::string>& names, int index = 0, int* status = nullptr) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(dir_ / name);
    std::vector<const char*> pointers;
    for (const std::string& path : paths) pointers.push_back(path.c_str());
    Collected out;
    JsonWriter json(JsonSink{Collected::Write, &out});
    int got = WriteInfoJson(json, image_, pointers.data(), static_cast<int>(pointers.size()),
                            InfoJsonOptions{ContainerForm::kD88, index, false, "9.9"});
    if (status != nullptr) *status = got;
    return out.text;
  }
  ScratchDir dir_;
  DiskImage image_;
};

// Every record of a track, past the listing's 64, at its literal offset;
// an entry that an earlier track has names that track.
TEST_F(InfoJsonTest, EveryRecordOfEveryTrack) {
  Image image = StandardDisk("LONG");
  image.tracks[5].sectors.clear();
  for (int i = 0; i < 100; ++i) image.tracks[5].sectors.push_back(MakeSector(2, 1, i, 0, 10, 0x55));
  Bytes bytes = Build(image);
  // Track index 9 points at track index 5's records.
  image.trackOffsets.push_back({9, bytes[0x20 + 4 * 5] | bytes[0x21 + 4 * 5] << 8 |
                                       bytes[0x22 + 4 * 5] << 16});
  bytes = Build(image);
  WriteFile(dir_ / "long.d88", bytes);
  int status = -1;
  std::string doc = Document({"long.d88"}, 0, &status);
  EXPECT_EQ(2, status);  // track index 5 lacks the load's sectors
  const int entry5 = bytes[0x20 + 4 * 5] | bytes[0x21 + 4 * 5] << 8 | bytes[0x22 + 4 * 5] << 16;
  size_t at = doc.find("{\"index\":5,\"entry\":" + std::to_string(entry5) + ",\"records\":[\n");
  ASSERT_NE(std::string::npos, at);
  // Record 99 of the track: 16-byte headers and 10 data bytes each.
  EXPECT_NE(std::string::npos,
            doc.find("{\"c\":2,\"h\":1,\"r\":99,\"n\":0,\"data_length\":10,\"density\":0,"
                     "\"deleted\":0,\"status\":0,\"data_offset\":" +
                         std::to_string(entry5 + 99 * 26 + 16) + "}],\"count\":100}",
                     at));
  EXPECT_NE(std::string::npos,
            doc.find("{\"index\":9,\"entry\":" + std::to_string(entry5) +
                     ",\"records_of\":5,\"count\":100}"));
  EXPECT_EQ("{\"schema\":1,\"program\":\"zelvorin-info\",\"version\":\"9.9\",\"containers\":[\n",
            doc.substr(0, doc.find('\n') + 1));
  EXPECT_EQ("]}\n", doc.substr(doc.size() - 3));
}

// A container that cannot be opened has an entry with its error, between
// those of the others; the status is the text form's.
TEST_F(InfoJsonTest, AContainerThatCannotBeOpened) {
  WriteFile(dir_ / "good.d88", Build(StandardDisk()));
  int status = -1;
  std::string doc = Document({"good.d88", "missing.d88", "good.d88"}, 0, &status);
  EXPECT_EQ(1, status);
  const std::string missing = dir_ / "missing.d88";
  std::string quoted, hex;
  for (char c : missing) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    hex += digits;
  }
  EXPECT_NE(std::string::npos,
            doc.find("\"status\":0},\n{\"path\":\"" + quoted + "\",\"path_hex\":\"" + hex +
                     "\",\"error\":"));
  EXPECT_NE(std::string::npos,
            doc.find("\"error\":{\"kind\":\"open\",\"reason\":\"No such file or directory\"},"
                     "\"status\":1}"));
  size_t first = doc.find("\"status\":0}");
  ASSERT_NE(std::string::npos, first);
  EXPECT_NE(std::string::npos, doc.find("\"status\":0}", first + 1));
  // Image 3 of a container of one.
  doc = Document({"good.d88"}, 3, &status);
  EXPECT_EQ(2, status);
  EXPECT_NE(std::string::npos,
            doc.find("\"check\":{\"image\":3,\"there\":false,\"complete\":false,\"no_disk\":false},"
                     "\"status\":2}"));
}

// What the check tells, as values: a missing range with its near ID, a
// short sector, a read error, the notes.
TEST_F(InfoJsonTest, TheCheckAsValues) {
  Image image = StandardDisk();
  At(image, 76, 4).r = 49;                 // DRIVER1.BIN's first sector missing
  At(image, 77, 15).data.resize(100);      // DRIVER2.BIN's third short
  At(image, 10, 5).status = 0xB0;          // a data CRC error in the load
  At(image, 12, 2).deleted = 0x10;         // notes
  At(image, 12, 2).density = 0x40;
  WriteFile(dir_ / "damaged.d88", Build(image));
  int status = -1;
  std::string doc = Document({"damaged.d88"}, 0, &status);
  EXPECT_EQ(2, status);
  EXPECT_NE(std::string::npos,
            doc.find("\"sectors_read\":1265,\"sectors\":1280,\"not_read\":[\n"
                     "{\"from\":{\"track\":76,\"r\":4},\"to\":{\"track\":76,\"r\":16},\"sectors\":13,"
                     "\"fault\":{\"track\":76,\"c\":38,\"h\":0,\"r\":4,\"missing\":true,"
                     "\"bytes_read\":0,\"bytes_wanted\":256,\"near\":[]}},\n"
                     "{\"from\":{\"track\":77,\"r\":15},\"to\":{\"track\":77,\"r\":16},\"sectors\":2,"
                     "\"fault\":{\"track\":77,\"c\":38,\"h\":1,\"r\":15,\"missing\":false,"
                     "\"bytes_read\":100,\"bytes_wanted\":256,\"near\":[]}}],"))
      << doc.substr(doc.find("\"check\""));
  EXPECT_NE(std::string::npos,
            doc.find("{\"track\":10,\"c\":5,\"h\":0,\"r\":5,\"status\":176,"
                     "\"status_meaning\":\"data CRC error\",\"read_error\":true,\"deleted\":false,"
                     "\"single_density\":false,\"data_length\":256,\"copies\":1,"
                     "\"copies_differ\":false}"));
  EXPECT_NE(std::string::npos,
            doc.find("{\"track\":12,\"c\":6,\"h\":0,\"r\":2,\"status\":0,\"status_meaning\":"
                     "\"normal\",\"read_error\":false,\"deleted\":true,\"single_density\":true,"));
  EXPECT_NE(std::string::npos,
            doc.find("{\"name\":\"DRIVER1.BIN\",\"bytes_read\":0,\"bytes\":3072,"
                     "\"read_whole\":false,\"read_error\":false,\"fault\":{\"track\":76,\"c\":38,"
                     "\"h\":0,\"r\":4,\"missing\":true,\"bytes_read\":0,\"bytes_wanted\":256,"
                     "\"near\":[]},\"notes\":[]}"));
  EXPECT_NE(std::string::npos, doc.find("\"complete\":false,\"no_disk\":false},\"status\":2}"));
  // A text is no disk.
  WriteFile(dir_ / "notes.txt", Bytes(2000, 'x'));
  doc = Document({"notes.txt"}, 0, &status);
  EXPECT_EQ(2, status);
  EXPECT_NE(std::string::npos, doc.find("\"complete\":false,\"no_disk\":true},\"status\":2}"));
  // So is a file too short for one image header, and one just long enough
  // is read as an image (with none of the sectors).
  WriteFile(dir_ / "short.txt", Bytes(687, 'x'));
  doc = Document({"short.txt"}, 0, &status);
  EXPECT_EQ(2, status);
  EXPECT_NE(std::string::npos,
            doc.find("\"images\":[],\"check\":{\"image\":0,\"there\":true,\"selected\":false,"
                     "\"complete\":false,\"no_disk\":true},\"status\":2}"))
      << doc;
  WriteFile(dir_ / "header.txt", Bytes(688, 'x'));
  doc = Document({"header.txt"}, 0, &status);
  EXPECT_EQ(2, status);
  EXPECT_EQ(std::string::npos, doc.find("\"images\":[]")) << doc;
  EXPECT_NE(std::string::npos, doc.find("\"complete\":false,\"no_disk\":true},\"status\":2}"));
}

// The programs as processes.
class InfoJsonProgramTest : public ::testing::Test {
 protected:
  // Checks the document against the schema, and against the text form if
  // given; skips where python3-jsonschema is missing.
  void ExpectAgrees(const std::string& document, const std::string& text = "", bool withText = false) {
    if (OnWindows()) return;  // Wine has no Python; the Linux run checks the same bytes
    if (ReadFile("/usr/bin/python3").empty()) GTEST_SKIP() << "needs python3";
    WriteFile(dir_ / "document.json", Bytes(document.begin(), document.end()));
    std::vector<std::string> args = {kAgrees, kSchema, dir_ / "document.json"};
    if (withText) {
      WriteFile(dir_ / "text.txt", Bytes(text.begin(), text.end()));
      args.push_back(dir_ / "text.txt");
    }
    RunResult run = RunProgram(dir_.path(), "/usr/bin/python3", args);
    if (run.exitStatus == 77) GTEST_SKIP() << run.err;
    EXPECT_EQ(0, run.exitStatus) << run.err;
  }
  // Each document valid, in one run of the validator.
  void ExpectAllValid(const std::vector<std::string>& documents) {
    if (OnWindows()) return;
    if (ReadFile("/usr/bin/python3").empty()) GTEST_SKIP() << "needs python3";
    std::vector<std::string> args = {kAgrees, kSchema, "--each"};
    for (size_t i = 0; i < documents.size(); ++i) {
      args.push_back(dir_ / ("document" + std::to_string(i) + ".json"));
      WriteFile(args.back(), Bytes(documents[i].begin(), documents[i].end()));
    }
    RunResult run = RunProgram(dir_.path(), "/usr/bin/python3", args);
    if (run.exitStatus == 77) GTEST_SKIP() << run.err;
    EXPECT_EQ(0, run.exitStatus) << run.err;
  }
  // The same status and standard error as the text form, and the same
  // numbers.
  void ExpectSameNumbers(const std::vector<std::string>& args) {
    std::vector<std::string> withJson = {"--json"};
    withJson.insert(withJson.end(), args.begin(), args.end());
    RunResult text = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, args);
    RunResult json = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, withJson);
    EXPECT_EQ(text.exitStatus, json.exitStatus);
    EXPECT_EQ(text.err, json.err);
    if (args.back() == "long.2d") {
      EXPECT_NE(std::string::npos, json.err.find("warning"));
    }
    ExpectAgrees(json.out, text.out, true);
  }
  const std::string kAgrees = std::string(SOURCE_DIR) + "/testsupport/info_json_agrees.py";
  const std::string kSchema = std::string(SOURCE_DIR) + "/docs/zelvorin-info.schema.json";
  ScratchDir dir_;
};

// Everything the check tells, and tracks the listing cuts and wraps.
Image Damaged() {
  Image image = StandardDisk("\x83\x51\x81\x5B\x83\x80");
  image.mediaType = 0x30;
  image.writeProtect = 0x10;
  At(image, 76, 4).r = 49;
  At(image, 76, 5).h = 1;                            // near: another head
  image.tracks[77].sectors.push_back(MakeSector(38, 0, 4, 1, 256, 0x11));  // another track
  At(image, 77, 15).data.resize(100);
  image.tracks[30].sectors.pop_back();
  image.tracks[31].sectors.clear();
  At(image, 10, 5).status = 0xB0;
  At(image, 10, 6).status = 0x33;                    // a status with no name
  At(image, 12, 2).deleted = 0x10;
  At(image, 12, 3).density = 0x40;
  At(image, 12, 4).data.resize(300);
  image.tracks[20].sectors.push_back(MakeSector(10, 0, 3, 1, 256, 0x22));  // a duplicate, differing
  At(image, 77, 5).status = 0xA0;                    // the short records' sector
  for (int i = 0; i < 70; ++i) image.tracks[60].sectors.push_back(MakeSector(i, 9, i, 3, 4, 0));
  return image;
}

TEST_F(InfoJsonProgramTest, SameNumbersAsTheText) {
  WriteFile(dir_ / "sample.d88", Build(SampleDisk()));
  WriteFile(dir_ / "worst.d88", Build(WorstDisk()));
  WriteFile(dir_ / "damaged.d88", Build(Damaged()));
  Image second = StandardDisk("SECOND \"\\\x01");
  second.tracks.resize(90, StandardTrack(0));
  Image third = StandardDisk("THIRD");
  third.imageSize = int64_t{1} << 31;
  WriteFile(dir_ / "chain.d88", Build(std::vector<Image>{SampleDisk(), second, third}));
  Bytes cut = Build(StandardDisk());
  cut.resize(cut.size() - 5000);
  WriteFile(dir_ / "cut.d88", cut);
  WriteFile(dir_ / "raw.2d", BuildRaw(SampleDisk()));
  Bytes longer = BuildRaw(SampleDisk());
  longer.resize(longer.size() + 100, 0xE5);  // a warning on standard error
  WriteFile(dir_ / "long.2d", longer);
  WriteFile(dir_ / "notes.txt", Bytes(2000, 'x'));
  WriteFile(dir_ / "short.txt", Bytes(687, 'x'));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"sample.d88"},
           {"worst.d88"},
           {"damaged.d88"},
           {"chain.d88"},
           {"-i", "1", "chain.d88"},
           {"-i", "2", "chain.d88"},
           {"-i", "5", "chain.d88", "sample.d88"},
           {"cut.d88", "missing.d88", "damaged.d88"},
           {"-f", "raw", "raw.2d", "long.2d"},
           {"notes.txt", "raw.2d", "-i", "0", "chain.d88"},  // no disks
           {"short.txt"},                                    // no complete image header
       }) {
    SCOPED_TRACE(args.back());
    ExpectSameNumbers(args);
  }
  // Disks damaged at random, as CI compares the programs on them.
  std::vector<std::string> randomDisks;
  for (unsigned seed = 1; seed <= 15; ++seed) {
    randomDisks.push_back("random" + std::to_string(seed) + ".d88");
    WriteFile(dir_ / randomDisks.back(), RandomContainer(seed));
  }
  ExpectSameNumbers(randomDisks);
  if (!ZELVORIN_DIGESTS) return;
  ExpectSameNumbers({"--hash", "chain.d88", "damaged.d88"});
  ExpectSameNumbers({"--hash", "-f", "raw", "-i", "0", "raw.2d"});
}

TEST_F(InfoJsonProgramTest, NamesAndTheirBytes) {
  if (!ShiftJisHasDoubleBytes()) GTEST_SKIP() << "built without iconv";
  WriteFile(dir_ / "disk.d88", Build(std::vector<Image>{StandardDisk("\x83\x51\x81\x5B\x83\x80"),
                                                       StandardDisk("\x83\x51\x81")}));
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--json", "disk.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("\"name\":\"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\",\"name_hex\":"
                         "\"8351815B8380\",\"name_escaped\":false,"));
  EXPECT_NE(std::string::npos,
            run.out.find("\"name\":\"\\\\x83Q\\\\x81\",\"name_hex\":\"835181\",\"name_escaped\":true,"));
  EXPECT_NE(std::string::npos,
            run.out.find("{\"path\":\"disk.d88\",\"path_hex\":\"6469736B2E643838\","));
  ExpectAgrees(run.out);
  if (OnWindows()) return;
  // A path that is not UTF-8: U+FFFD in the text, its bytes in hex.
  WriteFile(dir_ / "\xFF.d88", Build(StandardDisk()));
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--json", "\xFF.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("{\"path\":\"\xEF\xBF\xBD.d88\",\"path_hex\":\"FF2E643838\","));
}

TEST_F(InfoJsonProgramTest, OptionsAndStatuses) {
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_INFO_PATH,
      {{"with --dat", {"--json", "--dat", "a"}, UsageError("zelvorin-info", "--dat cannot be used with --json")},
       {"--dat first", {"--dat", "--json", "a"}, UsageError("zelvorin-info", "--dat cannot be used with --json")},
       {"no container", {"--json"}, UsageError("zelvorin-info", "missing container")}});
  WriteFile(dir_ / "good.d88", Build(StandardDisk()));
  Image damaged = StandardDisk();
  At(damaged, 76, 4).r = 49;
  WriteFile(dir_ / "damaged.d88", Build(damaged));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case kCases[] = {
      {{"--json", "good.d88"}, 0},
      {{"--json", "damaged.d88", "good.d88"}, 2},
      {{"--json", "good.d88", "missing.d88", "damaged.d88"}, 1},
      {{"-i", "1", "--json", "good.d88"}, 2},
  };
  std::vector<std::string> documents;
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.args.back());
    RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, t.args);
    EXPECT_EQ(t.status, run.exitStatus);
    documents.push_back(run.out);
  }
  // On one stream, as on a terminal, a message comes after the part of the
  // document it is about.
  RunOptions together;
  together.stderrToStdout = true;
  RunResult both =
      RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--json", "good.d88", "missing.d88"}, together);
  EXPECT_NE(std::string::npos,
            both.out.find("\"path_hex\":\"6D697373696E672E643838\",\"error\":{\"kind\":\"open\","
                          "\"reason\":\"No such file or directory\"}zelvorin-info: cannot open "
                          "missing.d88: No such file or directory\n,\"status\":1}]}\n"))
      << both.out.substr(both.out.size() - 200);
  // Standard input, as given, through a pipe.
  RunOptions piped;
  piped.stdinFromPipe = true;
  Bytes good = Build(StandardDisk());
  piped.stdinData.assign(good.begin(), good.end());
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--json", "-"}, piped);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("{\"path\":\"-\",\"path_hex\":\"2D\",\"form\":\"d88\",\"size\":" +
                         std::to_string(good.size()) + ","));
  documents.push_back(run.out);
  ExpectAllValid(documents);
  if (FullDevice().empty()) return;
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--json", "good.d88"}, FullDevice());
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-info: cannot write standard output: No space left on device\n", run.err);
}

// The document is a file format: the same bytes in every language, its
// reasons the system's English words; the messages beside it on standard
// error are in the user's language.
TEST_F(InfoJsonProgramTest, TheSameDocumentInEveryLanguage) {
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  WriteFile(dir_ / "good.d88", Build(StandardDisk()));
  RunOptions english, japanese;
  english.environment = {{"LANG", "C"}};
  japanese.environment = {{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}};
  const std::vector<std::string> args = {"--json", "good.d88", "missing.d88"};
  RunResult inEnglish = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, args, english);
  RunResult inJapanese = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, args, japanese);
  EXPECT_EQ(1, inEnglish.exitStatus);
  EXPECT_EQ(1, inJapanese.exitStatus);
  EXPECT_NE(std::string::npos,
            inEnglish.out.find("\"error\":{\"kind\":\"open\",\"reason\":\"No such file or "
                               "directory\"}"));
  EXPECT_EQ(inEnglish.out, inJapanese.out);
  EXPECT_EQ("zelvorin-info: cannot open missing.d88: No such file or directory\n", inEnglish.err);
  EXPECT_EQ("zelvorin-info: missing.d88 を開けません: ファイルやディレクトリがありません\n",
            inJapanese.err);
}

// A read that fails at any point leaves a whole document, with the
// container's error and the next container's entry.
TEST_F(InfoJsonProgramTest, AReadErrorAnywhere) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  const std::string first = dir_ / "first.d88";
  // Few records, so that the validator takes little time over each
  // document, and long ones, so that the reads go on after the open.
  Image small = SampleDisk();
  small.tracks.resize(10);
  for (int t = 6; t < 10; ++t) {
    small.tracks[t].sectors.clear();
    for (int r = 1; r <= 4; ++r)
      small.tracks[t].sectors.push_back(MakeSector(t / 2, t % 2, r, 7, 16384, 0x33));
  }
  WriteFile(first, Build(small));
  Image second = StandardDisk("SECOND");
  second.tracks.resize(2);
  WriteFile(dir_ / "second.d88", Build(second));
  std::vector<std::string> hash;
  if (ZELVORIN_DIGESTS) hash.push_back("--hash");
  std::vector<std::string> whole = {"--json"};
  whole.insert(whole.end(), hash.begin(), hash.end());
  whole.insert(whole.end(), {first, "second.d88"});
  const std::string unharmed = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, whole).out;
  bool failedInCheck = false, failedInHashes = false, inJapanese = false;
  std::vector<std::string> documents;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 100);
    RunOptions traced;
    traced.environment = {{"ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0"}};
    std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-P", first, "-e", "trace=read",
                                     "-e", "inject=read:error=EIO:when=" + std::to_string(n),
                                     ZELVORIN_INFO_PATH, "--json"};
    args.insert(args.end(), hash.begin(), hash.end());
    args.insert(args.end(), {first, "second.d88"});
    RunResult run = RunProgram(dir_.path(), "/usr/bin/strace", args, traced);
    documents.push_back(run.out);
    EXPECT_NE(std::string::npos, run.out.find("{\"path\":\"second.d88\""));
    if (run.out == unharmed) break;  // past the last read of the first container
    EXPECT_EQ(1, run.exitStatus);
    bool open = run.err.find("cannot open") != std::string::npos;
    EXPECT_NE(std::string::npos,
              run.out.find(std::string("\"error\":{\"kind\":\"") + (open ? "open" : "read") +
                           "\",\"reason\":\"Input/output error\"},\"status\":1}"))
        << run.err;
    if (open) continue;
    EXPECT_EQ("zelvorin-info: cannot read " + first + ": Input/output error\n", run.err);
    // The entry of the first container ends with the check, or (a read of
    // the digests) without it.
    std::string entry = run.out.substr(0, run.out.find("{\"path\":\"second.d88\""));
    (entry.find("\"check\":") != std::string::npos ? failedInCheck : failedInHashes) = true;
    // In Japanese: the same document, the message in Japanese.
    if (!ZELVORIN_CATALOGS || inJapanese) continue;
    inJapanese = true;
    traced.environment.push_back({"LANGUAGE", "ja"});
    traced.environment.push_back({"LANG", "C.UTF-8"});
    RunResult japanese = RunProgram(dir_.path(), "/usr/bin/strace", args, traced);
    EXPECT_EQ(run.out, japanese.out);
    EXPECT_EQ("zelvorin-info: " + first + " を読み込めません: 入出力エラーです\n", japanese.err);
  }
  EXPECT_TRUE(failedInCheck);
  EXPECT_EQ(ZELVORIN_DIGESTS != 0, failedInHashes);
  ExpectAllValid(documents);
}

}  // namespace

namespace {

// The listing's image line: a Shift_JIS name decoded where the output
// takes UTF-8, escaped where it does not or the name is no Shift_JIS.
TEST(InfoListingTest, ShiftJisNamesDecodedForAUtf8Terminal) {
  const struct {
    const char* what;
    std::string name;
    bool decoded;
    const char* shown;
  } kCases[] = {
      {"katakana, decoded", "\x83Q\x81[\x83\x80", true, "\"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\""},
      {"katakana, escaped", "\x83Q\x81[\x83\x80", false, "\"\\x83Q\\x81[\\x83\\x80\""},
      {"a lone lead byte stays escaped", "A\x83", true, "\"A\\x83\""},
      {"a quote is escaped either way", "a\"b", true, "\"a\\x22b\""},
      {"half-width katakana", "\xB1\xB2", true, "\"\xEF\xBD\xB1\xEF\xBD\xB2\""},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    if (t.name[0] == '\x83' && t.decoded && !ShiftJisHasDoubleBytes())
      continue;  // a build without iconv decodes single bytes only
    Bytes container = Build({StandardDisk(t.name)});
    DiskImage image;
    ASSERT_TRUE(image.OpenMemory(container.data(), static_cast<int64_t>(container.size())));
    std::string listing = Captured([&](std::FILE* out) { ListImage(image, 0, out, t.decoded); });
    EXPECT_EQ(0u, listing.find(std::string("image 0: ") + t.shown + ", media")) << listing;
  }
}

}  // namespace
