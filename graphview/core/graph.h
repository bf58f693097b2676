// The graphics viewer's per-window record, the stored picture and the operations on it: row
// access, the four reader pairs (BMP, PCX, TIFF, GIF), dithering and colour quantization.
//
// The stored picture is always a device-independent bitmap: rows bottom-up, 1, 4, 8 or 24 bits
// per pixel, each row padded to a multiple of 4 bytes, with a separate 256-entry palette. The
// readers fill it; painting, copying and printing read only this form.
#pragma once

#include <tess/bytes.h>
#include <tess/win.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct GraphDataStruct;
typedef int (*PictureReadFn)(GraphDataStruct* gd);

constexpr int kViewFileChars = TESS_MAX_PATH;  // path of the open file, NUL included

// Our own limit on the stored picture, apart from the formats' limits: the largest block
// AllocPictureRows will ask for. A hostile header can claim 65535 x 65535 pixels (12 GB at 24
// bits); 256 MiB still holds a 9000 x 9000 true-colour picture, and dithering needs a second,
// smaller block beside it.
constexpr uint64_t kMaxPictureBytes = 256ull << 20;

struct GraphDataStruct {
  HWND hWndView;
  char ViewFile[kViewFileChars];
  // Scroll positions in picture pixels. Held at native width: a 16-bit field could not hold the
  // range of a picture taller than 32,767 rows.
  int XScroll;
  int YScroll;
  WORD BytesPerRow;      // bytes per stored row, a multiple of 4
  WORD DibBits;          // bits per pixel of the stored rows: 1, 4, 8 or 24
  WORD NumRows;          // number of stored rows (equals Height)
  WORD Width;            // picture width in pixels
  WORD Height;           // picture height in pixels
  WORD BitsPerPixel;     // depth as the file gives it (3 after dithering)
  HGLOBAL hBits;         // movable block of BytesPerRow x (Height + 1) bytes, or none
  WORD ImageFlags;       // packed flags byte of the GIF image descriptor
  WORD BkIndex;          // GIF background colour index; 0 for the other formats
  BYTE Palette[256][3];  // red, green, blue
  WORD Zoom;             // 1 to 5
  PictureReadFn pfnReadBits;
  PictureReadFn pfnReadInfo;
  const char* szFormatName;  // the open file's format, as refusal reasons name it
  // TIFF directory values.
  WORD TiffPhotometric;
  WORD TiffByteOrder;  // 0x4949 "II" or 0x4D4D "MM"
  WORD TiffRowsPerStrip;
  WORD TiffStripCount;
  WORD TiffSamples;
  WORD TiffCompression;
  WORD TiffBitsPerSample;
  WORD bTiffColorMap;
  DWORD TiffStripOffsets;
  WORD bHScroll;
  WORD bVScroll;
  RECT rcMark;  // selection in client pixels; left/top is where the drag started
  WORD bLButtonDown;
  // Directory values the checks need beyond the classic set.
  WORD TiffStripOffsetType;  // TIFF field type of StripOffsets: 3 SHORT, 4 LONG
  WORD TiffPlanar;           // PlanarConfiguration, 1 unless the file says otherwise
  WORD TiffFillOrder;        // 1: first pixel in the most significant bit; 2: in the least
  WORD bTiffTiled;           // the page is in tiles, not strips
  WORD TiffExtraSamples;     // number of extra (alpha) samples per pixel
  WORD TiffSampleFormat;     // 1 unsigned integers
  WORD bTiffLibrary;         // the page is decoded through libtiff
  // Pages: the directory shown (0 = the first) and how many the file has; set before an open
  // (0) and by the page messages, counted by the TIFF header reader.
  WORD TiffPage;
  WORD TiffPageCount;
  DWORD TiffDirectory;  // file offset of the shown page's directory
  WORD bMarkAll;        // the selection is the whole picture (select all), whatever the scroll
  int16_t printflag;    // 1 while a print runs; the host's cancel (1048) clears it
  DWORD PictureSerial;  // counts the picture blocks made, so a print sees the picture change
};

// ---- Stored picture --------------------------------------------------------------------------

// Derives DibBits, BytesPerRow and NumRows from BitsPerPixel, Width and Height and allocates the
// block into hBits (a new PictureSerial; zero-filled, so rows a failed read never reached are index
// 0, not stale memory). Answers 0 for an empty picture, a row longer than 65,535 bytes, a block
// above kMaxPictureBytes, or a failed allocation.
int AllocPictureRows(GraphDataStruct* gd);
// Frees hBits when there is one.
void FreePictureRows(GraphDataStruct* gd);
// Copy BytesPerRow bytes between `row` and stored row y (0 = top row). A y outside the picture
// or a missing block copies nothing.
void PutPictureRow(GraphDataStruct* gd, const BYTE* row, int y);
void GetPictureRow(GraphDataStruct* gd, BYTE* row, int y);
// The stored row length for a depth and width, before the check against 65,535; 0 for width 0.
uint32_t StoredRowBytes(int dibBits, uint32_t width);
int DibBitsForDepth(int bitsPerPixel);

// ---- Reader pairs ----------------------------------------------------------------------------
// A header reader opens ViewFile, fills Width, Height, BitsPerPixel, BkIndex and Palette (and
// the format's own fields) and answers 1, or 0 when the file cannot be opened or is not of the
// format. A pixel reader reads the header again, decodes every row into the block that
// AllocPictureRows made, and answers 1, or 0 on any failure.
int ReadBmpInfo(GraphDataStruct* gd);
int ReadBmpBits(GraphDataStruct* gd);
int ReadPcxInfo(GraphDataStruct* gd);
int ReadPcxBits(GraphDataStruct* gd);
int ReadTiffInfo(GraphDataStruct* gd);
int ReadTiffBits(GraphDataStruct* gd);
int ReadGifInfo(GraphDataStruct* gd);
int ReadGifBits(GraphDataStruct* gd);

// The same readers on the file's bytes in hand (the entry points read the whole file first; tests
// and fuzz targets pass bytes of their own). A refused file gets its reason through
// TessSetRefusal.
namespace graph {
int ReadBmpInfoFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadBmpBitsFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadPcxInfoFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadPcxBitsFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadTiffInfoFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadTiffBitsFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadGifInfoFrom(GraphDataStruct* gd, tess::ByteCursor file);
int ReadGifBitsFrom(GraphDataStruct* gd, tess::ByteCursor file);

// One format's reader pair, found by the extension of a path.
struct ReaderPair {
  const char* extension;
  const char* name;  // as refusal reasons name the format
  PictureReadFn readInfo;
  PictureReadFn readBits;
  int (*readInfoFrom)(GraphDataStruct*, tess::ByteCursor);
  int (*readBitsFrom)(GraphDataStruct*, tess::ByteCursor);
};
extern const ReaderPair kReaderPairs[4];
// The pair for the text after the path's last '.', compared ignoring case; nullptr when the
// path has no '.' or the extension names no format.
const ReaderPair* FindReaderPair(const char* path);

// Header and pixels in one go, as the window does before adapting to the display: header
// reader, AllocPictureRows, pixel reader. Answers 1 or 0 (with the reason set).
int LoadPicture(GraphDataStruct* gd, const ReaderPair& pair, tess::ByteCursor file);

// Sets the reason AllocPictureRows failed for the picture the header reader described.
void RefuseAllocation(const GraphDataStruct* gd, const char* format);

// The largest picture file read: the readers take the whole file into memory.
constexpr uint64_t kMaxFileBytes = 1ull << 30;
// Reads the whole file at `path` (read-only, sharing allowed) into `out`. Answers false, with
// the reason set, when it cannot be opened or read or is larger than kMaxFileBytes.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);
}  // namespace graph

// ---- Dithering and quantization -------------------------------------------------------------

// Converts the stored picture to 4-bit rows of the 8 dither colours (ordered 8 x 8 dither).
// Answers 1, or 0 when memory runs out (the picture is then unchanged).
int DitherPicture(GraphDataStruct* gd) noexcept;
// Builds Palette for a 24-bit stored picture by median cut over a 4-4-4 bit histogram. `budget`
// (at most 256) receives the number of colours made. Answers 1, or 0 when the work area cannot
// be had.
int QuantizePicture(GraphDataStruct* gd, int* budget) noexcept;

// The quantizer's tables, exposed for tests.
struct HistCell {
  BYTE r4, g4, b4;  // the class's 4-bit components
  DWORD count;
  HistCell* next;  // next cell of the same box
};
struct ColorBox {
  BYTE lo[3];   // lower bound per component, 0..255 scale, red, green, blue
  BYTE ext[3];  // extent per component, same scale
  WORD cells;
  DWORD pixels;
  HistCell* head;
};
constexpr int kHistCells = 4096;
constexpr int kMaxBoxes = 256;
// The median-cut loop: splits boxes while *boxCount < budget. `refs` has room for 4096 cells.
void SplitBoxes(ColorBox* boxes, int budget, int* boxCount, HistCell** refs);
// Sorts `count` cell references ascending by component 0 (red), 1 (green) or 2 (blue).
void SortCells(HistCell** refs, int count, int component);

namespace graph {
extern const BYTE kDitherMatrix[8][8];
extern const BYTE kDitherPalette[8][3];
}  // namespace graph
