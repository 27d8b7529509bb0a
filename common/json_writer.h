// Writes one JSON text (RFC 8259) a token at a time through a fixed buffer
// of its own, handing the buffer to a sink when it is full (or too full for
// the next number or key) and on Flush: a document of any length in
// bounded memory. The writer puts the commas and the colons; the caller
// keeps to the grammar (a key before each value of an object, every Begin
// ended), which the writer does not check beyond its depth of nesting.
// Strings are written as valid UTF-8 whatever they hold: '"', '\\' and the
// control characters escaped, and a byte that is not part of a well-formed
// UTF-8 sequence written as U+FFFD.
#ifndef ZELVORIN_COMMON_JSON_WRITER_H_
#define ZELVORIN_COMMON_JSON_WRITER_H_

#include <cstdint>

// Where the text goes: write(context, bytes, length), at most 64 KiB a call.
struct JsonSink {
  void (*write)(void* context, const char* bytes, int length);
  void* context;
};

class JsonWriter {
 public:
  explicit JsonWriter(JsonSink sink) : sink_(sink) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }

  // The name of the next member of the object being written: printable
  // ASCII with no '"' or '\\' (the caller's own names), written as it is.
  void Key(const char* name);
  void String(const char* text);
  void String(const char* text, int length);
  // bytes as a string of upper-case hexadecimal digits, two a byte.
  void Hex(const unsigned char* bytes, int length);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  // A member of the object being written: Key(name), then its value.
  void IntField(const char* name, int64_t value) {
    Key(name);
    Int(value);
  }
  void BoolField(const char* name, bool value) {
    Key(name);
    Bool(value);
  }
  void StringField(const char* name, const char* text) {
    Key(name);
    String(text);
  }

  // Starts the next value on a new line (after its comma): JSON allows a
  // line feed between any two tokens, which helps a reader of the text,
  // not a parser.
  void Newline() { newline_ = true; }
  // A line feed now: the end of the document's last line.
  void EndLine() { Put('\n'); }

  // Hands what the buffer holds to the sink.
  void Flush();

  // Arrays and objects begun and not yet ended.
  int Depth() const { return depth_; }

 private:
  static constexpr int kBufferSize = 64 * 1024;
  static constexpr int kMaxDepth = 32;

  // The comma (and the line feed) a value needs where it stands; up to 2
  // bytes.
  void BeforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    int level = depth_ < kMaxDepth ? depth_ : kMaxDepth;
    if (hasMember_[level]) Put(',');
    hasMember_[level] = true;
    if (newline_) Put('\n');
    newline_ = false;
  }
  void Open(char bracket);
  void Close(char bracket);
  // Room for length more bytes in the buffer (at most kBufferSize).
  char* Room(int length) {
    if (used_ + length > kBufferSize) Flush();
    return buffer_ + used_;
  }
  void Put(char c) {
    if (used_ == kBufferSize) Flush();
    buffer_[used_++] = c;
  }
  void Put(const char* text, int length);

  JsonSink sink_;
  int depth_ = 0;
  // Whether the array or object at each depth has a member yet; the top
  // level counts as one whose value is written once.
  bool hasMember_[kMaxDepth + 1] = {};
  bool afterKey_ = false;  // a key was written: its value comes without a comma
  bool newline_ = false;   // the next value starts a line
  int used_ = 0;
  char buffer_[kBufferSize];
};

#endif  // ZELVORIN_COMMON_JSON_WRITER_H_
