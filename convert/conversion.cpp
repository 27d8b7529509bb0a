/*
 * Carries out one conversion from the opened input to the replaced output and the line that
 * reports it. Convert picks FromD88 or FromRaw; each opens the container, settles the image
 * number, reads the disk into a static buffer, warns or refuses, closes the input and only then
 * calls WriteOutput. Both directions share the one DiskImage, so a conversion must be over before
 * the next begins. Messages about faults come before the write, and the line on standard output
 * only after it has succeeded.
 */
#include "convert/conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_form.h"
#include "common/container_input.h"
#include "common/extraction_check.h"
#include "common/extraction_plan.h"
#include "common/file_replacement.h"
#include "common/shown_name.h"
#include "common/standard_output.h"
#include "common/translation.h"
#include "convert/disk_form.h"
#include "platform/platform.h"

namespace {

constexpr char kProgram[] = "zelvorin-convert";

// A batch uses these again for every input, so LoadImage and ReadRawDisk clear their buffer before
// they fill it. container is not cleared: only the length that MakeContainer returns is written
// from it.
DiskImage image;
LoadedDisk loaded;
RawDisk raw;
unsigned char container[kMaxStandardImageBytes];

// The exit status is returned so that a caller can report and leave in one statement.
int CannotRead(const char* input, int error) {
  platform::PrintError(Tr("%s: cannot read %s: %s\n"), kProgram, ShownInput(input).text(),
                       platform::ErrorText(error));
  return kFailed;
}

// The image number of the command line (checked there: digits only);
// -1 after saying that the input does not hold it.
int ChooseImage(const Conversion& conversion, int imageCount) {
  int index = 0;
  if (conversion.image == nullptr) return 0;  // image 0, as zelvorin reads it
  ParseImageNumber(conversion.image, &index);
  // Numbers start at 0, so a container of 3 images takes 0 to 2. Without -i the count is not
  // looked at, and a file with no image at all gets past here; FromD88 finds it out by
  // loaded.selected.
  if (index < imageCount) return index;
  char count[32];
  DescribeImageCount(imageCount, count, sizeof count);
  platform::PrintError(Tr("%s: no image %s in %s, which holds %s\n"), kProgram, conversion.image,
                       ShownInput(conversion.input).text(), count);
  return -1;
}

// Replaces output with length bytes of data; false after saying why.
bool WriteOutput(const Conversion& conversion, const unsigned char* data, int length) {
  // single is declared outside the choice because run may refer to it until the function ends. In
  // a batch conversion.run is used instead, and its state carries over from one output to the
  // next.
  ReplacementRun single;
  ReplacementRun& run = conversion.run != nullptr ? *conversion.run : single;
  platform::Directory current;
  platform::UseCurrentDirectory(&current);
  BytesContent content(data, static_cast<size_t>(length));
  Replaced replaced =
      ReplaceOutput(run, current, conversion.output, content, Replacing::kUsersFile);
  // Nothing but Done counts as success here; an output that was replaced but perhaps not flushed
  // gives a warning and still counts as converted.
  if (!replaced.Done()) {
    ReportReplaceFailure(replaced, kProgram, conversion.output, nullptr);
    return false;
  }
  WarnIfUnflushed(replaced, kProgram, conversion.output);
  return true;
}

// What a forced conversion wrote where the load was not whole; noDisk:
// the words of an input that is no disk (DescribeNoDisk), or nullptr.
void WarnOfFaults(const Conversion& conversion, const char* noDisk) {
  // The two names are kept in variables since input and output are used in several statements
  // below; a temporary would be gone after the first.
  const ShownName shownInput = ShownInput(conversion.input), shownOutput(conversion.output);
  const char* input = shownInput.text();
  const char* output = shownOutput.text();
  const SectorCount& sectors = loaded.sectors;
  // With 1280 sectors asked for and 1270 read, notRead is 10. The cases below go from the most
  // general fault to the narrowest: no image, no disk, sectors not read with or without read
  // errors, and last read errors alone.
  int notRead = sectors.asked - sectors.read;
  // Only a file of no complete image header has no image 0 to select
  // (ChooseImage refused any other image it does not hold).
  if (!loaded.selected) {
    platform::PrintError(Tr("%s: warning: %s holds no disk image (no complete header): %s holds "
                            "only zero bytes\n"),
                         kProgram, input, output);
  } else if (noDisk != nullptr) {
    platform::PrintError(Tr("%s: warning: %s; %s holds only zero bytes\n"), kProgram, noDisk,
                         output);
  } else if (notRead > 0 && sectors.readErrors > 0) {
    platform::PrintError(Tr("%s: warning: %s: %d of %d sectors not read (missing or short), %d "
                            "recorded with a read error: %s holds zero bytes where nothing was "
                            "read and suspect bytes where a read error is recorded\n"),
                         kProgram, input, notRead, sectors.asked, sectors.readErrors, output);
  } else if (notRead > 0) {
    platform::PrintError(Tr("%s: warning: %s: %d of %d sectors not read (missing or short): %s "
                            "holds zero bytes where nothing was read\n"),
                         kProgram, input, notRead, sectors.asked, output);
  } else {
    platform::PrintError(Tr("%s: warning: %s: %d of %d sectors recorded with a read error: %s "
                            "holds their suspect bytes\n"),
                         kProgram, input, sectors.readErrors, sectors.asked, output);
  }
}

int FromD88(const Conversion& conversion) {
  InputFailure failure;
  if (!OpenContainer(image, conversion.input, &failure)) {
    ReportOpenFailure(kProgram, conversion.input, failure);
    return kFailed;
  }
  // The number is checked before the load, so a wrong -i ends as kFailed and not as kRefused.
  int index = ChooseImage(conversion, image.GetImageCount());
  if (index < 0) return kFailed;
  if (!LoadImage(image, index, &loaded)) return CannotRead(conversion.input, image.GetReadError());
  if (!loaded.Whole()) {
    std::fflush(stdout);  // the lines of earlier conversions before the check's
    CheckDiskLoad(image, index, stderr);
    // The check works on the same image, so a read error may turn up only now; it is a failure of
    // the input and must not pass for a disk at fault.
    if (image.GetReadError() != 0) return CannotRead(conversion.input, image.GetReadError());
    // A file that is no disk is told so, as every program tells it.
    const ShownName shownInput = ShownInput(conversion.input);
    const bool noHeader = !loaded.selected;  // as WarnOfFaults tells
    // Filled only if DescribeNoDisk is called, which takes a load that read no sector. It is
    // therefore used below only where empty is true.
    char noDisk[kReasonSize];
    const bool empty =
        loaded.sectors.read == 0 &&
        DescribeNoDisk(image, index, shownInput.text(), noDisk, sizeof noDisk, "--from=raw");
    // Without force the three refusals go from the plainest cause to the general one, and the
    // first that fits is the only one told. With force none applies, and WarnOfFaults says what
    // the output will lack.
    if (!conversion.force && noHeader) {
      platform::PrintError(Tr("%s: %s holds no disk image (no complete header); nothing "
                              "written\n"),
                           kProgram, shownInput.text());
      return kRefused;
    }
    if (!conversion.force && empty) {
      platform::PrintError(Tr("%s: %s; nothing written\n"), kProgram, noDisk);
      return kRefused;
    }
    if (!conversion.force) {
      platform::PrintError(Tr("%s: %s: sectors that zelvorin loads are missing, short or recorded "
                              "with a read error; nothing written (--force writes the loaded bytes "
                              "anyway)\n"),
                           kProgram, shownInput.text());
      return kRefused;
    }
    WarnOfFaults(conversion, empty ? noDisk : nullptr);
  }
  image.Open(nullptr);  // the input is closed before its output is made
  // loaded is a buffer of its own, so its bytes outlast the closing of the image. All kDiskBytes
  // are written whatever was read, with zeros in the gaps.
  if (!WriteOutput(conversion, loaded.bytes, kDiskBytes)) return kFailed;
  PrintTo(stdout, Tr("%s: %s: raw image of image %d of %s, %d bytes\n"), kProgram,
          ShownName(conversion.output).text(),
          index, ShownInput(conversion.input).text(), kDiskBytes);
  return kConverted;
}

// Which sectors of the disk a raw input that ends early does not give its
// container.
void WarnOfShortFile(const Conversion& conversion) {
  if (raw.length == kDiskBytes) return;
  // A dump of 1000 bytes has whole = 3 and part = 232. Slot 3 is track 0 R 4, short with 232 of
  // 256 bytes, and left = 1280 - 3 - 1 = 1276 sectors after it are left out.
  int whole = raw.length / kSectorBytes, part = raw.length % kSectorBytes;
  int slot = whole, left = kDiskSlots - whole - (part > 0 ? 1 : 0);
  int track = slot / kSectorsPerTrack, r = slot % kSectorsPerTrack + 1;
  char what[512];  // the longest translation, 129 bytes, and its numbers, with room
  // The short sector is the disk's last, so nothing follows it: 327,500 bytes make 1279 whole
  // sectors and 76 bytes of track 79 R 16.
  if (part > 0 && left == 0) {
    std::snprintf(what, sizeof what, Tr("track %d R %d is short (%d of %d bytes)"), track, r, part,
                  kSectorBytes);
  } else if (part > 0) {
    std::snprintf(what, sizeof what,
                  TrPlural("track %d R %d is short (%d of %d bytes) and the %d sector after it is "
                           "left out",
                           "track %d R %d is short (%d of %d bytes) and the %d sectors after it "
                           "are left out",
                           static_cast<unsigned long>(left)),
                  track, r, part, kSectorBytes, left);
  } else if (left == 1) {
    // Here part is 0, so slot is the first sector left out and not a short one: 327,424 bytes end
    // just before track 79 R 16.
    std::snprintf(what, sizeof what, Tr("track %d R %d is left out"), track, r);
  } else {
    std::snprintf(what, sizeof what, Tr("the %d sectors from track %d R %d on are left out"), left,
                  track, r);
  }
  platform::PrintError(
      Tr("%s: warning: %s is %d bytes, short of the %d of a raw 2D disk: in %s, %s\n"), kProgram,
      ShownInput(conversion.input).text(), raw.length, kDiskBytes,
      ShownName(conversion.output).text(), what);
}

int FromRaw(const Conversion& conversion) {
  InputFailure failure;
  if (!OpenContainer(image, conversion.input, ContainerForm::kRaw, &failure)) {
    ReportOpenFailure(kProgram, conversion.input, failure);
    return kFailed;
  }
  // A raw dump is a container of one image.
  if (ChooseImage(conversion, image.GetImageCount()) < 0) return kFailed;
  // A dump that ends early is not an error: ReadRawDisk returns true with a smaller raw.length,
  // and the conversion goes on with a warning.
  if (!ReadRawDisk(image, &raw)) return CannotRead(conversion.input, image.GetReadError());
  WarnOfRawTail(kProgram, conversion.input, image, nullptr);
  WarnOfShortFile(conversion);
  image.Open(nullptr);  // the input is closed before its output is made
  // Works from raw alone, so the closed image is no longer needed; conversion.input serves only
  // for the image's name.
  int length = MakeContainer(raw, conversion.input, container);
  if (!WriteOutput(conversion, container, length)) return kFailed;
  // Rounded up, so that a short last sector counts: 1000 bytes are (1000 + 255) / 256 = 4 sectors.
  int sectors = (raw.length + kSectorBytes - 1) / kSectorBytes;
  PrintTo(stdout,
          TrPlural("%s: %s: D88 container of %s, %d sector, %d bytes\n",
                   "%s: %s: D88 container of %s, %d sectors, %d bytes\n",
                   static_cast<unsigned long>(sectors)),
          kProgram, ShownName(conversion.output).text(), ShownInput(conversion.input).text(),
          sectors, length);
  return kConverted;
}

}  // namespace

bool LoadImage(DiskImage& image, int index, LoadedDisk* disk) {
  // Bytes and counts of an earlier disk would otherwise show through wherever this load reads
  // nothing.
  std::memset(disk->bytes, 0, sizeof disk->bytes);
  disk->sectors = SectorCount{};
  // A failed selection does not end the load; it is kept in selected, which Whole() and FromD88
  // ask for. The return value speaks of read errors only.
  disk->selected = SelectForExtraction(image, index);
  return LoadDisk(image, disk->bytes, &disk->sectors);
}

bool ReadRawDisk(DiskImage& image, RawDisk* raw) {
  std::memset(raw->bytes, 0, sizeof raw->bytes);
  raw->length = 0;
  // Without an image to select, raw stays empty, which is a failure only if a read error is behind
  // it.
  if (!image.SelectImage(0)) return image.GetReadError() == 0;
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    // Slot 37 is track 2, the sixth sector there, and is looked for as cylinder 1, head 0: tracks
    // alternate between the two heads.
    int t = slot / kSectorsPerTrack, r = kFirstSector + slot % kSectorsPerTrack;
    SectorRecord record;
    if (!image.FindSector(t, t / 2, t % 2, r, kSizeCode, &record)) break;
    int got = image.ReadSector(t, t / 2, t % 2, r, kSizeCode, raw->bytes + slot * kSectorBytes,
                               kSectorBytes);
    raw->length += got;
    // The bytes of the short sector are counted already. Going on would leave a hole, and length
    // would no longer mark the end of the bytes held.
    if (got < kSectorBytes) break;
  }
  return image.GetReadError() == 0;
}

int MakeContainer(const RawDisk& raw, const char* path, unsigned char* out) {
  // One byte more than the name field, for the final zero.
  char name[d88::kNameLength + 1];
  ImageNameFor(path, name);
  return WriteStandardImage(raw.bytes, raw.length, name, out);
}

int Convert(const Conversion& conversion) {
  // Conversion has no field for the output's form, as it follows from this choice.
  return conversion.from == ContainerForm::kD88 ? FromD88(conversion) : FromRaw(conversion);
}
