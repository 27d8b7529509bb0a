// Where the pack and the patch read edited files from: a directory
// (DirectorySource), a ZIP (ZipSource), or files in memory (MemorySource)
// for the tests, the fuzzers and callers that hold the files already.
#ifndef ZELVORIN_COMMON_FILE_SOURCE_H_
#define ZELVORIN_COMMON_FILE_SOURCE_H_

#include <cstdint>
#include <cstring>

class FileSource {
 public:
  enum class Status {
    kRead,     // *size is the file's size; min(size, capacity) bytes are in buffer
    kAbsent,   // no file of that name
    // There, but not to be read: why says so in a sentence that names the
    // file as Prefix() and its name show it ("edited/ZD000 is a symbolic
    // link, not a regular file"), in the messages' language.
    kRefused,
    kFailed,   // there, but it cannot be read: errno says why
  };
  // Reads the file name, at most capacity bytes of it, into buffer.
  virtual Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size,
                      char* why, int whySize) = 0;
  // Calls visit with each name the source holds; false with errno set if
  // they cannot be listed.
  virtual bool List(void (*visit)(const char* name, void* context), void* context) = 0;
  // How messages name the source's files: "" or "DIR/", put before a name.
  virtual const char* Prefix() const = 0;

 protected:
  ~FileSource() = default;
};

// Files held by the caller, who keeps them alive while the source is used.
class MemorySource : public FileSource {
 public:
  struct File {
    const char* name;
    const unsigned char* bytes;
    int length;
  };
  MemorySource(const File* files, int count) : files_(files), count_(count) {}

  Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size, char*,
              int) override {
    for (int i = 0; i < count_; ++i) {
      if (std::strcmp(files_[i].name, name) != 0) continue;
      *size = files_[i].length;
      int take = files_[i].length < capacity ? files_[i].length : capacity;
      if (take > 0) std::memcpy(buffer, files_[i].bytes, static_cast<size_t>(take));
      return Status::kRead;
    }
    return Status::kAbsent;
  }
  bool List(void (*visit)(const char* name, void* context), void* context) override {
    for (int i = 0; i < count_; ++i) visit(files_[i].name, context);
    return true;
  }
  const char* Prefix() const override { return ""; }

 private:
  const File* files_;
  int count_;
};

#endif  // ZELVORIN_COMMON_FILE_SOURCE_H_
