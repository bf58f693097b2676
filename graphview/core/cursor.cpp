/*
 * Serves bytes from memory or a platform file through one buffered window that single-byte reads
 * and small copies share. When the position leaves the window, fill() loads a new one starting
 * there; seek() and skip() only move the position, so nothing is loaded until the next read. A
 * failure clears ok_ and nothing here sets it again, so one check can cover many reads.
 */
#include "cursor.h"

#include <algorithm>
#include <cstring>

namespace graph {

size_t MemorySource::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
  if (offset >= size_) return 0;
  // Cannot underflow after the test above: with 10 bytes, offset 8 and n 4, the count is 2.
  size_t count = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  std::memcpy(dst, data_ + offset, count);
  return count;
}

PlatformFileSource::PlatformFileSource(const char* path) {
  OFSTRUCT of{};
  file_ = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (file_ == HFILE_ERROR) return;
  int64_t length = TessFileLength(file_);
  if (length < 0) {
    _lclose(file_);
    file_ = HFILE_ERROR;
    return;
  }
  size_ = static_cast<uint64_t>(length);
}

PlatformFileSource::~PlatformFileSource() {
  if (file_ != HFILE_ERROR) _lclose(file_);
}

size_t PlatformFileSource::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
  // Offsets come from a 32-bit seek; a picture file past 2 GB is read no further.
  if (file_ == HFILE_ERROR || offset >= size_ || offset > 0x7FFFFFFFu) return 0;
  // Sequential reads need no seek, which holds only while filePos_ follows every byte read.
  if (offset != filePos_) {
    if (_llseek(file_, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return 0;
    filePos_ = offset;
  }
  size_t done = 0;
  while (done < n) {
    UINT chunk = static_cast<UINT>(std::min<size_t>(n - done, 1u << 30));
    UINT got = _lread(file_, dst + done, chunk);
    if (got == 0 || got == static_cast<UINT>(HFILE_ERROR)) break;
    done += got;
    filePos_ += got;
    if (got < chunk) break;
  }
  return done;
}

bool Cursor::fill() {
  bufStart_ = pos_;
  // An empty read leaves bufLen_ at 0, so no position matches the window and stale bytes are not
  // served.
  bufLen_ = src_.ReadAt(pos_, buf_, kBuffer);
  return bufLen_ > 0;
}

uint8_t Cursor::u8Slow() {
  if (pos_ >= size_ || !fill()) {
    ok_ = false;
    return 0;
  }
  return buf_[pos_++ - bufStart_];
}

size_t Cursor::readSome(void* dst, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n && pos_ < size_) {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      size_t have = static_cast<size_t>(bufStart_ + bufLen_ - pos_);
      size_t take = std::min(have, n - done);
      std::memcpy(out + done, buf_ + (pos_ - bufStart_), take);
      done += take;
      pos_ += take;
    } else if (n - done >= kBuffer) {
      // Large reads go straight to the destination.
      size_t got = src_.ReadAt(pos_, out + done, n - done);
      if (got == 0) break;
      done += got;
      pos_ += got;
    } else if (!fill()) {
      break;
    }
  }
  return done;
}

bool Cursor::read(void* dst, size_t n) {
  if (readSome(dst, n) != n) {
    ok_ = false;
    return false;
  }
  return true;
}

bool Cursor::seek(uint64_t offset) {
  // The end itself is a valid position; only a read from there fails.
  if (offset > size_) {
    ok_ = false;
    return false;
  }
  pos_ = offset;
  return true;
}

bool Cursor::skip(uint64_t n) {
  uint64_t target;
  // A wrapped sum would pass for a small offset and move backwards.
  if (!AddOk(pos_, n, &target)) {
    ok_ = false;
    return false;
  }
  return seek(target);
}

}  // namespace graph
