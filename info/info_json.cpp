/*
 * Builds the document by one walk over the containers: WriteInfoJson opens the outer object and
 * calls WriteContainer once per path, which opens the container in the shared DiskImage and writes
 * its images, digests and check in that order. The writing is a stream with nothing to take back,
 * so each helper must close what it opened, on failure paths too, and a member learned late simply
 * comes late. The image's selection, its read error and the result in checked are shared state
 * that the next image or container replaces, so they are used at once. Statuses travel back up as
 * return values, and messages go to standard error only after the buffered document has been
 * pushed out.
 */
#include "info/info_json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/check_result.h"
#include "common/container_input.h"
#include "common/extraction_check.h"
#include "common/shift_jis.h"
#include "common/standard_output.h"
#include "common/translation.h"
#include "diskimage/sector_flags.h"
#include "info/info_hashes.h"
#include "platform/platform.h"

namespace {

// A member whose value is the bytes of text, in hexadecimal.
void HexMember(JsonWriter& json, const char* key, const char* text) {
  // The length comes from strlen, so the value ends before the first NUL. It keeps the exact bytes
  // where the string member beside it may hold U+FFFD or escapes: the path "-" gives "2D".
  json.Key(key);
  json.Hex(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

// Writes the records of one track as its walk reaches them: the track's
// object is begun at its first record, so a track with none is not
// listed, as in the listing.
class TrackWriter {
 public:
  TrackWriter(JsonWriter& json, int trackIndex, int entry)
      : json_(json), trackIndex_(trackIndex), entry_(entry) {}

  // The reader's walk takes a plain function and a context pointer; the context must be the
  // TrackWriter that WriteTracks put into the RecordVisitor.
  static void Visit(void* context, const SectorRecord& record) {
    static_cast<TrackWriter*>(context)->Record(record);
  }

  // Ends the track's object, if it was begun, with its count.
  void End(int count) {
    // Without a first record nothing was opened, and closing here would end the caller's array
    // instead.
    if (!begun_) return;
    json_.EndArray();
    // The count follows the records because it is known only when the walk has returned.
    json_.IntField("count", count);
    json_.EndObject();
  }

 private:
  void Record(const SectorRecord& record) {
    if (!begun_) {
      begun_ = true;
      json_.Newline();
      json_.BeginObject();
      json_.IntField("index", trackIndex_);
      json_.IntField("entry", entry_);
      json_.Key("records");
      json_.BeginArray();
    }
    json_.Newline();
    json_.BeginObject();
    json_.IntField("c", record.c);
    json_.IntField("h", record.h);
    json_.IntField("r", record.r);
    json_.IntField("n", record.n);
    json_.IntField("data_length", record.dataLength);
    json_.IntField("density", record.density);
    json_.IntField("deleted", record.deleted);
    json_.IntField("status", record.status);
    // The position of the data itself, past the record's header: with 16-byte headers and 10 data
    // bytes a record, record 99 of a track has it at entry + 99 * 26 + 16.
    json_.IntField("data_offset", record.dataPosition);
    json_.EndObject();
  }

  JsonWriter& json_;
  int trackIndex_, entry_;
  bool begun_ = false;
};

// The tracks of the selected image; returns how many are usable. A track
// whose entry an earlier usable track has holds the same records: it
// names that track instead of listing them again, so that the document of
// a container whose entries all point at one track of 65,535 records is
// not 164 times as long.
int WriteTracks(JsonWriter& json, DiskImage& image) {
  // Filled in step with t. The search below reads only counts before t, so no starting values are
  // needed.
  int counts[d88::kTrackCount];
  int usable = 0;
  json.Key("tracks");
  json.BeginArray();
  for (int t = 0; t < d88::kTrackCount; ++t) {
    int entry = image.GetTrackEntry(t);
    int earlier = 0;
    // Stops at the lowest usable track with the same entry, which is the one that listed the
    // records, never one that only refers to it: if tracks 5, 9 and 12 share an entry, both 9 and
    // 12 name 5. Tracks without records are passed over, since they wrote no object to refer to.
    while (earlier < t && !(counts[earlier] > 0 && image.GetTrackEntry(earlier) == entry))
      ++earlier;
    if (earlier < t) {
      // Copied so that a track that refers to another still adds to the usable ones below.
      counts[t] = counts[earlier];
      json.Newline();
      json.BeginObject();
      json.IntField("index", t);
      json.IntField("entry", entry);
      json.IntField("records_of", earlier);
      json.IntField("count", counts[t]);
      json.EndObject();
    } else {
      TrackWriter track(json, t, entry);
      counts[t] = image.VisitSectorRecords(t, RecordVisitor{TrackWriter::Visit, &track});
      track.End(counts[t]);
    }
    usable += counts[t] > 0;
  }
  json.EndArray();
  return usable;
}

// The offset is asked for by index, but the name, media, size and tracks are those of the selected
// image, so SelectImage must succeed before any of them is read. An image that cannot be selected
// keeps a short entry that ends at "readable":false.
void WriteImage(JsonWriter& json, DiskImage& image, int index) {
  json.Newline();
  json.BeginObject();
  json.IntField("index", index);
  json.IntField("offset", image.GetImageOffset(index));
  bool readable = image.SelectImage(index);
  json.BoolField("readable", readable);
  if (!readable) {
    json.EndObject();
    return;
  }
  json.BoolField("raw", image.IsRaw());
  // The longest form is a name with every byte escaped: 16 bytes at four characters each make 64,
  // plus the NUL.
  char shown[4 * d88::kNameLength + 1];
  bool escaped;
  ShowImageName(image.GetImageName(), shown, sizeof shown, &escaped);
  json.StringField("name", shown);
  HexMember(json, "name_hex", image.GetImageName());
  json.BoolField("name_escaped", escaped);
  int media = image.GetMediaType();
  json.IntField("media", media);
  // An unnamed media value gives null here, while the number stays in "media".
  json.Key("media_name");
  if (d88::MediaName(media) != nullptr) {
    json.String(d88::MediaName(media));
  } else {
    json.Null();
  }
  json.BoolField("one_sided", media == 0x30 || media == 0x40);
  json.IntField("write_protect", image.GetWriteProtect());
  // A size of 2^31 or more is negative as the signed field the reader
  // takes it for: no track lies within it, and the chain stops there.
  int size = image.GetImageSize();
  json.Key("size");
  // The step through unsigned keeps the value positive: a field of 0x80000000 is -2147483648 as an
  // int and is written as 2147483648, where widening the int directly would keep the sign.
  json.Int(image.IsRaw() ? image.GetRawSize() : static_cast<int64_t>(static_cast<unsigned>(size)));
  json.BoolField("size_ends_chain", !image.IsRaw() && size < 0);
  int usable = WriteTracks(json, image);
  json.IntField("usable_tracks", usable);
  json.EndObject();
}

// The digests, one object each as MakeHashes makes them.
void TakeHash(void* context, HashedBytes what, int index, int64_t bytes,
              const platform::DigestText& digests) {
  // Runs inside the "hashes" array that WriteContainer has open; the context is its writer.
  JsonWriter& json = *static_cast<JsonWriter*>(context);
  json.Newline();
  json.BeginObject();
  json.StringField("of", what == HashedBytes::kContainer ? "container"
                         : what == HashedBytes::kImage   ? "image"
                                                         : "loaded_disk");
  // The container's digest comes with index -1, which is no image number, so the member is left
  // out.
  if (what != HashedBytes::kContainer) {
    json.IntField("image", index);
  }
  json.IntField("bytes", bytes);
  json.StringField("crc32", digests.crc32);
  json.StringField("sha1", digests.sha1);
  json.StringField("sha256", digests.sha256);
  json.StringField("md5", digests.md5);
  json.EndObject();
}

// Adds members to the object the caller has open and begins none, so a fault or a note can go on
// with its own members after them.
void WriteSector(JsonWriter& json, const CheckedSector& sector) {
  json.IntField("track", sector.trackIndex);
  json.IntField("c", sector.c);
  json.IntField("h", sector.h);
  json.IntField("r", sector.r);
}

// The document's fixed names, whatever words the text uses.
const char* NearKindName(NearKind kind) {
  switch (kind) {
    case NearKind::kAnotherTrack:
      return "another track";
    case NearKind::kAnotherHead:
      return "another head";
    case NearKind::kAnotherSizeCode:
      return "another size code";
    case NearKind::kAnotherCylinder:
      return "another cylinder";
  }
  // Reached only by a value that no case names.
  return "";
}

void WriteFault(JsonWriter& json, const SectorFault& fault) {
  json.Key("fault");
  json.BeginObject();
  WriteSector(json, fault.sector);
  // No bytes at all means that the sector was not found, and fewer than wanted that it is short:
  // 100 of 256 bytes gives missing false with bytes_read 100.
  json.BoolField("missing", fault.got == 0);
  json.IntField("bytes_read", fault.got);
  json.IntField("bytes_wanted", fault.wanted);
  json.Key("near");
  json.BeginArray();
  for (int i = 0; i < fault.nearCount; ++i) {
    const NearId& id = fault.near[i];
    json.BeginObject();
    json.IntField("track", id.trackIndex);
    json.IntField("c", id.c);
    json.IntField("h", id.h);
    json.IntField("r", id.r);
    json.IntField("n", id.n);
    json.StringField("why", NearKindName(id.kind));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

// The notes of the load and of the outputs share one array in the result. The caller passes the
// slice that belongs to its object; a count of 0 writes an empty array.
void WriteNotes(JsonWriter& json, const CheckResult& result, int first, int count) {
  json.Key("notes");
  json.BeginArray();
  for (int i = first; i < first + count; ++i) {
    const SectorNote& note = result.notes[i];
    json.Newline();
    json.BeginObject();
    WriteSector(json, note.sector);
    json.IntField("status", note.status);
    json.Key("status_meaning");
    const char* meaning = StatusMeaning(note.status);
    if (meaning != nullptr) {
      json.String(meaning);
    } else {
      json.Null();
    }
    json.BoolField("read_error", note.readError);
    json.BoolField("deleted", note.deleted);
    json.BoolField("single_density", note.singleDensity);
    json.IntField("data_length", note.dataLength);
    json.IntField("copies", note.copies);
    json.BoolField("copies_differ", note.copiesDiffer);
    json.EndObject();
  }
  json.EndArray();
}

// Turns a slot, the running number of a sector on the disk, back into track and sector number.
// With 16 sectors a track numbered from 1, slot 1219 is track 76 (1219 / 16), sector 4 (remainder
// 3, plus 1).
void WriteSlot(JsonWriter& json, const char* key, int slot) {
  json.Key(key);
  json.BeginObject();
  json.IntField("track", slot / kSectorsPerTrack);
  json.IntField("r", slot % kSectorsPerTrack + kFirstSector);
  json.EndObject();
}

// 70 KB: at namespace scope, not on the stack.
CheckResult checked;

void WriteCheck(JsonWriter& json, const CheckResult& result) {
  json.BoolField("selected", result.selected);
  // If the image could not be selected, "selected":false is the only member written, and the rest
  // of the result is not looked at.
  if (!result.selected) return;
  json.Key("load");
  json.BeginObject();
  json.IntField("sectors_read", result.sectorsRead);
  json.IntField("sectors", kDiskSlots);
  json.Key("not_read");
  json.BeginArray();
  for (int i = 0; i < result.notReadCount; ++i) {
    const NotReadRange& range = result.notRead[i];
    json.Newline();
    json.BeginObject();
    WriteSlot(json, "from", range.firstSlot);
    WriteSlot(json, "to", range.lastSlot);
    // Both ends belong to the range: sectors 4 to 16 of one track are 13.
    json.IntField("sectors", range.lastSlot - range.firstSlot + 1);
    WriteFault(json, range.fault);
    json.EndObject();
  }
  json.EndArray();
  WriteNotes(json, result, 0, result.loadNotes);
  json.EndObject();
  json.Key("outputs");
  json.BeginArray();
  for (int i = 0; i < result.runCount; ++i) {
    const RunCheck& run = result.runs[i];
    json.Newline();
    json.BeginObject();
    json.StringField("name", run.name);
    json.IntField("bytes_read", run.kept);
    json.IntField("bytes", run.bytes);
    json.BoolField("read_whole", run.whole);
    // Gathered from the output's own notes and not from run.whole, so the document can tell bytes
    // that are lacking from bytes that were read with an error.
    bool readError = false;
    for (int n = run.firstNote; n < run.firstNote + run.noteCount; ++n)
      readError = readError || result.notes[n].readError;
    json.BoolField("read_error", readError);
    // An output read whole has no "fault" member at all.
    if (!run.whole) WriteFault(json, run.fault);
    WriteNotes(json, result, run.firstNote, run.noteCount);
    json.EndObject();
  }
  json.EndArray();
}

// Belongs in the container's object, before its status. The reason must be untranslated text, so
// that the document is the same in every language.
void WriteError(JsonWriter& json, const char* kind, const char* reason) {
  json.Key("error");
  json.BeginObject();
  json.StringField("kind", kind);
  json.StringField("reason", reason);
  json.EndObject();
}

// Ends a container's entry with its status.
int EndContainer(JsonWriter& json, int status) {
  // Closes only the container's object, so every array and object begun inside it must be closed
  // by now.
  json.IntField("status", status);
  json.EndObject();
  return status;
}

// Says on standard error, as the text form does, that a read failed.
int ReadFailed(JsonWriter& json, const char* path, int error) {
  // The same error is worded twice: untranslated for the document, in the user's language for the
  // message.
  WriteError(json, "read", platform::UntranslatedErrorText(error));
  // Two buffers stand before the terminal: this empties the writer's into stdout, and fflush
  // empties stdout's own. With either left out, the message could appear ahead of the part of the
  // document it is about.
  json.Flush();
  std::fflush(stdout);  // keep the order of both streams on a terminal
  platform::PrintError(Tr("zelvorin-info: cannot read %s: %s\n"), ShownInput(path).text(),
                       platform::ErrorText(error));
  return EndContainer(json, 1);
}

// One container's entry; its status (0, 1 or 2).
int WriteContainer(JsonWriter& json, DiskImage& image, const char* path,
                   const InfoJsonOptions& options) {
  json.Newline();
  // Each return below goes through EndContainer, directly or by way of ReadFailed, which closes
  // this object.
  json.BeginObject();
  json.StringField("path", path);
  HexMember(json, "path_hex", path);
  InputFailure failure;
  if (!OpenContainer(image, path, options.form, &failure)) {
    // Taken before anything is written, since the writing and flushing below may change errno; it
    // is put back for ReportOpenFailure.
    int error = errno;
    WriteError(json,
               failure == InputFailure::kOpen   ? "open"
               : failure == InputFailure::kCopy ? "copy"
                                                : "remove",
               platform::UntranslatedErrorText(error));
    json.Flush();
    std::fflush(stdout);
    errno = error;
    ReportOpenFailure("zelvorin-info", path, failure);
    return EndContainer(json, 1);
  }
  // The warning is about the path just written, so that part of the document goes out first.
  if (image.IsRaw()) {
    json.Flush();
    std::fflush(stdout);
    WarnOfRawTail("zelvorin-info", path, image, nullptr);
  }
  json.StringField("form", FormName(options.form));
  json.Key("size");
  std::FILE* stream = image.GetStream();
  // Stays negative, and so becomes null, when there is no stream to measure or its size cannot be
  // told.
  int64_t size = image.IsRaw()       ? image.GetRawSize()
                 : stream != nullptr ? platform::StreamSize(stream)
                                     : -1;
  if (size >= 0) {
    json.Int(size);
  } else {
    json.Null();
  }
  json.Key("images");
  json.BeginArray();
  for (int i = 0; i < image.GetImageCount(); ++i) WriteImage(json, image, i);
  json.EndArray();
  if (options.hash) {
    json.Key("hashes");
    json.BeginArray();
    HashOutcome hashed = MakeHashes(image, options.index, HashSink{TakeHash, &json});
    // Closed whatever the outcome, so the digests made before a failure stay in a well-formed
    // array.
    json.EndArray();
    // A failure here ends the entry without a "check" member. The read error is fetched before
    // Open(nullptr) lets go of the container.
    if (hashed != HashOutcome::kDone) {
      int readError = image.GetReadError();
      image.Open(nullptr);
      if (hashed == HashOutcome::kReadError) return ReadFailed(json, path, readError);
      WriteError(json, "digests", "the digest library failed");
      json.Flush();
      std::fflush(stdout);
      platform::PrintError(Tr("zelvorin-info: --hash: the digest library failed on %s\n"),
                           ShownInput(path).text());
      return EndContainer(json, 1);
    }
  }
  json.Key("check");
  json.BeginObject();
  json.IntField("image", options.index);
  // Image 0 counts as there even if the file holds no image: a file of 687 bytes, too short for a
  // header, still gets its check and can be named no disk. Image 3 of a container of one is not
  // there, which leaves complete false and the status 2.
  bool there = options.index == 0 || options.index < image.GetImageCount();
  json.BoolField("there", there);
  bool complete = false;
  if (there) {
    complete = CheckExtraction(image, options.index, nullptr, &checked);
    WriteCheck(json, checked);
  }
  json.BoolField("complete", complete);
  // A file that holds none of the sectors zelvorin reads, or no complete
  // image header at all: no disk of this kind, as the text's result says
  // in words (which the document leaves to the text).
  char words[2 * platform::kMaxPath];
  // Without an image the answer is already yes, and DescribeNoDisk is not called. Otherwise only
  // its return value counts; the sentence it puts into words is dropped.
  const bool noHeader = image.GetImageCount() == 0;
  json.Key("no_disk");
  json.Bool(there && !complete &&
            (noHeader ||
             DescribeNoDisk(image, options.index, ShownInput(path).text(), words, sizeof words)));
  json.EndObject();
  // Catches a read that failed while the tracks were listed or the extraction checked, whose
  // results are already in the document. It outranks them: the entry gets an error after its
  // check, and status 1 instead of 0 or 2.
  int readError = image.GetReadError();
  image.Open(nullptr);
  if (readError != 0) return ReadFailed(json, path, readError);
  return EndContainer(json, complete ? 0 : 2);
}

}  // namespace

void ShowImageName(const char* name, char* out, int size, bool* escaped) {
  int length = static_cast<int>(std::strlen(name));
  *escaped = !DecodeShiftJis(reinterpret_cast<const unsigned char*>(name), length, out, size);
  // A name that decodes is finished here. Otherwise out is written anew from the first byte, so no
  // half-decoded text remains.
  if (!*escaped) return;
  int used = 0;
  out[0] = '\0';
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    // The backslash is escaped too, so that one in the result can only begin an escape: a name of
    // A, a quote and the byte 0x83 is shown as A\x22\x83.
    bool plain = byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
    int room = size - used;
    int n = plain ? std::snprintf(out + used, room, "%c", byte)
                  : std::snprintf(out + used, room, "\\x%02X", byte);
    // snprintf returns the length it needed, so a piece fits only if n is below room, which leaves
    // a place for the NUL. With 65 bytes, the last of 16 escapes finds room 5 and needs 4.
    if (n >= room) break;
    used += n;
  }
}

namespace {

void WriteToStandardOutput(void*, const char* bytes, int length) {
  PrintTo(stdout, "%.*s", length, bytes);
}

// 64 KiB: at namespace scope, not on the stack.
JsonWriter standardOutput(JsonSink{WriteToStandardOutput, nullptr});

}  // namespace

int PrintInfoJson(DiskImage& image, const char* const* paths, int count,
                  const InfoJsonOptions& options) {
  return WriteInfoJson(standardOutput, image, paths, count, options);
}

int WriteInfoJson(JsonWriter& json, DiskImage& image, const char* const* paths, int count,
                  const InfoJsonOptions& options) {
  json.BeginObject();
  json.IntField("schema", kInfoJsonSchema);
  json.StringField("program", "zelvorin-info");
  json.StringField("version", options.version);
  json.Key("containers");
  json.BeginArray();
  // Kept apart because status 1 outranks 2 wherever it occurs: 0, 1, 2 gives 1, and 2, 0 gives 2.
  // A failed container does not stop the loop, so those after it still get their entries.
  bool opened = true, complete = true;
  for (int i = 0; i < count; ++i) {
    int status = WriteContainer(json, image, paths[i], options);
    opened = opened && status != 1;
    complete = complete && status == 0;
  }
  json.EndArray();
  json.EndObject();
  json.EndLine();
  // The writer hands on full buffers by itself; the remainder, often the whole of a short
  // document, goes out only here.
  json.Flush();
  return !opened ? 1 : !complete ? 2 : 0;
}
