// The stored picture: layout, allocation, row access; the table of reader pairs.
#include <tess/hooks.h>
#include <tess/kernel.h>

#include <cctype>
#include <cstring>
#include <new>

#include "graph.h"

// Rounds a source depth up to a stored depth: 2 and 3 share the 4-bit layout. Zero and anything
// above 8 fall through to 24, so an odd depth is not reported here.
int DibBitsForDepth(int bitsPerPixel) {
  if (bitsPerPixel == 1) return 1;
  if (bitsPerPixel >= 2 && bitsPerPixel <= 4) return 4;
  if (bitsPerPixel >= 5 && bitsPerPixel <= 8) return 8;
  return 24;
}

// Works in 64 bits so that width x 3 cannot wrap before the rounding to a multiple of 4. The 4-bit
// case takes four bytes for each started group of eight pixels: width 9 gives 2 x 4 = 8 bytes. At
// 24 bits, width 5 gives 15, rounded up to 16.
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

// Needs Width, Height and BitsPerPixel from a header reader. The old block is freed first, so a
// failure leaves hBits null; DibBits, BytesPerRow, NumRows and PictureSerial change only on
// success.
int AllocPictureRows(GraphDataStruct* gd) {
  FreePictureRows(gd);
  if (gd->Width == 0 || gd->Height == 0) return 0;
  int dibBits = DibBitsForDepth(gd->BitsPerPixel);
  // At 24 bits the widest row that passes is 21844 pixels, 65532 bytes; one pixel more rounds up
  // to 65536.
  uint32_t rowBytes = StoredRowBytes(dibBits, gd->Width);
  // The row length lives in a 16-bit field.
  if (rowBytes > 0xFFFF) return 0;
  // Counts one row more than Height. LockRow does not address it, since its highest offset is that
  // of row NumRows - 1.
  uint64_t total = uint64_t{rowBytes} * (uint64_t{gd->Height} + 1);
  if (total > kMaxPictureBytes) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(total));
  if (h == nullptr) return 0;
  gd->DibBits = static_cast<WORD>(dibBits);
  gd->BytesPerRow = static_cast<WORD>(rowBytes);
  gd->NumRows = gd->Height;
  gd->hBits = h;
  ++gd->PictureSerial;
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
  // A null result means no lock is held; any other leaves the block locked, and the caller must
  // unlock it.
  if (gd->hBits == nullptr || y < 0 || y >= gd->NumRows) return nullptr;
  BYTE* base = static_cast<BYTE*>(GlobalLock(gd->hBits));
  if (base == nullptr) return nullptr;
  // With three rows of 8 bytes, y = 0 starts at offset 16 and y = 2 at offset 0.
  return base + size_t(gd->NumRows - 1 - y) * gd->BytesPerRow;
}

// Copies BytesPerRow bytes whatever the width, so the caller's buffer must include the padding.
// Without a block, or with y out of range, the row is dropped silently.
void PutPictureRow(GraphDataStruct* gd, const BYTE* row, int y) {
  BYTE* dst = LockRow(gd, y);
  if (dst == nullptr) return;
  std::memcpy(dst, row, gd->BytesPerRow);
  GlobalUnlock(gd->hBits);
}

// When the row cannot be locked, the caller's buffer keeps its former contents and nothing signals
// it.
void GetPictureRow(GraphDataStruct* gd, BYTE* row, int y) {
  BYTE* src = LockRow(gd, y);
  if (src == nullptr) return;
  std::memcpy(row, src, gd->BytesPerRow);
  GlobalUnlock(gd->hBits);
}

// ---- Entry points on the file named by ViewFile --------------------------------------------

namespace graph {

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  OFSTRUCT of{};
  HFILE file = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be opened");
    return false;
  }
  bool ok = false;
  int64_t length = TessFileLength(file);
  // Tested before the cast below, which would turn a negative length into a huge one and refuse it
  // as too large.
  if (length < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file's length cannot be read");
  } else if (static_cast<uint64_t>(length) > kMaxFileBytes) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE, "the file is %lld bytes, more than %llu MiB",
                   static_cast<long long>(length),
                   static_cast<unsigned long long>(kMaxFileBytes >> 20));
  } else {
    out->resize(static_cast<size_t>(length));
    int64_t got = TessReadAt(file, 0, out->data(), out->size());
    // A short read is a failure, so true means that out holds the full measured length.
    ok = got == length;
    if (!ok) TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be read");
  }
  _lclose(file);
  return ok;
}

}  // namespace graph

namespace {

// Nothing escapes an entry point: an exception (std::bad_alloc included) is a failed read.
int RunOnFile(GraphDataStruct* gd, int (*fn)(GraphDataStruct*, tess::ByteCursor)) noexcept {
  try {
    std::vector<uint8_t> bytes;
    if (!graph::ReadWholeFile(gd->ViewFile, &bytes)) return 0;
    // The cursor points into the local vector, so fn must not keep it after returning.
    return fn(gd, tess::ByteCursor(bytes.data(), bytes.size()));
  } catch (const std::bad_alloc&) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "out of memory while reading the picture");
    return 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// The info and bits entry points each read the file anew. AllocPictureRows has to run between the
// two calls, and the file may have changed by the second.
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

// Extensions must be upper case here, because FindReaderPair raises only the path's characters.
const ReaderPair kReaderPairs[4] = {
    {"PCX", "PCX", ReadPcxInfo, ReadPcxBits, ReadPcxInfoFrom, ReadPcxBitsFrom},
    {"BMP", "BMP", ReadBmpInfo, ReadBmpBits, ReadBmpInfoFrom, ReadBmpBitsFrom},
    {"TIF", "TIFF", ReadTiffInfo, ReadTiffBits, ReadTiffInfoFrom, ReadTiffBitsFrom},
    {"GIF", "GIF", ReadGifInfo, ReadGifBits, ReadGifInfoFrom, ReadGifBitsFrom},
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
    // Both strings must end together, so a prefix is no match: pcx2 stops after three characters
    // with the 2 left over.
    if (ext[i] == '\0' && pair.extension[i] == '\0') return &pair;
  }
  return nullptr;
}

int LoadPicture(GraphDataStruct* gd, const ReaderPair& pair, tess::ByteCursor file) {
  try {
    if (!pair.readInfoFrom(gd, file)) return 0;
    if (!AllocPictureRows(gd)) {
      RefuseAllocation(gd, pair.name);
      return 0;
    }
    // The readers take the cursor by value, so this one starts where the header reader did. If it
    // fails, this function leaves the block in gd for a later FreePictureRows or AllocPictureRows.
    return pair.readBitsFrom(gd, file);
  } catch (const std::bad_alloc&) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "out of memory while reading the picture");
    return 0;
  } catch (...) {
    return 0;
  }
}

// Meant for use after AllocPictureRows has failed: it repeats the same tests in the same order to
// find the one that stopped it, so both must change together. The last branch is reached by
// elimination, when the allocation itself failed.
void RefuseAllocation(const GraphDataStruct* gd, const char* format) {
  int dibBits = DibBitsForDepth(gd->BitsPerPixel);
  uint64_t total = uint64_t{StoredRowBytes(dibBits, gd->Width)} * (uint64_t{gd->Height} + 1);
  if (gd->Width == 0 || gd->Height == 0) {
    TessSetRefusal(TESS_REFUSE_EMPTY, "%s header claims %u x %u pixels: no picture", format,
                   gd->Width, gd->Height);
  } else if (StoredRowBytes(dibBits, gd->Width) > 0xFFFF) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE,
                   "%s picture is %u pixels wide at %d bits, a row longer than 65535 bytes", format,
                   gd->Width, dibBits);
  } else if (total > kMaxPictureBytes) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE, "%s header claims %u x %u pixels, more than %llu MiB",
                   format, gd->Width, gd->Height,
                   static_cast<unsigned long long>(kMaxPictureBytes >> 20));
  } else {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory for a picture of %u x %u pixels", gd->Width,
                   gd->Height);
  }
}

}  // namespace graph
