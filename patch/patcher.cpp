#include "patch/patcher.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/extraction.h"
#include "common/extraction_plan.h"
#include "common/range_digests.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "patch/bps.h"
#include "patch/readme.h"
#include "platform/digests.h"

namespace {

// A patch keeps every file it leaves out as the disk has it, so removing
// a file from the directory is no way out of an alteration.
const char* const kCreateAdvice =
    TrNoop("edit it the same way: a patch keeps each file it does not change as the disk has it");
const char* const kApplyAdvice =
    TrNoop("this disk lays out its files otherwise than the one the patch was made from");

static_assert(kMaxPatchFileBytes > int64_t{kPatchPoolBytes} + kPatchPoolBytes / 16 + (1 << 20),
              "a ZIP of the largest patch fits the largest patch file");

bool Sha256(const unsigned char* data, int length, unsigned char* hash) {
  return platform::Sha256(data, static_cast<size_t>(length), hash);
}

void HashText(const unsigned char* hash, char* text) {
  for (int i = 0; i < kSha256Bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", hash[i]);
}

// The last component of path, for README.txt.
const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// Copies length bytes of data into a source's buffer, as a read of them.
FileSource::Status Deliver(const unsigned char* data, int length, unsigned char* buffer,
                           int capacity, int64_t* size) {
  *size = length;
  const int take = length < capacity ? length : capacity;
  if (take > 0) std::memcpy(buffer, data, static_cast<size_t>(take));
  return FileSource::Status::kRead;
}

// The files of edited, and for every output it leaves out the disk's own
// bytes: the files as a patch of edited will leave them.
class WithTheDisksFiles : public FileSource {
 public:
  WithTheDisksFiles(FileSource& edited, const Packer& packer) : edited_(edited), packer_(packer) {}

  Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size, char* why,
              int whySize) override {
    Status status = edited_.Read(name, buffer, capacity, size, why, whySize);
    const int i = status == Status::kAbsent ? packer_.FindOutput(name) : -1;
    if (i < 0) return status;
    return Deliver(packer_.Original(i), packer_.Output(i).length, buffer, capacity, size);
  }
  bool List(void (*visit)(const char* name, void* context), void* context) override {
    return edited_.List(visit, context);
  }
  const char* Prefix() const override { return edited_.Prefix(); }

 private:
  FileSource& edited_;
  const Packer& packer_;
};

// The disk's files with the patch applied, each built as it is read.
class PatchedFiles : public FileSource {
 public:
  // patchOf[i]: the patch's file for output i, or -1.
  PatchedFiles(const Packer& packer, const Patch& patch, const int* patchOf)
      : packer_(packer), patch_(patch), patchOf_(patchOf) {}

  Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size, char*,
              int) override {
    const int i = packer_.FindOutput(name);
    if (i < 0) return Status::kAbsent;
    const int length = packer_.Output(i).length;
    if (patchOf_[i] < 0) return Deliver(packer_.Original(i), length, buffer, capacity, size);
    const PatchFile& file = patch_.files[patchOf_[i]];
    // Applied before (CheckFiles), and its target checked.
    bps::Result applied =
        bps::Reapply(file.bps, file.bpsLength, packer_.Original(i), length, buffer, capacity);
    if (applied.status != bps::Status::kOk || applied.length != length) {
      errno = EIO;
      return Status::kFailed;
    }
    *size = length;
    return Status::kRead;
  }
  // Every name is an output's: none to tell of.
  bool List(void (*)(const char*, void*), void*) override { return true; }
  const char* Prefix() const override { return ""; }

 private:
  const Packer& packer_;
  const Patch& patch_;
  const int* patchOf_;
};

}  // namespace

void Patcher::Reset() {
  ResetPack();
  own_.Clear();
  messages_ = &own_;
  patch_.count = 0;
  patch_.readme = nullptr;
  patch_.readmeLength = 0;
  patch_.hasReadme = false;
  made_.count = 0;
  zipLength_ = 0;
}

Patcher::Status Patcher::Fail(Status status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  own_.AddV(format, args);
  va_end(args);
  messages_ = &own_;
  return status;
}

Patcher::Status Patcher::PlanPack(FileSource& source) {
  Packer::Status status = packer_.Inventory(source);
  if (status == Packer::kOk) status = packer_.Changes();
  if (status == Packer::kOk) status = packer_.Plan();
  if (status != Packer::kOk) messages_ = &packer_.Messages();
  return static_cast<Status>(status);
}

Patcher::Status Patcher::VerifyPlan(DiskImage& image, int index) {
  packer_.Overlay(image, true);
  Packer::Status status = packer_.Verify(image, index);
  packer_.Overlay(image, false);
  if (status != Packer::kOk) messages_ = &packer_.Messages();
  return static_cast<Status>(status);
}

void Patcher::ResetPack() {
  packer_.Reset();
  std::memset(sourceDigested_, 0, sizeof sourceDigested_);
  std::memset(editedDigested_, 0, sizeof editedDigested_);
  std::memset(patchedAsEdited_, 0, sizeof patchedAsEdited_);
  planVerified_ = false;
}

const unsigned char* Patcher::SourceDigest(int i) {
  if (!sourceDigested_[i]) {
    if (!Sha256(packer_.Original(i), packer_.Output(i).length, sourceDigest_[i])) return nullptr;
    sourceDigested_[i] = true;
  }
  return sourceDigest_[i];
}

Patcher::Status Patcher::Load(DiskImage& image, int index, const char* shownName) {
  ResetPack();
  if (!SelectForExtraction(image, index)) {
    return Fail(kFailed, Tr("no image %d in %s"), index, shownName);
  }
  Packer::Status loaded = packer_.Load(image, index, shownName);
  if (loaded != Packer::kOk) messages_ = &packer_.Messages();
  return static_cast<Status>(loaded);
}

Patcher::Status Patcher::Create(DiskImage& image, int index, const char* shownName,
                                FileSource& edited) {
  Reset();
  Status status = Load(image, index, shownName);
  if (status != kOk) return status;
  packer_.AdviseOnAlteration(kCreateAdvice);
  WithTheDisksFiles files(edited, packer_);
  status = PlanPack(files);
  if (status == kOk) status = VerifyPlan(image, index);
  if (status != kOk) return status;
  planVerified_ = true;
  if (packer_.ChangedFiles() == 0) {
    return Fail(kRefused, Tr("no file of %s differs from image %d of %s: no patch written"),
                edited.Prefix()[0] != '\0' ? edited.Prefix() : Tr("the directory"), index,
                shownName);
  }
  status = MakeFiles();
  if (status == kOk) status = WriteReadme(image, index, shownName);
  if (status != kOk) return status;

  BufferSink sink(zip_, sizeof zip_);
  PatchArchive::Status written = archive_.Write(made_, &sink);
  if (written != PatchArchive::Status::kOk) {
    if (sink.full()) {
      return Fail(kRefused, Tr("the patch would be larger than the %lld MiB a patch may be"),
                  static_cast<long long>(kMaxPatchFileBytes >> 20));
    }
    return Fail(static_cast<Status>(written), Tr("cannot make the patch: %s"), archive_.Reason());
  }
  zipLength_ = static_cast<int64_t>(sink.length());

  // Read back and applied to its own source in memory, as Apply will take
  // it: the .bps bytes made are in the ZIP now, so the pool is free. The
  // load is the one the patch was made from, as a new one would read it.
  status = ReadZip(zip_, zipLength_, Tr("the patch made"));
  if (status == kOk) status = ApplyToLoad(image, index, shownName);
  if (status == kOk && !planVerified_) status = VerifyPlan(image, index);
  if (status != kOk) zipLength_ = 0;
  return status;
}

Patcher::Status Patcher::MakeFiles() {
  int used = 0;
  for (int i = 0; i < packer_.OutputCount(); ++i) {
    if (!packer_.Changed(i)) continue;
    const RunOutput& output = packer_.Output(i);
    PatchFile& file = made_.files[made_.count++];
    // Output names are at most kMaxOutputNameBytes ("DRIVER1.BIN").
    std::snprintf(file.name, sizeof file.name, "%.*s", kMaxOutputNameBytes, output.name);
    bps::Result made = bps::Create(packer_.Original(i), output.length, packer_.Edited(i),
                                   output.length, pool_ + used, kPatchPoolBytes - used);
    if (made.status == bps::Status::kBufferTooSmall) {
      return Fail(kRefused, Tr("the patch would hold more than the %d bytes a patch may hold"),
                  kPatchPoolBytes);
    }
    if (made.status != bps::Status::kOk) {
      return Fail(kFailed, Tr("cannot make the patch of %s: %s"), output.name, made.reason);
    }
    const unsigned char* source = SourceDigest(i);
    if (source == nullptr || !Sha256(packer_.Edited(i), output.length, file.targetSha256)) {
      return Fail(kFailed, Tr("this build has no digests"));
    }
    std::memcpy(file.sourceSha256, source, kSha256Bytes);
    file.bps = pool_ + used;
    file.bpsLength = made.length;
    // What CheckFiles may take as known of this output, while the load
    // and the edited files stay.
    bps::Header header;
    std::memcpy(editedDigest_[i], file.targetSha256, kSha256Bytes);
    editedDigested_[i] =
        bps::ReadHeader(file.bps, file.bpsLength, &header).status == bps::Status::kOk;
    madeCrcs_[i][0] = header.sourceCrc;
    madeCrcs_[i][1] = header.targetCrc;
    used += made.length;
  }
  return kOk;
}

Patcher::Status Patcher::WriteReadme(DiskImage& image, int index, const char* shownName) {
  const bool raw = image.IsRaw();
  // The zelvorin-info --hash digests of the container, the image and the
  // disk zelvorin loads, which both parts give.
  ReadmeFacts facts;
  facts.index = index;
  facts.raw = raw;
  facts.name = BaseName(shownName);
  platform::Digests digests;
  int block = 0;
  auto add = [&](int64_t bytes) {
    if (!digests.Finish(&facts.digests[block].hex)) return false;
    facts.digests[block++].bytes = bytes;
    return true;
  };
  auto range = [&](int64_t start, int64_t length) {
    if (!digests.Start()) return false;
    const int64_t bytes = AddContainerRange(image, start, length, &digests, chunk_, sizeof chunk_);
    return image.GetReadError() == 0 && add(bytes);
  };
  // A raw image is its whole file.
  const int64_t imageSize = raw ? -1 : static_cast<uint32_t>(image.GetImageSize());
  bool hashed = range(0, -1) && range(image.GetImageOffset(index), imageSize);
  SectorCount count;
  hashed = hashed && SelectForExtraction(image, index) && LoadDisk(image, disk_, &count) &&
           digests.Start();
  if (hashed) digests.Add(disk_, sizeof disk_);
  hashed = hashed && add(kDiskBytes);
  if (!hashed) {
    if (image.GetReadError() != 0)
      return Fail(kFailed, Tr("cannot read %s: %s"), shownName,
                  platform::ErrorText(image.GetReadError()));
    return Fail(kFailed, Tr("this build has no digests"));
  }
  facts.changes = &packer_;
  made_.readme = readme_;
  made_.readmeLength = WriteReadmeText(facts, readme_, sizeof readme_);
  return kOk;
}

Patcher::Status Patcher::ReadZip(const unsigned char* zip, int64_t length, const char* shownName) {
  own_.Clear();
  messages_ = &own_;
  PatchArchive::Status read = archive_.ReadZip(zip, length, &patch_, pool_, kPatchPoolBytes);
  if (read == PatchArchive::Status::kOk) return kOk;
  return Fail(static_cast<Status>(read), "%s: %s", shownName, archive_.Reason());
}

Patcher::Status Patcher::Read(FileSource& source, const char* shownName) {
  own_.Clear();
  messages_ = &own_;
  PatchArchive::Status read = archive_.Read(source, &patch_, pool_, kPatchPoolBytes);
  if (read == PatchArchive::Status::kOk) return kOk;
  return Fail(static_cast<Status>(read), "%s: %s", shownName, archive_.Reason());
}

int Patcher::MatchingFiles(bool target) {
  int matching = 0;
  for (int p = 0; p < patch_.count; ++p) {
    const PatchFile& file = patch_.files[p];
    const int i = packer_.FindOutput(file.name);
    const unsigned char* found = i < 0 ? nullptr : SourceDigest(i);
    if (found == nullptr) continue;
    matching +=
        std::memcmp(found, target ? file.targetSha256 : file.sourceSha256, kSha256Bytes) == 0;
  }
  return matching;
}

Patcher::Status Patcher::Apply(DiskImage& image, int index, const char* shownName) {
  own_.Clear();
  messages_ = &own_;
  Status status = Load(image, index, shownName);
  if (status != kOk) return status;
  return ApplyToLoad(image, index, shownName);
}

Patcher::Status Patcher::ApplyToLoad(DiskImage& image, int index, const char* shownName) {
  Status status = kOk;
  // Where none of the files is the patch's, what to try comes first, so
  // that it is shown however many files are refused.
  if (MatchingFiles(false) == 0 && MatchingFiles(true) == 0) {
    SuggestOthers(image, index, shownName);
    status = Load(image, index, shownName);
    if (status != kOk) return status;
  }
  packer_.AdviseOnAlteration(kApplyAdvice);
  status = CheckFiles(shownName, index);
  if (status != kOk) return status;

  int patchOf[kMaxRunOutputs];
  for (int i = 0; i < packer_.OutputCount(); ++i) patchOf[i] = -1;
  for (int p = 0; p < patch_.count; ++p) patchOf[packer_.FindOutput(patch_.files[p].name)] = p;
  // Create's check: where the patch makes exactly the files the pack has
  // planned and verified over this load, every output with the bytes the
  // plan gave it, planning them again would give the same plan.
  if (planVerified_) {
    bool same = true;
    for (int i = 0; same && i < packer_.OutputCount(); ++i) {
      same = packer_.Edited(i) != nullptr &&
             (patchOf[i] >= 0 ? patchedAsEdited_[i] : !packer_.Changed(i));
    }
    if (same) return kOk;
  }
  packer_.ForgetFiles();
  std::memset(editedDigested_, 0, sizeof editedDigested_);
  planVerified_ = false;
  // Every output goes back, the unchanged ones with their own bytes, so a
  // change that would alter any other file is refused, as the pack does.
  PatchedFiles files(packer_, patch_, patchOf);
  return PlanPack(files);
}

// Each file the patch changes: on this disk, the bytes the patch was made
// from, which it patches to the bytes it was made for.
Patcher::Status Patcher::CheckFiles(const char* shownName, int index) {
  int refused = 0, already = 0;
  for (int p = 0; p < patch_.count; ++p) {
    const PatchFile& file = patch_.files[p];
    const int i = packer_.FindOutput(file.name);
    if (i < 0) {
      int records = 0;
      for (int k = 0; k < packer_.OutputCount(); ++k)
        records += packer_.Output(k).kind == OutputKind::kRecord;
      if (records == 0) {
        own_.Add(Tr("the patch changes %s, which image %d of %s does not have: its records are "
                    "none"),
                 file.name, index, shownName);
      } else {
        own_.Add(Tr("the patch changes %s, which image %d of %s does not have: its records are "
                    "%d (ZD000-%s)"),
                 file.name, index, shownName, records, packer_.Output(records - 1).name);
      }
      ++refused;
      continue;
    }
    const int length = packer_.Output(i).length;
    const unsigned char* source = SourceDigest(i);
    unsigned char found[kSha256Bytes];
    char want[65], got[65];
    if (source == nullptr) return Fail(kFailed, Tr("this build has no digests"));
    std::memcpy(found, source, kSha256Bytes);
    if (std::memcmp(found, file.sourceSha256, kSha256Bytes) != 0) {
      ++refused;
      if (std::memcmp(found, file.targetSha256, kSha256Bytes) == 0) {
        ++already;
        own_.Add(Tr("%s already holds what the patch writes"), file.name);
        continue;
      }
      HashText(file.sourceSha256, want);
      HashText(found, got);
      own_.Add(Tr("%s is not the file the patch was made from: its SHA-256 is %s, the patch's "
                  "source %s"),
               file.name, got, want);
      continue;
    }
    // A .bps that MakeFiles made over this load (Create's check) names the
    // CRC32s it noted of the file and of the edited one: where the footer
    // names those and the target built is the edited file, Apply's checks
    // of them hold without taking them again. Else it is Apply's word.
    const unsigned char* original = packer_.Original(i);
    bps::Header header;
    const bool madeHere =
        editedDigested_[i] &&
        bps::ReadHeader(file.bps, file.bpsLength, &header).status == bps::Status::kOk &&
        header.sourceCrc == madeCrcs_[i][0] && header.targetCrc == madeCrcs_[i][1];
    bps::Result applied =
        madeHere ? bps::Reapply(file.bps, file.bpsLength, original, length, file_, sizeof file_)
                 : bps::Apply(file.bps, file.bpsLength, original, length, file_, sizeof file_);
    const bool asEdited = editedDigested_[i] && applied.status == bps::Status::kOk &&
                          applied.length == length &&
                          std::memcmp(file_, packer_.Edited(i), static_cast<size_t>(length)) == 0;
    if (madeHere && !asEdited)
      applied = bps::Apply(file.bps, file.bpsLength, original, length, file_, sizeof file_);
    if (applied.status != bps::Status::kOk || applied.length != length) {
      own_.Add(
          Tr("%s.bps cannot be applied: %s"), file.name,
          applied.status != bps::Status::kOk ? applied.reason : Tr("it makes a file of another size"));
      ++refused;
      continue;
    }
    // Bytes MakeFiles hashed as the edited file have that digest.
    if (asEdited) {
      patchedAsEdited_[i] = true;
      std::memcpy(found, editedDigest_[i], kSha256Bytes);
    } else if (!Sha256(file_, length, found)) {
      return Fail(kFailed, Tr("this build has no digests"));
    }
    if (std::memcmp(found, file.targetSha256, kSha256Bytes) != 0) {
      HashText(file.targetSha256, want);
      HashText(found, got);
      own_.Add(Tr("%s.bps makes a file whose SHA-256 is %s, not %s as target.sha256 says"),
               file.name, got, want);
      ++refused;
    }
  }
  if (already == patch_.count) {
    own_.Clear();  // nothing to try, nothing refused
    return Fail(kRefused,
                Tr("image %d of %s already holds what the patch writes: it has been applied "
                   "before, and nothing is written"),
                index, shownName);
  }
  return refused > 0 ? kRefused : kOk;
}

// Where none of the disk's files is one the patch was made from, or made:
// the other images of the container that are, and the raw form.
void Patcher::SuggestOthers(DiskImage& image, int index, const char* shownName) {
  for (int j = 0; j < image.GetImageCount(); ++j) {
    if (j == index) continue;
    ResetPack();
    if (!SelectForExtraction(image, j) || packer_.Load(image, j, shownName) != Packer::kOk)
      continue;  // said where it is the image asked for
    if (MatchingFiles(false) == patch_.count) {
      own_.Add(Tr("image %d of %s holds the files the patch was made from: try -i %d"), j,
               shownName, j);
    } else if (MatchingFiles(true) == patch_.count) {
      own_.Add(Tr("image %d of %s already holds what the patch writes"), j, shownName);
    }
  }
  // A raw dump read as a D88 container.
  unsigned char last[2];
  if (!image.IsRaw() && image.ReadData(kDiskBytes - 1, last, 2) == 1) {
    own_.Add(Tr("%s has the size of a raw 2D image (327,680 bytes): if it is one, try -f raw"),
             shownName);
  }
}
