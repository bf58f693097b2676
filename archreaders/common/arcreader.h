// What the two archive readers share: the soft-failing byte cursor every archive byte is read
// through, the file-open routine with its message, the work buffer and the listing in the
// viewer's record, and the rules that turn a stored member name into the Name and Path fields.
#pragma once

#include <archview/arcdata.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace arc {

// A window onto bytes read from an archive. Every read is bounds-checked: a read past the end
// clears ok() and yields 0 (or an empty view), so a caller checks once per record.
class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }

  // Moves to `pos`; beyond the end clears ok().
  void seek(size_t pos) {
    if (pos > size_) {
      ok_ = false;
      pos_ = size_;
    } else {
      pos_ = pos;
    }
  }
  void skip(size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = size_;
    } else {
      pos_ += n;
    }
  }
  uint8_t u8() {
    if (remaining() < 1) return fail<uint8_t>();
    return data_[pos_++];
  }
  uint16_t u16le() {
    if (remaining() < 2) return fail<uint16_t>();
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32le() {
    if (remaining() < 4) return fail<uint32_t>();
    uint32_t v = static_cast<uint32_t>(data_[pos_]) |
                 (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                 (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  // The field at `at`, read after moving there; what follows is read from behind it. Past the
  // end: 0 and !ok().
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
      ok_ = false;
      pos_ = size_;
      return {};
    }
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }
  // Reads at an absolute position without moving.
  uint8_t peek8(size_t at) const { return at < size_ ? data_[at] : 0; }
  bool matches(size_t at, std::string_view sig) const {
    if (at > size_ || sig.size() > size_ - at) return false;
    for (size_t i = 0; i < sig.size(); i++)
      if (data_[at + i] != static_cast<uint8_t>(sig[i])) return false;
    return true;
  }
  // A cursor over [at, at + n) of this one; out of range gives an empty failed cursor.
  ByteCursor sub(size_t at, size_t n) const {
    if (at > size_ || n > size_ - at) {
      ByteCursor bad;
      bad.ok_ = false;
      return bad;
    }
    return ByteCursor(data_ + at, n);
  }

 private:
  template <typename T>
  T fail() {
    ok_ = false;
    pos_ = size_;
    return 0;
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Opens ViewFile read-only with sharing allowed. When it cannot be opened, shows
// "Unable to open <path>." (caption "Error") owned by hWndView and answers HFILE_ERROR.
HFILE OpenArchive(ArcDataStruct* r);
// The file's length, or -1.
int64_t ArchiveLength(HFILE file);
// Reads `bytes` bytes at `offset` into `out`; answers the count read (short at the end).
size_t ReadAt(HFILE file, uint64_t offset, void* out, size_t bytes);

// The reader's temporary buffer in the record's hWork/Work pair. AllocWork answers false when
// the memory is not there; FreeWork releases it (also when none is held).
bool AllocWork(ArcDataStruct* r, size_t bytes);
void FreeWork(ArcDataStruct* r);

// The listing: (count + 1) zeroed records into Entries/hEntries; NumEntries stays for the
// caller to set. FreeListing releases it and sets NumEntries 0.
bool AllocListing(ArcDataStruct* r, DWORD count);
void FreeListing(ArcDataStruct* r);

// Member names are shown in tab-separated lines and copied as CR LF separated text: control
// bytes (TAB, CR, LF, NUL and the rest below 32, and 127) show as '?'.
char DisplayByte(char c);

// Fills Name and Path from a member's directory part and file name part (without the
// separator between them). A name of at most 12 characters goes to Name and the directory to
// Path; a longer name stays whole in Path behind its directory (joined by `separator`) and
// Name is empty, so no name is ever cut short in the Name column. Path is cut at 83
// characters. With no directory, Path becomes `noDirectory` (" " for ZIP, "" for LZH).
void SetEntryName(ArcEntry* e, std::string_view directory, std::string_view name, char separator,
                  const char* noDirectory);
// Copies a method text (cut at 9 characters).
void SetEntryMethod(ArcEntry* e, std::string_view method);

// What an exported entry point runs: `read`, with any exception (an allocation failure
// included) turned into the answer for "not enough memory" or "not a readable archive", the
// listing and the work buffer released.
int16_t GuardedRead(ArcDataStruct* r, int16_t (*read)(ArcDataStruct*)) noexcept;

// Checked arithmetic for positions computed from archive fields.
inline bool AddOverflows(uint64_t a, uint64_t b, uint64_t* out) {
  return __builtin_add_overflow(a, b, out);
}

}  // namespace arc
