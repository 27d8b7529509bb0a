// zelvorin-pack [OPTION]... -o OUT CONTAINER: writes OUT, a copy of
// CONTAINER whose sector data holds the files of a directory that zelvorin
// extracted from it and that have been edited, so that zelvorin extracts
// from OUT the same records and exactly those files. Nothing is written if
// that cannot be made true; the check is an extraction of what would be
// written, made before OUT gets its name.
#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diskimage/disk_image.h"
#include "pack/provenance.h"
#include "platform/platform.h"
#include "common/command_line.h"
#include "common/container_input.h"
#include "common/extraction.h"
#include "common/record_names.h"
#include "common/record_scan.h"
#include "common/standard_output.h"

namespace {

const char kUsageLine[] = "Usage: zelvorin-pack [-d DIR] [-i N] [-n] -o OUT d88file\n";

const char kHelp[] =
    "Usage: zelvorin-pack [OPTION]... -o OUT D88FILE\n"
    "Writes OUT, a copy of the D88 container D88FILE in which the sector data that\n"
    "the files of DIR came from hold those files as they are now: zelvorin run on\n"
    "OUT prints the same lines and writes exactly the files of DIR. Before OUT gets\n"
    "its name, the extraction of what would be written is compared with DIR; if it\n"
    "differs, nothing is written and the reasons are named. D88FILE - is standard\n"
    "input.\n"
    "\n"
    "  -d, --directory=DIR  the files to put back (default: the current directory)\n"
    "  -i, --image=N        image N of the container (0-based; default 0)\n"
    "  -o, --output=OUT     the container to write; an existing OUT is replaced\n"
    "  -n, --dry-run        check and report, and write nothing (no -o needed)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 if OUT was written (or the dry run passed); 1 on a wrong\n"
    "command line, or a container, directory or OUT that cannot be opened, read\n"
    "or written; 2 if the files cannot be put back (nothing is written).\n";

struct Options {
  const char* path = nullptr;
  const char* directory = nullptr;
  const char* image = nullptr;
  const char* output = nullptr;
  bool dryRun = false;
  char reason[256] = "";
};

enum class Parsed { kRun, kHelp, kVersion, kUsage };

Parsed ParseCommandLine(int argc, char** argv, Options* options) {
  enum { kHelpOption = 256, kVersionOption };
  static const option kLongOptions[] = {
      {"directory", required_argument, nullptr, 'd'},
      {"image", required_argument, nullptr, 'i'},
      {"output", required_argument, nullptr, 'o'},
      {"dry-run", no_argument, nullptr, 'n'},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  Parsed parsed = Parsed::kRun;
  // The leading ':' keeps getopt quiet, as in zelvorin.
  for (int option; (option = getopt_long(argc, argv, ":d:i:o:n", kLongOptions, nullptr)) != -1;) {
    switch (option) {
      case 'd':
        options->directory = optarg;
        break;
      case 'i':
        options->image = optarg;
        break;
      case 'o':
        options->output = optarg;
        break;
      case 'n':
        options->dryRun = true;
        break;
      case kHelpOption:
        parsed = Parsed::kHelp;
        break;
      case kVersionOption:
        if (parsed != Parsed::kHelp) parsed = Parsed::kVersion;
        break;
      default:
        DescribeOptionError(option, argv[optind - 1], optopt, options->reason,
                            sizeof options->reason);
        return Parsed::kUsage;
    }
  }
  if (parsed != Parsed::kRun) return parsed;
  if (!CheckImageAndContainer(options->image, argc - optind, argv + optind, options->reason,
                              sizeof options->reason)) {
    return Parsed::kUsage;
  } else if (options->output == nullptr && !options->dryRun) {
    std::snprintf(options->reason, sizeof options->reason, "missing -o OUT (or -n)");
  } else {
    options->path = argv[optind];
    if (options->output != nullptr && std::strcmp(options->path, "-") != 0 &&
        platform::SameFile(options->path, options->output)) {
      std::snprintf(options->reason, sizeof options->reason,
                    "'%s' is the container itself: the pack never changes its input",
                    options->output);
      return Parsed::kUsage;
    }
    return Parsed::kRun;
  }
  return Parsed::kUsage;
}

// One file a run writes: its name, its bytes and their positions.
struct OutputFile {
  char name[16];
  const unsigned char* bytes;
  const int64_t* positions;
  int length;
  int slot;  // the record's slot; -1 for the fixed files
  bool present;
  bool changed;
  int changedBytes;
  const unsigned char* source;  // the directory's bytes, read once; nullptr: none to use
};

constexpr int kMaxOutputs = kDiskSlots + kFixedExtractCount + kShortRecords;

// The container, and what would be written read back; each a reader of
// its own, with its window and notes.
DiskImage image, check;
RunBytes original, rewritten;
Provenance provenance;
ReadSectors sectors;
OutputFile outputs[kMaxOutputs];
int outputCount = 0;
int recordCount = 0;
unsigned char fileBytes[kMaxRecordLength + 2];
// Every file of the directory that is put back, read once: at most every
// output at its full length.
constexpr int kMaxSourceBytes =
    kDiskSlots * kMaxRecordLength + kFixedExtractCount * kMaxExtractBytes + kSectorBytes;
unsigned char sourcePool[kMaxSourceBytes];
int sourceUsed = 0;

bool sectorPatched[ReadSectors::kMax];

// The first at in from..to-1 that a patch owns, or to: four at a look.
int NextPatched(const short* owners, int from, int to) {
  int at = from;
  for (uint64_t word; at + 4 <= to; at += 4) {
    std::memcpy(&word, owners + at, 8);
    if (word != 0) break;
  }
  while (at < to && owners[at] == 0) ++at;
  return at;
}

// The first k in from..to-1 where a and b differ, or to: eight bytes at a
// look, as a file is compared byte by byte many times over.
int NextDifference(const unsigned char* a, const unsigned char* b, int from, int to) {
  int k = from;
  for (uint64_t x, y; k + 8 <= to; k += 8) {
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) break;
  }
  while (k < to && a[k] == b[k]) ++k;
  return k;
}

platform::Directory source;
bool refused = false;
bool failed = false;  // a file of the directory could not be read

// Per read sector (the index in sectors), the bytes the files put there.
unsigned char patchValue[ReadSectors::kMax][kSectorBytes];
short patchOwner[ReadSectors::kMax][kSectorBytes];  // output index + 1; 0: unpatched

__attribute__((format(printf, 1, 2))) void Refuse(const char* format, ...) {
  refused = true;
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  platform::PrintError("zelvorin-pack: %s\n", message);
}

void ListOutputs() {
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    int length = MeasureRecord(original.disk, kDiskBytes, slot * kSectorBytes);
    if (length == 0) continue;
    OutputFile& file = outputs[outputCount++];
    FormatRecordName(recordCount++, file.name, sizeof file.name);
    file.bytes = original.disk + slot * kSectorBytes;
    file.positions = provenance.disk + slot * kSectorBytes;
    file.length = length;
    file.slot = slot;
  }
  for (int i = 0; i < kFixedExtractCount; ++i) {
    OutputFile& file = outputs[outputCount++];
    std::snprintf(file.name, sizeof file.name, "%s", kFixedExtracts[i].name);
    file.bytes = original.extracts[i];
    file.positions = provenance.extracts[i];
    file.length = kFixedExtracts[i].bytes;
    file.slot = -1;
  }
  for (int i = 0; i < kShortRecords; ++i) {
    OutputFile& file = outputs[outputCount++];
    std::snprintf(file.name, sizeof file.name, "ZV%03d", i);
    file.bytes = original.shortRecords + i * kShortRecordBytes;
    file.positions = provenance.shortRecords + i * kShortRecordBytes;
    file.length = kShortRecordBytes;
    file.slot = -1;
  }
}

// The file of that name in DIR into fileBytes; its length, -1 if there is
// none (or it cannot be read: said then).
int ReadSourceFile(const char* name) {
  char path[2 * platform::kMaxPath];
  if (std::snprintf(path, sizeof path, "%s%s", source.prefix, name) >= static_cast<int>(sizeof path))
    return -1;
  std::FILE* file = platform::OpenForReading(path);
  // Not there is left as the container has it; there but unreadable is an
  // error, never taken for not there.
  if (file == nullptr && (errno == ENOENT || errno == ENOTDIR)) return -1;
  size_t got = file != nullptr ? std::fread(fileBytes, 1, sizeof fileBytes, file) : 0;
  int error = file == nullptr ? errno : std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  if (file != nullptr) std::fclose(file);
  if (error != 0) {
    failed = true;
    platform::PrintError("zelvorin-pack: cannot read %s: %s\n", path, std::strerror(error));
    return -1;
  }
  return static_cast<int>(got);
}

const char* KindOf(const OutputFile& file) {
  return file.slot >= 0 ? "its record" : file.name[1] == 'V' ? "its short record" : "the extract";
}

void NoteForeignRecord(const char* name, void*) {
  int number;
  if (ParseRecordName(name, &number) && number >= recordCount) {
    char last[16];
    FormatRecordName(recordCount - 1, last, sizeof last);
    if (recordCount == 0) {
      Refuse("%s%s is not a record of this image, which has none: the directory was "
             "extracted from another disk or image", source.prefix, name);
    } else {
      Refuse("%s%s is not a record of this image, which has %d (ZD000-%s): the directory was "
             "extracted from another disk or image", source.prefix, name, recordCount, last);
    }
  }
}

// Reads every file of DIR that the run writes; says why one cannot go back
// as it is (size, bytes no read delivered, bytes outside sector data).
void CompareWithSource(int imageOffset, int64_t imageEnd) {
  for (int i = 0; i < outputCount; ++i) {
    OutputFile& file = outputs[i];
    int length = ReadSourceFile(file.name);
    file.present = length >= 0;
    if (!file.present) continue;
    if (length != file.length) {
      Refuse("%s is %d bytes, %s %d: a file cannot grow or shrink", file.name, length,
             KindOf(file), file.length);
      file.changed = false;
      continue;
    }
    file.changed = std::memcmp(fileBytes, file.bytes, static_cast<size_t>(length)) != 0;
    std::memcpy(sourcePool + sourceUsed, fileBytes, static_cast<size_t>(length));
    file.source = sourcePool + sourceUsed;
    sourceUsed += length;
    for (int k = NextDifference(fileBytes, file.bytes, 0, length); k < length;
         k = NextDifference(fileBytes, file.bytes, k + 1, length)) {
      file.changedBytes++;
      int last = k;
      while (last + 1 < length && fileBytes[last + 1] != file.bytes[last + 1]) ++last;
      int64_t p = file.positions[k];
      if (p < 0) {
        Refuse("%s bytes %d-%d: no read of the container delivered them (a sector missing or "
               "short): they cannot be put back", file.name, k, last);
      } else if (p < imageOffset + d88::kImageHeaderSize || p >= imageEnd) {
        Refuse("%s bytes %d-%d lie outside the sector data of the image (container offset "
               "%lld): writing them would change how the container is read",
               file.name, k, last, static_cast<long long>(p));
      } else if (const ReadSectorData* header = sectors.HeaderHolding(p)) {
        Refuse("%s bytes %d-%d lie in the sector header of track index %d R %d (container "
               "offset %lld): writing them would change how the container is read",
               file.name, k, last, header->trackIndex, header->r, static_cast<long long>(p));
      }
      file.changedBytes += last - k;
      k = last;
    }
  }
}

// Calls visit(k, s, at, count) for each run of count bytes of file, from
// byte k on, that read sector s holds in order from its offset at: a
// sector is looked for once per run, not once per byte.
template <typename Visit>
void ForEachHeldRun(const OutputFile& file, Visit visit) {
  for (int k = 0; k < file.length;) {
    int64_t p = file.positions[k];
    const ReadSectorData* sector = p < 0 ? nullptr : sectors.Holding(p);
    if (sector == nullptr) {
      ++k;
      continue;
    }
    int at = static_cast<int>(p - sector->position);
    // A read copies a sector's bytes in order: most runs end with the
    // sector or the file, which one look at the run's last byte confirms.
    int count = sector->length - at < file.length - k ? sector->length - at : file.length - k;
    if (file.positions[k + count - 1] != p + count - 1) {
      count = 1;
      while (k + count < file.length && at + count < sector->length &&
             file.positions[k + count] == p + count)
        ++count;
    }
    visit(k, static_cast<int>(sector - sectors.sectors), at, count);
    k += count;
  }
}

// Puts every changed byte into the patch table; says where files disagree
// on one container byte, or a file present unchanged would change.
void PlanPatches() {
  for (int i = 0; i < outputCount; ++i) {
    const OutputFile& file = outputs[i];
    if (!file.changed || file.source == nullptr) continue;
    ForEachHeldRun(file, [&](int start, int s, int from, int count) {
      if (std::memcmp(file.source + start, file.bytes + start, static_cast<size_t>(count)) == 0)
        return;
      for (int k = NextDifference(file.source, file.bytes, start, start + count);
           k < start + count; k = NextDifference(file.source, file.bytes, k + 1, start + count)) {
        int at = from + (k - start);
        short& owner = patchOwner[s][at];
        if (owner != 0 && patchValue[s][at] != file.source[k]) {
          const ReadSectorData& sector = sectors.sectors[s];
          Refuse("%s and %s disagree on the byte at container offset %lld (track index %d R "
                 "%d, byte %d): edit them alike", outputs[owner - 1].name, file.name,
                 static_cast<long long>(file.positions[k]), sector.trackIndex, sector.r, at);
          continue;
        }
        owner = static_cast<short>(i + 1);
        patchValue[s][at] = file.source[k];
        sectorPatched[s] = true;
      }
    });
  }
  // Every byte of a present file must stay as the file has it.
  for (int i = 0; i < outputCount; ++i) {
    const OutputFile& file = outputs[i];
    if (file.source == nullptr) continue;
    int first = -1, last = -1, by = 0;
    ForEachHeldRun(file, [&](int start, int s, int from, int count) {
      if (!sectorPatched[s]) return;
      const short* owners = patchOwner[s];
      for (int at = NextPatched(owners, from, from + count); at < from + count;
           at = NextPatched(owners, at + 1, from + count)) {
        int k = start + (at - from);
        if (patchValue[s][at] == file.source[k]) continue;
        // A changed byte's disagreement was told as the patches were made.
        if (file.source[k] != file.bytes[k]) continue;
        if (first < 0) first = k, by = patchOwner[s][at] - 1;
        last = k;
      }
    });
    if (first < 0) continue;
    if (file.changed) {
      Refuse("%s and %s disagree on %s bytes %d-%d, which come from the same container bytes: "
             "edit them alike", file.name, outputs[by].name, file.name, first, last);
    } else {
      Refuse("%s is unchanged, but the change to %s alters its bytes %d-%d: edit it the same "
             "way, or remove it from the directory", file.name, outputs[by].name, first, last);
    }
  }
}

unsigned char chunk[64 * 1024];

// Where the patched copy goes: a file of OUT's directory, or for a dry
// run an unnamed temporary.
struct Sink {
  platform::FileHandle file = platform::kNoFile;
  std::FILE* stream = nullptr;
  bool Write(const unsigned char* data, size_t length) {
    if (stream == nullptr) return platform::WriteAll(file, data, length);
    return std::fwrite(data, 1, length, stream) == length;
  }
};

// Copies the container through the patches into sink; false with errno
// (a read failure is said here).
bool WritePatched(DiskImage& image, Sink& sink, const char* path) {
  int next = 0;  // the first sector that may reach into this chunk
  for (int64_t at = 0;; at += sizeof chunk) {
    int got = image.ReadData(at, chunk, sizeof chunk);
    if (image.GetReadError() != 0) {
      errno = image.GetReadError();
      platform::PrintError("zelvorin-pack: cannot read %s: %s\n", ShownInputName(path),
                           std::strerror(errno));
      return false;
    }
    while (next < sectors.count && sectors.sectors[next].position + kSectorBytes <= at) ++next;
    for (int s = next; s < sectors.count && sectors.sectors[s].position < at + got; ++s) {
      for (int k = 0; k < sectors.sectors[s].length; ++k) {
        int64_t p = sectors.sectors[s].position + k;
        if (patchOwner[s][k] != 0 && p >= at && p < at + got) chunk[p - at] = patchValue[s][k];
      }
    }
    if (!sink.Write(chunk, static_cast<size_t>(got))) return false;
    if (got < static_cast<int>(sizeof chunk)) return true;
  }
}

// Extracts what was written, in memory, and compares it with the
// container's records and DIR's files; says where it differs.
void Verify(DiskImage& written, int index) {
  SectorCount count;
  SelectForExtraction(written, index);
  if (!ReadRunBytes(written, &rewritten, &count)) {
    Refuse("cannot read what would be written back");
    return;
  }
  // The same records at the same places, of the same sizes.
  int i = 0;
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    int length = MeasureRecord(rewritten.disk, kDiskBytes, slot * kSectorBytes);
    if (length == 0) {
      if (i < recordCount && outputs[i].slot == slot) {
        Refuse("the edit changes the records: %s (trk=%02d sec=%2d) would no longer start a "
               "record", outputs[i].name, slot / 16 + 1, slot % 16 + 1);
        return;
      }
      continue;
    }
    if (i >= recordCount || outputs[i].slot != slot) {
      char name[16];
      FormatRecordName(i, name, sizeof name);
      Refuse("the edit changes the records: a new record would start at trk=%02d sec=%2d, "
             "numbered %s", slot / 16 + 1, slot % 16 + 1, name);
      return;
    }
    if (outputs[i].length != length) {
      Refuse("the edit changes the records: %s would be %d bytes, not %d (its fifth 0xFD "
             "moved)", outputs[i].name, length, outputs[i].length);
      return;
    }
    ++i;
  }
  for (int i = 0; i < outputCount; ++i) {
    const OutputFile& file = outputs[i];
    if (file.source == nullptr) continue;
    const unsigned char* now =
        file.slot >= 0 ? rewritten.disk + file.slot * kSectorBytes
        : file.name[1] == 'V'
            ? rewritten.shortRecords + (file.name[4] - '0') * kShortRecordBytes
            : rewritten.extracts[i - recordCount];
    if (std::memcmp(now, file.source, static_cast<size_t>(file.length)) == 0) continue;
    for (int k = 0; k < file.length; ++k) {
      if (now[k] == file.source[k]) continue;
      Refuse("%s byte %d would be 0x%02X, not 0x%02X as in the directory", file.name, k, now[k],
             file.source[k]);
      break;
    }
  }
}

// The sectors a file's changed bytes lie in, as "track index 3 R 5-6".
void PrintChange(const OutputFile& file) {
  const int changed = file.changedBytes;
  const unsigned char* source = file.source;
  if (file.slot >= 0) {
    PrintTo(stdout, "%5s trk=%02d sec=%2d size=%4d", file.name, file.slot / 16 + 1,
            file.slot % 16 + 1, file.length);
  } else {
    PrintTo(stdout, "%s", file.name);
  }
  PrintTo(stdout, ": %d byte%s in", changed, changed == 1 ? "" : "s");
  int track = -1, first = -1, last = -1;
  const char* separator = " ";
  for (int k = NextDifference(source, file.bytes, 0, file.length);;
       k = NextDifference(source, file.bytes, k + 1, file.length)) {
    const ReadSectorData* sector = k < file.length ? sectors.Holding(file.positions[k]) : nullptr;
    if (sector == nullptr && k < file.length) continue;
    if (sector != nullptr && sector->trackIndex == track && (sector->r == last || sector->r == last + 1)) {
      last = sector->r;
      continue;
    }
    if (track >= 0) {
      PrintTo(stdout, "%strack index %d R %d", separator, track, first);
      if (last != first) PrintTo(stdout, "-%d", last);
      separator = ", ";
    }
    if (sector == nullptr) break;
    track = sector->trackIndex;
    first = last = sector->r;
  }
  PrintTo(stdout, "\n");
}

int ReportReadFailure(const DiskImage& image, const char* path) {
  platform::PrintError("zelvorin-pack: cannot read %s: %s\n", ShownInputName(path),
                       std::strerror(image.GetReadError()));
  return 1;
}

// Splits OUT into its directory (opened in directory) and its name.
const char* OpenOutputDirectory(const char* out, platform::Directory* directory) {
  const char* name = out;
  for (const char* p = out; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  if (name == out) {
    platform::UseCurrentDirectory(directory);
    return name;
  }
  char parent[platform::kMaxPath];
  std::snprintf(parent, sizeof parent, "%.*s", static_cast<int>(name - out), out);
  return platform::OpenDirectory(parent, directory) ? name : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  platform::UseBinaryStandardStreams();
  Options options;
  switch (ParseCommandLine(argc, argv, &options)) {
    case Parsed::kHelp:
      PrintTo(stdout, "%s", kHelp);
      return FlushStandardOutput("zelvorin-pack") ? 0 : 1;
    case Parsed::kVersion:
      return PrintVersion("zelvorin-pack");
    case Parsed::kUsage:
      PrintUsageError("zelvorin-pack", kUsageLine, options.reason);
      return 1;
    case Parsed::kRun:
      break;
  }
  platform::ReportWriteFailuresAsErrors();
  platform::RemoveOnInterrupt();

  InputFailure failure;
  if (!OpenContainer(image, options.path, &failure)) {
    ReportOpenFailure("zelvorin-pack", options.path, failure);
    return 1;
  }
  int index = 0;
  if (options.image != nullptr) ParseImageNumber(options.image, &index);
  if (!SelectForExtraction(image, index)) {
    char count[32];
    DescribeImageCount(image.GetImageCount(), count, sizeof count);
    platform::PrintError("zelvorin-pack: no image %d in %s, which holds %s\n", index,
                         ShownInputName(options.path), count);
    return image.GetReadError() != 0 ? ReportReadFailure(image, options.path) : 1;
  }
  const int imageOffset = static_cast<int>(image.GetImageOffset(index));
  const int64_t imageEnd = imageOffset + int64_t{static_cast<uint32_t>(image.GetImageSize())};
  SectorCount count;
  if (!ReadRunBytes(image, &original, &count)) return ReportReadFailure(image, options.path);
  // The trace makes the same lookups again, answered from the notes of
  // the walks just made.
  TraceRun(image, &provenance, &sectors);
  if (image.GetReadError() != 0) return ReportReadFailure(image, options.path);
  ListOutputs();

  const char* directoryName = options.directory != nullptr ? options.directory : ".";
  if (!platform::OpenDirectory(directoryName, &source)) {
    platform::PrintError("zelvorin-pack: cannot open directory %s: %s\n", directoryName,
                         std::strerror(errno));
    return 1;
  }
  if (options.directory == nullptr) source.prefix[0] = '\0';
  platform::ListNames(source, NoteForeignRecord, nullptr);
  CompareWithSource(imageOffset, imageEnd);
  if (failed) return 1;
  if (!refused) PlanPatches();
  if (refused) return 2;

  int changedFiles = 0, sectorsWritten = 0;
  for (int i = 0; i < outputCount; ++i) changedFiles += outputs[i].changed;
  for (int s = 0; s < sectors.count; ++s) {
    for (int k = 0; k < kSectorBytes; ++k) {
      if (patchOwner[s][k] == 0) continue;
      ++sectorsWritten;
      break;
    }
  }

  // The new container under a temporary name in OUT's directory (for a
  // dry run, an unnamed temporary), then the check, then the name.
  Sink sink;
  platform::Directory outDirectory;
  const char* outName = nullptr;
  char temporary[platform::kMaxPath];
  if (options.dryRun) {
    char left[platform::kMaxPath];
    sink.stream = platform::OpenUnnamedTemporary(left, sizeof left);
    bool written = sink.stream != nullptr && WritePatched(image, sink, options.path) &&
                   std::fflush(sink.stream) == 0;
    if (!written) {
      if (image.GetReadError() == 0)
        platform::PrintError("zelvorin-pack: cannot write a temporary copy in %s: %s\n",
                             platform::TemporaryDirectory(), std::strerror(errno));
      if (sink.stream != nullptr) std::fclose(sink.stream);
      return 1;
    }
    if (check.OpenStream(sink.stream)) Verify(check, index);
    if (refused) return 2;
  } else {
    outName = OpenOutputDirectory(options.output, &outDirectory);
    if (outName == nullptr || *outName == '\0') {
      platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                           std::strerror(outName == nullptr ? errno : EISDIR));
      return 1;
    }
    for (int attempt = 0; sink.file == platform::kNoFile && attempt < 100; ++attempt) {
      std::snprintf(temporary, sizeof temporary, ".%s.zelvorin-%ld-%d", outName,
                    platform::ProcessId(), attempt);
      platform::SetPendingFile(outDirectory, temporary);
      sink.file = platform::CreateNewFile(outDirectory, temporary);
      if (sink.file == platform::kNoFile && errno != EEXIST) break;
    }
    if (sink.file == platform::kNoFile) {
      int error = errno;
      platform::ClearPendingFile();
      platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                           std::strerror(error));
      return 1;
    }
    bool written = WritePatched(image, sink, options.path);
    int error = errno;
    if (!platform::CloseFile(sink.file) && written) {
      written = false;
      error = errno;
    }
    char temporaryPath[2 * platform::kMaxPath];
    std::snprintf(temporaryPath, sizeof temporaryPath, "%s%s", outDirectory.prefix, temporary);
    if (written) {
      if (check.Open(temporaryPath)) {
        Verify(check, index);
      } else {
        Refuse("cannot read back %s", temporaryPath);
      }
      check.Open(nullptr);
    } else if (image.GetReadError() == 0) {
      platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                           std::strerror(error));
    }
    bool named = written && !refused && platform::ReplaceName(outDirectory, temporary, outName);
    if (!named) {
      error = errno;
      platform::RemoveName(outDirectory, temporary);
      platform::ClearPendingFile();
      if (refused) return 2;
      if (written)
        platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                             std::strerror(error));
      return 1;
    }
    platform::ClearPendingFile();
  }

  for (int i = 0; i < outputCount; ++i) {
    if (outputs[i].changed) PrintChange(outputs[i]);
  }
  if (changedFiles == 0) {
    PrintTo(stdout, "zelvorin-pack: no file changed: %s\n",
            options.dryRun ? "a run would write an exact copy (dry run: nothing written)"
                           : "the output is an exact copy of the container");
  } else {
    PrintTo(stdout, "zelvorin-pack: %d file%s changed, %d sector%s %s%s\n", changedFiles,
            changedFiles == 1 ? "" : "s", sectorsWritten, sectorsWritten == 1 ? "" : "s",
            options.dryRun ? "would be written (dry run: nothing written)" : "written to ",
            options.dryRun ? "" : options.output);
  }
  return FlushStandardOutput("zelvorin-pack") ? 0 : 1;
}
