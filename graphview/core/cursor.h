// Untrusted picture bytes are read through one cursor that fails softly: a read past the end of
// the file clears `ok` and yields 0 (or copies nothing), and the reader checks once per header
// or row. The cursor sits on a byte source: the file opened through the platform, or bytes in
// memory (tests, fuzz targets).
#pragma once

#include <tess/win.h>

#include <cstddef>
#include <cstdint>

namespace graph {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to n bytes from `offset` into dst and answers how many were copied.
  virtual size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// A file opened read-only with sharing allowed through the platform; closed when the source
// goes. `ok()` is false when the file could not be opened.
class PlatformFileSource final : public ByteSource {
 public:
  explicit PlatformFileSource(const char* path);
  ~PlatformFileSource() override;
  PlatformFileSource(const PlatformFileSource&) = delete;
  PlatformFileSource& operator=(const PlatformFileSource&) = delete;
  bool ok() const { return file_ != HFILE_ERROR; }
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;

 private:
  HFILE file_ = HFILE_ERROR;
  uint64_t size_ = 0;
  uint64_t filePos_ = 0;  // where the platform's file pointer is
};

class Cursor {
 public:
  explicit Cursor(ByteSource& src) : src_(src), size_(src.Size()) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  bool ok() const { return ok_; }
  uint64_t tell() const { return pos_; }
  uint64_t size() const { return size_; }
  uint64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool atEnd() const { return pos_ >= size_; }
  void fail() { ok_ = false; }

  uint8_t u8() {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) return buf_[pos_++ - bufStart_];
    return u8Slow();
  }
  uint16_t u16le() {
    uint16_t a = u8();
    return static_cast<uint16_t>(a | (u8() << 8));
  }
  uint16_t u16be() {
    uint16_t a = u8();
    return static_cast<uint16_t>((a << 8) | u8());
  }
  uint32_t u32le() {
    uint32_t a = u16le();
    return a | (static_cast<uint32_t>(u16le()) << 16);
  }
  uint32_t u32be() {
    uint32_t a = u16be();
    return (a << 16) | u16be();
  }
  uint16_t u16(bool bigEndian) { return bigEndian ? u16be() : u16le(); }
  uint32_t u32(bool bigEndian) { return bigEndian ? u32be() : u32le(); }

  // Copies exactly n bytes, or fails (nothing is promised about dst then).
  bool read(void* dst, size_t n);
  // Copies up to n bytes and answers how many; a short count does not fail the cursor.
  size_t readSome(void* dst, size_t n);
  // Moves to an absolute offset; an offset past the end fails.
  bool seek(uint64_t offset);
  bool skip(uint64_t n);

 private:
  uint8_t u8Slow();
  bool fill();

  ByteSource& src_;
  uint64_t size_;
  uint64_t pos_ = 0;
  bool ok_ = true;
  static constexpr size_t kBuffer = 16384;
  uint8_t buf_[kBuffer];
  uint64_t bufStart_ = 0;
  size_t bufLen_ = 0;
};

// Checked arithmetic for sizes computed from file data.
inline bool MulOk(uint64_t a, uint64_t b, uint64_t* out) {
  return !__builtin_mul_overflow(a, b, out);
}
inline bool AddOk(uint64_t a, uint64_t b, uint64_t* out) {
  return !__builtin_add_overflow(a, b, out);
}

}  // namespace graph
