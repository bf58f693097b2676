// Reading untrusted bytes: the one cursor every reader reads file bytes through, the checked
// arithmetic for positions and sizes computed from file fields, and the one read at a 64-bit
// file offset. Header-only except TessReadAt, which the platform library defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "types.h"

// Reads `bytes` bytes at `offset` of an open file into `out`, retrying short reads until the
// count is in or the file ends. Answers the count read (short only at the end of the file), or
// -1 when the handle is bad or the seek or read fails. Offsets are 64-bit: files past 4 GB are
// reached. The file pointer is left behind the bytes read.
TESS_API int64_t TessReadAt(HFILE file, uint64_t offset, void* out, size_t bytes);

namespace tess {

// Checked arithmetic: each answers true when the result fits, and stores it in `out`; on
// overflow it answers false and `out` is left undefined. Use them wherever a next position or a
// size comes from a file's fields.
template <typename T>
inline bool CheckedAdd(T a, T b, T* out) {
  return !__builtin_add_overflow(a, b, out);
}
template <typename T>
inline bool CheckedMul(T a, T b, T* out) {
  return !__builtin_mul_overflow(a, b, out);
}
// True when [at, at + n) lies within [0, size).
inline bool InBounds(uint64_t at, uint64_t n, uint64_t size) { return at <= size && n <= size - at; }

// A window onto bytes in memory. Every read is bounds-checked: a read past the end clears ok()
// and yields 0 (or an empty view, or copies nothing), and moves the cursor to the end, so a
// caller reads a whole record and checks once.
class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  bool atEnd() const { return pos_ >= size_; }
  const uint8_t* data() const { return data_; }
  // Marks the cursor failed (a caller's own check on a field failed).
  void fail() {
    ok_ = false;
    pos_ = size_;
  }

  // Moves to `pos`; beyond the end clears ok().
  void seek(size_t pos) {
    if (pos > size_)
      fail();
    else
      pos_ = pos;
  }
  void skip(size_t n) {
    if (n > remaining())
      fail();
    else
      pos_ += n;
  }

  uint8_t u8() {
    if (remaining() < 1) return failed<uint8_t>();
    return data_[pos_++];
  }
  int8_t s8() { return static_cast<int8_t>(u8()); }
  uint16_t u16le() { return static_cast<uint16_t>(le(2)); }
  uint32_t u32le() { return static_cast<uint32_t>(le(4)); }
  uint64_t u64le() { return le(8); }
  int16_t s16le() { return static_cast<int16_t>(u16le()); }
  int32_t s32le() { return static_cast<int32_t>(u32le()); }
  uint16_t u16be() { return static_cast<uint16_t>(be(2)); }
  uint32_t u32be() { return static_cast<uint32_t>(be(4)); }
  uint16_t u16(bool bigEndian) { return bigEndian ? u16be() : u16le(); }
  uint32_t u32(bool bigEndian) { return bigEndian ? u32be() : u32le(); }
  // An IEEE 754 double stored little-endian.
  double f64le() {
    uint64_t bits = u64le();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // The field at `at`, read after moving there; what follows is read from behind it. Past the
  // end: 0 and !ok().
  uint8_t u8At(size_t at) {
    seek(at);
    return u8();
  }
  uint16_t u16leAt(size_t at) {
    seek(at);
    return u16le();
  }
  uint32_t u32leAt(size_t at) {
    seek(at);
    return u32le();
  }

  // `n` bytes as a view; past the end: an empty view and !ok().
  std::string_view bytes(size_t n) {
    if (n > remaining()) {
      fail();
      return {};
    }
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }
  // Copies exactly `n` bytes into `out`, or copies nothing and clears ok().
  bool read(void* out, size_t n) {
    if (n > remaining()) {
      fail();
      return false;
    }
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }

  // Reads at an absolute position without moving (0 past the end, ok() untouched).
  uint8_t peek8(size_t at) const { return at < size_ ? data_[at] : 0; }
  bool matches(size_t at, std::string_view sig) const {
    if (!InBounds(at, sig.size(), size_)) return false;
    return sig.empty() || std::memcmp(data_ + at, sig.data(), sig.size()) == 0;
  }
  // A cursor over [at, at + n) of this one; out of range gives an empty failed cursor.
  ByteCursor sub(size_t at, size_t n) const {
    if (!InBounds(at, n, size_)) {
      ByteCursor bad;
      bad.ok_ = false;
      return bad;
    }
    return ByteCursor(data_ + at, n);
  }

 private:
  template <typename T>
  T failed() {
    fail();
    return 0;
  }
  uint64_t le(size_t n) {
    if (remaining() < n) return failed<uint64_t>();
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }
  uint64_t be(size_t n) {
    if (remaining() < n) return failed<uint64_t>();
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace tess
