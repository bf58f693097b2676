#include <tess/bytes.h>
#include <tess/hooks.h>
#include <wpview/wpbuffer.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/frame.h"

namespace wpf {
namespace {

// Reads the 8192 bytes at `ptr` into the buffer and makes it the buffer's position.
bool Reposition(WPDataStruct* r, DWORD ptr, bool markReady) {
  HFILE f = AcquireDocFile(r);
  if (f == HFILE_ERROR) return false;
  r->bFound = 0;
  r->dwFilePtr = ptr;
  ReadBlock(f, r, r->DZBuf, kDZBufSize, markReady);
  ReleaseDocFile(r, f);
  return true;
}

}  // namespace

HFILE AcquireDocFile(WPDataStruct* r) {
  return r->nHeldFile > 0 ? r->hHeldFile : OpenDocFile(r);
}

void ReleaseDocFile(WPDataStruct* r, HFILE f) {
  if (f == HFILE_ERROR || (r->nHeldFile > 0 && f == r->hHeldFile)) return;
  _lclose(f);
}

DocFileHold::DocFileHold(WPDataStruct* r) : r_(r) {
  if (r->nHeldFile > 0) {
    r->nHeldFile++;
    held_ = true;
    return;
  }
  HFILE f = OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  r->hHeldFile = f;
  r->nHeldFile = 1;
  r->HeldPiece = nullptr;  // made by the first scan that wants it
  r->HeldPieceAt = 0;
  r->HeldPieceBytes = 0;
  held_ = true;
}

DocFileHold::~DocFileHold() {
  if (!held_) return;
  if (--r_->nHeldFile == 0) {
    _lclose(r_->hHeldFile);
    r_->hHeldFile = HFILE_ERROR;
    delete[] r_->HeldPiece;
    r_->HeldPiece = nullptr;
    r_->HeldPieceBytes = 0;
  }
}

size_t HeldBytes(WPDataStruct* r, uint64_t offset, size_t want, const BYTE** bytes) {
  *bytes = nullptr;
  if (r->nHeldFile <= 0) return 0;
  // Short of memory there is no piece, and the caller reads as it did without one.
  if (r->HeldPiece == nullptr && (r->HeldPiece = new (std::nothrow) BYTE[kHeldPiece]) == nullptr)
    return 0;
  const uint64_t end = r->HeldPieceAt + r->HeldPieceBytes;
  size_t avail = offset >= r->HeldPieceAt && offset < end ? static_cast<size_t>(end - offset) : 0;
  if (avail < want && offset + avail < r->dwFileLen) {
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(kHeldPiece, r->dwFileLen - offset));
    const int64_t got = TessReadAt(r->hHeldFile, offset, r->HeldPiece, ask);
    r->HeldPieceAt = offset;
    r->HeldPieceBytes = got > 0 ? static_cast<DWORD>(got) : 0;
    avail = r->HeldPieceBytes;
  }
  if (avail > 0) *bytes = r->HeldPiece + (offset - r->HeldPieceAt);
  return avail;
}

HFILE OpenDocFile(WPDataStruct* r) {
  // The path is ours to trust only as far as its NUL: a record without one opens nothing.
  bool terminated = std::memchr(r->ViewFile, '\0', sizeof r->ViewFile) != nullptr;
  OFSTRUCT of;
  bool inStream = terminated && std::memchr(r->DocStream, '\0', sizeof r->DocStream) != nullptr &&
                  r->DocStream[0] != '\0';
  HFILE f = !terminated ? HFILE_ERROR
            : inStream  ? TessOpenStreamAsFile(r->ViewFile, r->DocStream)
                        : OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the document cannot be opened");
    char path[kViewFileChars + 1];
    std::memcpy(path, r->ViewFile, kViewFileChars);
    path[kViewFileChars] = '\0';
    FrameReport(r->hWndView, IDS_CANTOPEN, path);
    return HFILE_ERROR;
  }
  return f;
}

HFILE OpenDocStream(WPDataStruct* r, const char* stream) {
  r->DocStream[0] = '\0';
  if (std::memchr(r->ViewFile, '\0', sizeof r->ViewFile) == nullptr ||
      std::strlen(stream) >= sizeof r->DocStream)
    return HFILE_ERROR;
  HFILE f = TessOpenStreamAsFile(r->ViewFile, stream);
  if (f != HFILE_ERROR) std::strcpy(r->DocStream, stream);
  return f;
}

UINT ReadBlockAt(HFILE file, WPDataStruct* r, uint64_t offset, LPBYTE part, UINT bytes,
                 bool markReady) {
  // Inside a long operation the bytes usually lie in the piece already read.
  if (r->nHeldFile > 0 && file == r->hHeldFile && r->HeldPiece != nullptr &&
      offset >= r->HeldPieceAt && offset + bytes <= r->HeldPieceAt + r->HeldPieceBytes) {
    std::memcpy(part, r->HeldPiece + (offset - r->HeldPieceAt), bytes);
    if (markReady) r->bDataReady = 1;
    return bytes;
  }
  int64_t got = TessReadAt(file, offset, part, bytes);
  if (markReady) r->bDataReady = 1;
  return got < 0 ? 0 : static_cast<UINT>(got);
}

void FillBuffer(HFILE file, WPDataStruct* r, bool markReady) {
  ReadBlock(file, r, r->DZBuf, kDZBufSize, markReady);
}

bool Slide(WPDataStruct* r, SlideDir dir, bool markReady) {
  if (dir == SlideDir::Backward && r->dwFilePtr == 0) return false;
  HFILE f = AcquireDocFile(r);
  if (f == HFILE_ERROR) return false;
  r->bFound = 0;
  if (dir == SlideDir::Forward) {
    std::memmove(r->DZBufa, r->DZBufb, kDZHalf);
    uint64_t next = static_cast<uint64_t>(r->dwFilePtr) + kDZBufSize;
    if (next <= 0xFFFFFFFFu)
      ReadBlockAt(f, r, static_cast<DWORD>(next), r->DZBufb, kDZHalf, markReady);
    r->dwFilePtr += kDZHalf;
    r->uCurrOffset = r->uCurrOffset >= kDZHalf ? r->uCurrOffset - kDZHalf : 0;
  } else {
    // A document that does not start on a half boundary can leave the buffer less than one
    // half from the file's start: the last step back is then that much, not 4096 bytes.
    UINT step = r->dwFilePtr < kDZHalf ? r->dwFilePtr : kDZHalf;
    std::memmove(r->DZBuf + step, r->DZBuf, kDZBufSize - step);
    r->dwFilePtr -= step;
    ReadBlock(f, r, r->DZBuf, step, markReady);
    r->uCurrOffset = static_cast<WORD>(r->uCurrOffset + step);
  }
  ReleaseDocFile(r, f);
  return true;
}

bool BringIntoBuffer(WPDataStruct* r, DWORD offset, bool markReady) {
  if (offset < r->dwFilePtr) {
    uint64_t back = r->dwFilePtr - offset;
    uint64_t steps = (back + kDZHalf - 1) / kDZHalf;
    if (steps <= 1) {
      if (!Slide(r, SlideDir::Backward, markReady)) {
        r->uCurrOffset = 0;
        return false;
      }
    } else {
      // Where that many slides back would leave the buffer: the same bytes, one read.
      uint64_t dist = steps * kDZHalf;
      DWORD ptr = dist >= r->dwFilePtr ? 0 : static_cast<DWORD>(r->dwFilePtr - dist);
      if (!Reposition(r, ptr, markReady)) {
        r->uCurrOffset = 0;
        return false;
      }
    }
  }
  uint64_t ahead = static_cast<uint64_t>(offset) - r->dwFilePtr;
  if (ahead > kDZBufSize) {
    uint64_t steps = (ahead - kDZBufSize + kDZHalf - 1) / kDZHalf;
    bool ok = steps == 1
                  ? Slide(r, SlideDir::Forward, markReady)
                  : Reposition(r, static_cast<DWORD>(r->dwFilePtr + steps * kDZHalf), markReady);
    if (!ok) {
      r->uCurrOffset = static_cast<WORD>(kDZBufSize);
      return false;
    }
  }
  r->uCurrOffset = static_cast<WORD>(offset - r->dwFilePtr);
  return true;
}

}  // namespace wpf
