/*
 * Turns a patch in memory into a ZIP and reads one back from a file source, holding both
 * directions to the same limits. Writing checks the whole patch before the first byte goes to the
 * sink. Reading runs in stages that depend on their order: the names are listed and sorted into
 * flags, the two hash files are parsed into tables, flags and tables are checked against one
 * another, and then the README and the .bps bytes are copied into the caller's pool. File contents
 * pass through one shared scratch buffer, so they must be parsed or copied out before the next
 * file is read.
 */
#include "patch/patch_archive.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/disk_geometry.h"
#include "common/extraction_plan.h"
#include "common/record_names.h"
#include "common/shown_name.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "patch/bps.h"
#include "platform/platform.h"

namespace {

constexpr char kReadme[] = "README.txt";
constexpr char kSourceHashes[] = "source.sha256";
constexpr char kTargetHashes[] = "target.sha256";
constexpr char kBpsSuffix[] = ".bps";
// Must equal the length of kBpsSuffix without its terminator: name buffers are sized with it, and
// Note cuts the suffix off by it.
constexpr int kBpsSuffixBytes = 4;
constexpr char kMacFolder[] = "__MACOSX/";
constexpr int kMaxPathBytes = ZipReader::kMaxNameBytes + 1;
constexpr int kShownBytes = 80;
// Index 0 is source, 1 is target. Listing::hashFiles, listed_ and hashes_ use the same order, so
// one loop variable serves them all.
const char* const kHashFiles[2] = {kSourceHashes, kTargetHashes};

static_assert(kMaxHashFileBytes >= kMaxBpsBytes && kMaxHashFileBytes >= kMaxReadmeBytes,
              "the scratch buffer holds any one file");


// A name from the source as messages show it, cut short.
ShownName Shown(const char* name) { return ShownName(name, kShownBytes); }

// The value of one hex digit of either case, or -1, which ParseHashes also uses for a position
// past the end of a line.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends no terminator; *length is the number of bytes written. For the name "ZD042" that is 64 +
// 2 + 5 + 1 = 72. The caller provides the room: kMaxHashLineBytes counts one byte more than the
// longest line made here, for a CR.
void FormatHashLine(const unsigned char* hash, const char* name, char* line, int* length) {
  static const char kDigits[] = "0123456789abcdef";
  int n = 0;
  for (int i = 0; i < kSha256Bytes; ++i) {
    // High half first, so the byte 0xA7 becomes "a7".
    line[n++] = kDigits[hash[i] >> 4];
    line[n++] = kDigits[hash[i] & 0xF];
  }
  line[n++] = ' ';
  line[n++] = ' ';
  for (const char* p = name; *p != '\0'; ++p) line[n++] = *p;
  line[n++] = '\n';
  *length = n;
}

}  // namespace

// What the listing found: where the files lie, which of them are there.
struct PatchArchive::Listing {
  PatchArchive* archive;
  FileSource* source;
  // The first refusal stays here; Visit then passes over the remaining names.
  Status status = Status::kOk;
  bool placed = false;  // whether the first file has said where they lie
  int folderLength = -1;  // -1: at the top; else the folder's name's length
  char folder[kMaxPathBytes] = {};
  // Kept for the message about two folders, which names both files.
  char firstName[kMaxPathBytes] = {};
  // Indexed by OutputIndex, as listed_ and hashes_ are, so the three can be compared slot by slot.
  bool bps[kMaxRunOutputs] = {};
  int bpsCount = 0;
  bool readme = false;
  bool hashFiles[2] = {false, false};
};

// Hands back the status it is given, so a caller can set the reason and return in one statement.
// Arguments may point into temporaries such as Shown(...).text(): they live until that statement
// ends, and the text has been formatted into reason_ by then.
PatchArchive::Status PatchArchive::Fail(Status status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TextWriter(reason_, sizeof reason_).AddV(format, args);  // cut short at a character's edge
  va_end(args);
  return status;
}

PatchArchive::Status PatchArchive::Write(const Patch& patch, ZipSink* sink) {
  reason_[0] = '\0';
  if (patch.count < 1 || patch.count > kMaxRunOutputs) {
    return Fail(Status::kRefused, Tr("a patch holds 1 to %d files, not %d"), kMaxRunOutputs,
                patch.count);
  }
  if (patch.readmeLength < 0 || patch.readmeLength > kMaxReadmeBytes) {
    return Fail(Status::kRefused, Tr("the README is %d bytes, more than the %d allowed"),
                patch.readmeLength, kMaxReadmeBytes);
  }
  // Duplicates are found by output index, so the check takes one pass over the files.
  bool seen[kMaxRunOutputs] = {};
  for (int i = 0; i < patch.count; ++i) {
    const PatchFile& file = patch.files[i];
    const int index = OutputIndex(file.name, std::strlen(file.name));
    if (index < 0) {
      return Fail(Status::kRefused, Tr("%s is not a file of this format"), Shown(file.name).text());
    }
    if (seen[index]) return Fail(Status::kRefused, Tr("%s is in the patch twice"), file.name);
    seen[index] = true;
    if (file.bpsLength < 0 || file.bpsLength > kMaxBpsBytes) {
      return Fail(Status::kRefused, Tr("the patch of %s is %d bytes, more than the %d allowed"),
                  file.name, file.bpsLength, kMaxBpsBytes);
    }
  }

  writer_.Begin(sink);
  // A null readme is written as zero bytes whatever readmeLength says; the README.txt entry is
  // added all the same.
  writer_.Add(kReadme, reinterpret_cast<const unsigned char*>(patch.readme),
              patch.readme != nullptr ? patch.readmeLength : 0);
  for (int which = 0; which < 2; ++which) {
    // Both hash files are built in scratch_, the second over the first, so Add must be done with
    // the bytes when it returns. They fit: there are at most kMaxRunOutputs lines, none longer
    // than kMaxHashLineBytes.
    char* text = reinterpret_cast<char*>(scratch_);
    int length = 0;
    for (int i = 0; i < patch.count; ++i) {
      const PatchFile& file = patch.files[i];
      int lineLength = 0;
      FormatHashLine(which == 0 ? file.sourceSha256 : file.targetSha256, file.name,
                     text + length, &lineLength);
      length += lineLength;
    }
    writer_.Add(kHashFiles[which], scratch_, length);
  }
  for (int i = 0; i < patch.count; ++i) {
    char name[kMaxOutputNameBytes + kBpsSuffixBytes + 1];
    std::snprintf(name, sizeof name, "%s%s", patch.files[i].name, kBpsSuffix);
    writer_.Add(name, patch.files[i].bps, patch.files[i].bpsLength);
  }
  // A failed step makes every later one return its failure.
  if (writer_.Finish() != ZipWriter::Status::kOk) {
    return Fail(Status::kFailed, "%s", writer_.Reason());
  }
  return Status::kOk;
}

// The callback given to FileSource::List, with the Listing as its context. It returns nothing and
// so cannot stop the listing; skipping names after a failure keeps the first reason in reason_
// from being overwritten.
void PatchArchive::Visit(const char* name, void* context) {
  Listing* listing = static_cast<Listing*>(context);
  if (listing->status == Status::kOk) listing->status = listing->archive->Note(listing, name);
}

// Checks one listed name and sets its flag in the listing. The order of the tests matters: ignored
// names must return before the folder rules, or an entry deep under __MACOSX/ would be refused as
// a subfolder or taken as the patch's folder.
PatchArchive::Status PatchArchive::Note(Listing* listing, const char* name) {
  const char* prefix = listing->source->Prefix();
  const size_t length = std::strlen(name);
  // What macOS adds to the archives it makes, and folders: nothing of the
  // patch's.
  if (std::strncmp(name, kMacFolder, sizeof kMacFolder - 1) == 0) return Status::kOk;
  if (length == 0 || name[length - 1] == '/') return Status::kOk;

  // "mypatch/ZD000.bps" gives folderLength 7 and file "ZD000.bps"; a plain "ZD000.bps" gives -1.
  // In "a/b/ZD000.bps" a slash is left in file, and "/ZD000.bps" gives 0; both are refused. The
  // upper bound keeps the copy into listing->folder inside its array.
  const char* slash = std::strchr(name, '/');
  const char* file = slash != nullptr ? slash + 1 : name;
  const int folderLength = slash != nullptr ? static_cast<int>(slash - name) : -1;
  if (std::strchr(file, '/') != nullptr || folderLength == 0 || folderLength >= kMaxPathBytes) {
    return Fail(Status::kRefused,
                Tr("%s%s lies in a subfolder; a patch's files lie at its top or in one folder"),
                prefix, Shown(name).text());
  }
  // The first name that is not ignored fixes the folder for the rest. Later ones compare lengths
  // before bytes, so "patch" and "patch2" count as different folders.
  if (!listing->placed) {
    listing->placed = true;
    listing->folderLength = folderLength;
    if (folderLength > 0) std::memcpy(listing->folder, name, static_cast<size_t>(folderLength));
    std::snprintf(listing->firstName, sizeof listing->firstName, "%s", name);
  } else if (folderLength != listing->folderLength ||
             (folderLength > 0 &&
              std::memcmp(name, listing->folder, static_cast<size_t>(folderLength)) != 0)) {
    return Fail(Status::kRefused,
                Tr("%s%s and %s lie in different folders; a patch's files lie at its top or in "
                   "one folder"),
                prefix, Shown(listing->firstName).text(), Shown(name).text());
  }

  const size_t fileLength = std::strlen(file);
  // Points at the flag that belongs to this name. Still null after the matching means the name is
  // none of the patch's; already true means a duplicate.
  bool* seen = nullptr;
  if (std::strcmp(file, kReadme) == 0) {
    seen = &listing->readme;
  } else if (std::strcmp(file, kSourceHashes) == 0) {
    seen = &listing->hashFiles[0];
  } else if (std::strcmp(file, kTargetHashes) == 0) {
    seen = &listing->hashFiles[1];
  } else if (fileLength > static_cast<size_t>(kBpsSuffixBytes) &&
             std::strcmp(file + fileLength - kBpsSuffixBytes, kBpsSuffix) == 0) {
    // For "ZD000.bps", 9 bytes long, the first 5 are looked up. A bare ".bps" does not get here,
    // since the length must exceed the suffix's.
    const int index = OutputIndex(file, fileLength - kBpsSuffixBytes);
    if (index >= 0) {
      seen = &listing->bps[index];
      // Counted before the duplicate check below, hence the test of the flag: bpsCount stays the
      // number of distinct outputs.
      if (!*seen) ++listing->bpsCount;
    }
  }
  if (seen == nullptr) {
    return Fail(Status::kRefused,
                Tr("%s%s is not a file of a patch (NAME.bps for an output NAME, %s, %s, %s)"),
                prefix, Shown(name).text(), kSourceHashes, kTargetHashes, kReadme);
  }
  if (*seen)
    return Fail(Status::kRefused, Tr("%s%s is in the patch twice"), prefix, Shown(name).text());
  *seen = true;
  return Status::kOk;
}

// Builds the path from the folder found in the listing and one of the format's own names, so the
// listing must have succeeded first. The contents replace whatever scratch_ held and carry no
// terminator of their own; callers go by *length.
PatchArchive::Status PatchArchive::ReadFile(FileSource& source, const Listing& listing,
                                            const char* name, int limit, int* length) {
  char path[kMaxPathBytes + 32];
  if (listing.folderLength > 0) {
    std::snprintf(path, sizeof path, "%.*s/%s", listing.folderLength, listing.folder, name);
  } else {
    std::snprintf(path, sizeof path, "%s", name);
  }
  const char* prefix = source.Prefix();
  int64_t size = 0;
  char why[kReasonSize] = {};
  // Cleared so that a read failing without setting errno is not reported with an older error.
  errno = 0;
  switch (source.Read(path, scratch_, limit, &size, why, sizeof why)) {
    case FileSource::Status::kRead:
      break;
    case FileSource::Status::kAbsent:
      return Fail(Status::kFailed, Tr("%s%s has gone"), prefix, Shown(path).text());
    case FileSource::Status::kRefused:
      // The source's text goes through "%s", so a percent sign in it is not taken for a format.
      return Fail(Status::kRefused, "%s", why);
    case FileSource::Status::kFailed:
      return Fail(Status::kFailed, "%s%s: %s", prefix, Shown(path).text(),
                  platform::ErrorText(errno));
  }
  // The size may come back larger than the limit. This test must precede the narrowing to int
  // below, and it keeps callers from using more bytes than were asked for.
  if (size > limit) {
    return Fail(Status::kRefused, Tr("%s%s is %lld bytes, more than the %d allowed"), prefix,
                Shown(path).text(), static_cast<long long>(size), limit);
  }
  *length = static_cast<int>(size);
  return Status::kOk;
}

// Parses the hash file that ReadFile left in scratch_ into one row of listed_ and hashes_. The
// caller clears that row of listed_ first, or entries of an earlier patch would look like
// duplicates. The text is bounded by length alone, not by a terminator.
PatchArchive::Status PatchArchive::ParseHashes(const char* file, int length, bool target) {
  const char* text = reinterpret_cast<const char*>(scratch_);
  bool* listed = listed_[target ? 1 : 0];
  int line = 0;
  for (int at = 0; at < length;) {
    // Counted before blank and comment lines are skipped, so the numbers in messages are those of
    // the file itself.
    ++line;
    const char* start = text + at;
    const char* newline =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(length - at)));
    int lineLength = newline != nullptr ? static_cast<int>(newline - start) : length - at;
    at += lineLength + 1;  // the last line's newline may be missing
    // As sha256sum -c reads them: CR LF line ends, and blank and comment
    // lines skipped.
    if (lineLength > 0 && start[lineLength - 1] == '\r') --lineLength;
    if (lineLength == 0 || start[0] == '#') continue;

    unsigned char hash[kSha256Bytes];
    for (int i = 0; i < 2 * kSha256Bytes; ++i) {
      // A line shorter than 64 characters yields -1 at its end instead of running on into the next
      // line.
      const int digit = i < lineLength ? HexDigit(start[i]) : -1;
      if (digit < 0) {
        return Fail(Status::kRefused, Tr("line %d of %s does not start with %d hexadecimal digits"),
                    line, file, 2 * kSha256Bytes);
      }
      // For "a7" the first digit stores 0xA0 and the second fills in the low half, giving 0xA7.
      if (i % 2 == 0) {
        hash[i / 2] = static_cast<unsigned char>(digit << 4);
      } else {
        hash[i / 2] = static_cast<unsigned char>(hash[i / 2] | digit);
      }
    }
    const char* separator = start + 2 * kSha256Bytes;
    // The length is tested first, so the two separator bytes are read only when the line has them.
    if (lineLength < 2 * kSha256Bytes + 2 || separator[0] != ' ' ||
        (separator[1] != ' ' && separator[1] != '*')) {
      return Fail(Status::kRefused, Tr("line %d of %s has no \"  \" or \" *\" after its hash"),
                  line, file);
    }
    const char* name = separator + 2;
    // What remains after hash and separator: a line of 71 characters leaves 71 - 64 - 2 = 5, as
    // for "ZD042".
    const size_t nameLength = static_cast<size_t>(lineLength - 2 * kSha256Bytes - 2);
    const int index = OutputIndex(name, nameLength);
    if (index < 0) {
      // The name ends at the line's end, not at a terminator, and may hold control bytes. The copy
      // is cut to kShownBytes and shows those bytes as '?'.
      char shown[kShownBytes + 1];
      const size_t n = nameLength < kShownBytes ? nameLength : kShownBytes;
      for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        shown[i] = c < 0x20 || c == 0x7F ? '?' : name[i];
      }
      shown[n] = '\0';
      return Fail(Status::kRefused,
                  Tr("line %d of %s names \"%s\", which is no file of this format"), line, file,
                  shown);
    }
    char outputName[kMaxOutputNameBytes + 1];
    OutputName(index, outputName);
    if (listed[index]) return Fail(Status::kRefused, Tr("%s lists %s twice"), file, outputName);
    listed[index] = true;
    std::memcpy(hashes_[target ? 1 : 0][index], hash, kSha256Bytes);
  }
  return Status::kOk;
}

// The pool must outlive the patch, whose readme and bps pointers lead into it. After a failure
// patch->count may already be above zero, so callers go by the returned status.
PatchArchive::Status PatchArchive::Read(FileSource& source, Patch* patch, unsigned char* pool,
                                        int capacity) {
  reason_[0] = '\0';
  patch->count = 0;
  patch->readme = nullptr;
  patch->readmeLength = 0;
  patch->hasReadme = false;
  Listing listing;
  listing.archive = this;
  listing.source = &source;
  const char* prefix = source.Prefix();
  errno = 0;
  if (!source.List(&PatchArchive::Visit, &listing)) {
    return Fail(Status::kFailed, Tr("the patch cannot be listed: %s"), platform::ErrorText(errno));
  }
  // Note has already set the reason, so the status is passed on without another Fail.
  if (listing.status != Status::kOk) return listing.status;
  if (listing.bpsCount == 0) return Fail(Status::kRefused, Tr("the patch holds no .bps file"));
  for (int which = 0; which < 2; ++which) {
    if (!listing.hashFiles[which]) {
      return Fail(Status::kRefused, Tr("the patch holds .bps files but no %s"), kHashFiles[which]);
    }
  }

  for (int which = 0; which < 2; ++which) {
    // The object is reused between patches, so old marks must go. hashes_ needs no clearing: its
    // entries are used only where listed_ was set in this run.
    std::memset(listed_[which], 0, sizeof listed_[which]);
    int length = 0;
    Status status = ReadFile(source, listing, kHashFiles[which], kMaxHashFileBytes, &length);
    if (status != Status::kOk) return status;
    status = ParseHashes(kHashFiles[which], length, which == 1);
    if (status != Status::kOk) return status;
  }
  // Checks both directions for both hash files. Past this loop a .bps in the listing has both of
  // its hashes, which the copying from hashes_ below relies on.
  for (int index = 0; index < kMaxRunOutputs; ++index) {
    char name[kMaxOutputNameBytes + 1];
    OutputName(index, name);
    for (int which = 0; which < 2; ++which) {
      if (listing.bps[index] && !listed_[which][index]) {
        return Fail(Status::kRefused, Tr("%s%s.bps has no line in %s"), prefix, name,
                    kHashFiles[which]);
      }
      if (!listing.bps[index] && listed_[which][index]) {
        return Fail(Status::kRefused, Tr("%s lists %s, but the patch has no %s.bps"),
                    kHashFiles[which], name, name);
      }
    }
  }

  int used = 0;
  if (listing.readme) {
    int length = 0;
    Status status = ReadFile(source, listing, kReadme, kMaxReadmeBytes, &length);
    if (status != Status::kOk) return status;
    // Compared with the room left rather than by adding to used, which could overflow. With
    // capacity 100 and used 60, a length of 41 is refused and 40 fits exactly.
    if (length > capacity - used) {
      return Fail(Status::kRefused,
                  Tr("its files and README.txt are more than the %d bytes a patch may hold"),
                  capacity);
    }
    if (length > 0) std::memcpy(pool + used, scratch_, static_cast<size_t>(length));
    patch->readme = reinterpret_cast<const char*>(pool + used);
    patch->readmeLength = length;
    patch->hasReadme = true;
    used += length;
  }
  // Goes by output index, so patch->files comes out in that order however the source listed its
  // names.
  for (int index = 0; index < kMaxRunOutputs; ++index) {
    if (!listing.bps[index]) continue;
    PatchFile& file = patch->files[patch->count];
    OutputName(index, file.name);
    char bpsName[kMaxOutputNameBytes + kBpsSuffixBytes + 1];
    std::snprintf(bpsName, sizeof bpsName, "%s%s", file.name, kBpsSuffix);
    int length = 0;
    Status status = ReadFile(source, listing, bpsName, kMaxBpsBytes, &length);
    if (status != Status::kOk) return status;
    bps::Header header;
    // Checked while the bytes are still in scratch_, so a malformed file takes no room in the
    // pool.
    bps::Result checked = bps::ReadHeader(scratch_, length, &header);
    if (checked.status != bps::Status::kOk) {
      return Fail(Status::kRefused, "%s%s: %s", prefix, bpsName, checked.reason);
    }
    if (length > capacity - used) {
      return Fail(Status::kRefused,
                  Tr("its files and README.txt are more than the %d bytes a patch may hold"),
                  capacity);
    }
    std::memcpy(pool + used, scratch_, static_cast<size_t>(length));
    file.bps = pool + used;
    file.bpsLength = length;
    used += length;
    std::memcpy(file.sourceSha256, hashes_[0][index], kSha256Bytes);
    std::memcpy(file.targetSha256, hashes_[1][index], kSha256Bytes);
    // Raised last, so the entries below count are complete at any moment.
    ++patch->count;
  }
  return Status::kOk;
}

PatchArchive::Status PatchArchive::ReadZip(const unsigned char* zip, int64_t length,
                                           Patch* patch, unsigned char* pool, int capacity) {
  if (reader_.Open(zip, length) != ZipReader::Status::kOk) {
    // Read, which resets the patch, is not reached on this path, so the count is cleared here.
    patch->count = 0;
    return Fail(Status::kRefused, "%s", reader_.Reason());
  }
  ZipSource source(reader_, "");
  return Read(source, patch, pool, capacity);
}
