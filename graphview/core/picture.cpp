// The stored picture: layout, allocation, row access; the table of reader pairs.
#include <cctype>
#include <cstring>
#include <new>

#include "cursor.h"
#include "graph.h"

int DibBitsForDepth(int bitsPerPixel) {
  if (bitsPerPixel == 1) return 1;
  if (bitsPerPixel >= 2 && bitsPerPixel <= 4) return 4;
  if (bitsPerPixel >= 5 && bitsPerPixel <= 8) return 8;
  return 24;
}

uint32_t StoredRowBytes(int dibBits, uint32_t width) {
  uint64_t bytes;
  switch (dibBits) {
    case 1: bytes = (uint64_t{width} + 7) / 8; break;
    case 4: bytes = ((uint64_t{width} + 7) / 8) * 4; break;
    case 8: bytes = width; break;
    default: bytes = uint64_t{width} * 3; break;
  }
  bytes = (bytes + 3) & ~uint64_t{3};
  return static_cast<uint32_t>(bytes);
}

int AllocPictureRows(GraphDataStruct* gd) {
  FreePictureRows(gd);
  if (gd->Width == 0 || gd->Height == 0) return 0;
  int dibBits = DibBitsForDepth(gd->BitsPerPixel);
  uint32_t rowBytes = StoredRowBytes(dibBits, gd->Width);
  // The row length lives in a 16-bit field.
  if (rowBytes > 0xFFFF) return 0;
  uint64_t total = uint64_t{rowBytes} * (uint64_t{gd->Height} + 1);
  if (total > kMaxPictureBytes) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(total));
  if (h == nullptr) return 0;
  gd->DibBits = static_cast<WORD>(dibBits);
  gd->BytesPerRow = static_cast<WORD>(rowBytes);
  gd->NumRows = gd->Height;
  gd->hBits = h;
  return 1;
}

void FreePictureRows(GraphDataStruct* gd) {
  if (gd->hBits != nullptr) {
    GlobalFree(gd->hBits);
    gd->hBits = nullptr;
  }
}

// Stored row y (top-down) lives at offset (NumRows - 1 - y) x BytesPerRow: the block is
// bottom-up as a device-independent bitmap requires.
static BYTE* LockRow(GraphDataStruct* gd, int y) {
  if (gd->hBits == nullptr || y < 0 || y >= gd->NumRows) return nullptr;
  BYTE* base = static_cast<BYTE*>(GlobalLock(gd->hBits));
  if (base == nullptr) return nullptr;
  return base + size_t(gd->NumRows - 1 - y) * gd->BytesPerRow;
}

void PutPictureRow(GraphDataStruct* gd, const BYTE* row, int y) {
  BYTE* dst = LockRow(gd, y);
  if (dst == nullptr) return;
  std::memcpy(dst, row, gd->BytesPerRow);
  GlobalUnlock(gd->hBits);
}

void GetPictureRow(GraphDataStruct* gd, BYTE* row, int y) {
  BYTE* src = LockRow(gd, y);
  if (src == nullptr) return;
  std::memcpy(row, src, gd->BytesPerRow);
  GlobalUnlock(gd->hBits);
}

// ---- Entry points on the file named by ViewFile --------------------------------------------

namespace {

// Nothing escapes an entry point: an exception (std::bad_alloc included) is a failed read.
int RunOnFile(GraphDataStruct* gd, int (*fn)(GraphDataStruct*, graph::ByteSource&)) noexcept {
  try {
    graph::PlatformFileSource src(gd->ViewFile);
    if (!src.ok()) return 0;
    return fn(gd, src);
  } catch (...) {
    return 0;
  }
}

}  // namespace

int ReadBmpInfo(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadBmpInfoFrom);
}
int ReadBmpBits(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadBmpBitsFrom);
}
int ReadPcxInfo(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadPcxInfoFrom);
}
int ReadPcxBits(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadPcxBitsFrom);
}
int ReadTiffInfo(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadTiffInfoFrom);
}
int ReadTiffBits(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadTiffBitsFrom);
}
int ReadGifInfo(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadGifInfoFrom);
}
int ReadGifBits(GraphDataStruct* gd) {
  return RunOnFile(gd, graph::ReadGifBitsFrom);
}

namespace graph {

const ReaderPair kReaderPairs[4] = {
    {"PCX", ReadPcxInfo, ReadPcxBits, ReadPcxInfoFrom, ReadPcxBitsFrom},
    {"BMP", ReadBmpInfo, ReadBmpBits, ReadBmpInfoFrom, ReadBmpBitsFrom},
    {"TIF", ReadTiffInfo, ReadTiffBits, ReadTiffInfoFrom, ReadTiffBitsFrom},
    {"GIF", ReadGifInfo, ReadGifBits, ReadGifInfoFrom, ReadGifBitsFrom},
};

const ReaderPair* FindReaderPair(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return nullptr;
  const char* ext = dot + 1;
  for (const ReaderPair& pair : kReaderPairs) {
    size_t i = 0;
    while (ext[i] != '\0' && pair.extension[i] != '\0' &&
           std::toupper(static_cast<unsigned char>(ext[i])) == pair.extension[i]) {
      ++i;
    }
    if (ext[i] == '\0' && pair.extension[i] == '\0') return &pair;
  }
  return nullptr;
}

int LoadPicture(GraphDataStruct* gd, const ReaderPair& pair, ByteSource& src) {
  try {
    if (!pair.readInfoFrom(gd, src)) return 0;
    if (!AllocPictureRows(gd)) return 0;
    return pair.readBitsFrom(gd, src);
  } catch (...) {
    return 0;
  }
}

}  // namespace graph
