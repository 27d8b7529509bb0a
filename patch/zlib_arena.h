// zlib's memory, from a fixed array: a z_stream attached to an arena takes
// its few allocations one after another from the arena's bytes and frees
// nothing; Attach starts the arena over. One stream at a time per arena.
//
// The sizes are zlib's documented needs with room to spare: deflate with a
// 2^15 window and memLevel 8 takes 2^17 + 2^17 bytes and its state, a raw
// inflate its 2^15 window and its state. A zlib that wants more is given
// nullptr and its Init then fails with Z_MEM_ERROR.
#ifndef ZELVORIN_PATCH_ZLIB_ARENA_H_
#define ZELVORIN_PATCH_ZLIB_ARENA_H_

#include <zlib.h>

#include <cstddef>

template <size_t kBytes>
class ZlibArena {
 public:
  void Attach(z_stream* stream) {
    used_ = 0;
    stream->zalloc = &ZlibArena::Allocate;
    stream->zfree = &ZlibArena::Free;
    stream->opaque = this;
  }

 private:
  static constexpr size_t kAlignment = 16;

  static voidpf Allocate(voidpf opaque, uInt items, uInt size) {
    ZlibArena* arena = static_cast<ZlibArena*>(opaque);
    size_t bytes = static_cast<size_t>(items) * size;  // both below 2^32: no wrap in 64 bits
    if (size != 0 && bytes / size != items) return Z_NULL;
    bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    if (bytes > kBytes - arena->used_) return Z_NULL;
    voidpf block = arena->bytes_ + arena->used_;
    arena->used_ += bytes;
    return block;
  }
  static void Free(voidpf, voidpf) {}

  alignas(kAlignment) unsigned char bytes_[kBytes];
  size_t used_ = 0;
};

// What one raw deflate (window 2^15, memLevel 8) and one raw inflate take.
constexpr size_t kDeflateArenaBytes = 320 * 1024;
constexpr size_t kInflateArenaBytes = 64 * 1024;

#endif  // ZELVORIN_PATCH_ZLIB_ARENA_H_
