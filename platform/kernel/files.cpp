// Files by handle. Only regular files are opened: a directory, device or pipe would make a
// reader fail oddly or block, so it is refused like a missing file.
#include <fcntl.h>
#include <sys/stat.h>
#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/kernel.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "internal.h"

namespace {

// Counted from any thread: the sound player closes its file on a thread of its own.
std::atomic<int> gOpenFiles = 0;

// The failure switches, one per kind of call (counted from any thread: threads read one file at
// once with TessReadAt).
struct FailSwitch {
  std::atomic<int> failAt = 0, failCount = 0, seen = 0;
  std::atomic<uint64_t> calls = 0;
};
FailSwitch gSwitches[3];

bool ShouldFail(int kind) {
  FailSwitch& s = gSwitches[kind];
  s.calls++;
  if (s.failAt <= 0) return false;
  int n = ++s.seen;
  if (n >= s.failAt && n < s.failAt + s.failCount) {
    errno = EIO;
    return true;
  }
  return false;
}

void FillOfStruct(OFSTRUCT* of, LPCSTR path, int error) {
  if (of == nullptr) return;
  std::memset(of, 0, sizeof *of);
  of->cBytes = sizeof *of;
  of->nErrCode = static_cast<WORD>(error);
  if (path != nullptr) {
    size_t n = std::strlen(path);
    if (n < sizeof of->szPathName) std::memcpy(of->szPathName, path, n + 1);
  }
}

// Opens `path` with the access of an OF_ style; answers a descriptor or -1 (errno set).
int OpenRegular(LPCSTR path, UINT style) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return -1;
  }
  if (ShouldFail(TESS_FILE_OPEN)) return -1;
  int access = O_RDONLY;
  if ((style & 3) == OF_WRITE) access = O_WRONLY;
  if ((style & 3) == OF_READWRITE) access = O_RDWR;
  int flags = access | O_CLOEXEC | O_NONBLOCK;
  if (style & OF_CREATE) flags |= O_CREAT | O_TRUNC;
  int fd = ::open(path, flags, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  // Regular files never block; clear the flag so reads behave plainly.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  gOpenFiles++;
  return fd;
}

}  // namespace

void tess::AdoptOpenFile(int) {
  gOpenFiles++;
}

int TessOpenFileCount() {
  return gOpenFiles;
}

void TessFailFileCalls(int kind, int nth, int count) {
  if (kind < TESS_FILE_OPEN || kind > TESS_FILE_SEEK) return;
  FailSwitch& s = gSwitches[kind];
  s.failAt = nth;
  s.failCount = count < 1 ? 1 : count;
  s.seen = 0;
}

uint64_t TessFileCallCount(int kind) {
  return kind < TESS_FILE_OPEN || kind > TESS_FILE_SEEK ? 0 : gSwitches[kind].calls.load();
}

HFILE OpenFile(LPCSTR path, OFSTRUCT* of, UINT style) {
  int fd = OpenRegular(path, style);
  FillOfStruct(of, path, fd < 0 ? errno : 0);
  if (fd < 0) return HFILE_ERROR;
  if (style & OF_EXIST) {  // an existence test: open and close at once
    ::close(fd);
    gOpenFiles--;
    return 1;
  }
  return fd;
}

HFILE _lopen(LPCSTR path, int mode) {
  int fd = OpenRegular(path, static_cast<UINT>(mode) & 3);
  return fd < 0 ? HFILE_ERROR : fd;
}

HFILE _lcreat(LPCSTR path, int) {
  int fd = OpenRegular(path, OF_READWRITE | OF_CREATE);
  return fd < 0 ? HFILE_ERROR : fd;
}

namespace {
// Reads until `bytes` are in or the file ends; answers the count or -1.
int64_t ReadFully(HFILE h, void* buffer, uint64_t bytes) {
  if (h < 0 || (buffer == nullptr && bytes != 0)) return -1;
  if (ShouldFail(TESS_FILE_READ)) return -1;
  uint64_t done = 0;
  char* p = static_cast<char*>(buffer);
  while (done < bytes) {
    ssize_t n = ::read(h, p + done, bytes - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}
}  // namespace

UINT _lread(HFILE h, void* buffer, UINT bytes) {
  int64_t n = ReadFully(h, buffer, bytes);
  return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

LONG _hread(HFILE h, void* buffer, LONG bytes) {
  if (bytes < 0) return HFILE_ERROR;
  int64_t n = ReadFully(h, buffer, static_cast<uint64_t>(bytes));
  return n < 0 ? HFILE_ERROR : static_cast<LONG>(n);
}

UINT _lwrite(HFILE h, const void* buffer, UINT bytes) {
  if (h < 0) return static_cast<UINT>(HFILE_ERROR);
  const char* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < bytes) {
    ssize_t n = ::write(h, p + done, bytes - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return static_cast<UINT>(HFILE_ERROR);
    }
    done += static_cast<UINT>(n);
  }
  return done;
}

// Offsets from the start are unsigned 32-bit (files up to 4 GB); from the current position
// or the end they are signed. The answer is the new position as a 32-bit value.
LONG _llseek(HFILE h, LONG offset, int origin) {
  if (h < 0 || ShouldFail(TESS_FILE_SEEK)) return HFILE_ERROR;
  off_t target;
  int whence;
  switch (origin) {
    case 0:
      target = static_cast<off_t>(static_cast<DWORD>(offset));
      whence = SEEK_SET;
      break;
    case 1:
      target = offset;
      whence = SEEK_CUR;
      break;
    case 2:
      target = offset;
      whence = SEEK_END;
      break;
    default: return HFILE_ERROR;
  }
  off_t pos = ::lseek(h, target, whence);
  if (pos < 0 || pos > static_cast<off_t>(0xFFFFFFFFu)) return HFILE_ERROR;
  return static_cast<LONG>(static_cast<DWORD>(pos));
}

// Read at the offset itself, so that several threads may read one handle at once; the file
// pointer is then put behind the bytes read (of reads at once, the last one's stays).
int64_t TessReadAt(HFILE h, uint64_t offset, void* out, size_t bytes) {
  if (h < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (out == nullptr && bytes != 0) return -1;
  if (ShouldFail(TESS_FILE_READ)) return -1;
  bytes = static_cast<size_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(INT64_MAX) - offset));
  char* p = static_cast<char*>(out);
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = ::pread(h, p + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (::lseek(h, static_cast<off_t>(offset + done), SEEK_SET) < 0) return -1;
  return static_cast<int64_t>(done);
}

int64_t TessFileLength(HFILE h) {
  struct stat st;
  if (h < 0 || ::fstat(h, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

HFILE _lclose(HFILE h) {
  if (h < 0 || ::close(h) != 0) return HFILE_ERROR;
  gOpenFiles--;
  return 0;
}

// Only the existence test is ever asked of the expanding opener; compressed files are not
// expanded here, they open as they are.
HFILE LZOpenFile(LPCSTR path, OFSTRUCT* of, UINT style) {
  HFILE h = OpenFile(path, of, style);
  return h < 0 ? -1 : h;
}

void LZClose(HFILE h) {
  _lclose(h);
}
