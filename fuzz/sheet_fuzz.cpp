// A worksheet reader under arbitrary bytes: the header and cell scans, then every cell as copied
// and as the info line shows it, and every row painted, as the viewer asks for them; for a file
// of several pages, the last page again. The reader is the Lotus WKS/WK1 reader unless the
// target names another (SHEET_READER, its header and the extension of its files). With
// SHEET_PAGES_KEEP_GLOBALS the last page is filled as the viewer fills the pages of such a
// reader, without GetFormat again; with SHEET_STREAM the input is the bytes of that stream of a
// compound file, which the target writes around it (an input that is a compound file already is
// taken as it is).
#include <sheetview/sheetdata.h>
#include <tess/hooks.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "fuzz_file.h"
#ifndef SHEET_READER
#define SHEET_READER zkwk
#define SHEET_READER_HEADER "zkwk.h"
#define SHEET_READER_EXT ".wk1"
#endif
#include SHEET_READER_HEADER
#ifdef SHEET_STREAM
#include "support/compound_writer.h"
#endif

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {
int SwallowBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}
// Bounds on the work one input may ask for (an extent of 8,192 rows by 256 columns is read, but
// only this many cells of it are formatted).
constexpr int kCellsAsked = 4096;

// Every cell copied and shown in the info line, every row painted (within kCellsAsked).
void ReadEveryCell(WndDataStruct* r) {
  int asked = 0;
  for (int32_t row = 0; row <= r->LastRow && asked < kCellsAsked; row++) {
    for (int col = 0; col <= r->LastCol && asked < kCellsAsked; col++, asked++) {
      r->szCellContents[0] = '\0';
      SHEET_READER::GetCell(r, static_cast<int16_t>(col), row, DISP_VALUE);
      r->CurrCol = static_cast<int16_t>(col);
      r->CurrRow = row;
      SHEET_READER::DispCellInfo(r);
    }
    if (r->CellArray == nullptr || static_cast<uint32_t>(row) >= r->IndexRows) break;
    Cell* cell = &r->CellArray[row];
    int16_t dispCol = 0;
    int32_t offset = 0;
    while (cell != nullptr && dispCol < kMaxColumns && offset < r->CharsPerScreen) {
      SHEET_READER::GetFormattedCells(nullptr, r, &cell, &dispCol, &offset);
      if (dispCol >= kMaxColumns) break;
      offset += r->Columns[dispCol];
      dispCol++;
      cell = cell->Next;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (TessSetMessageBoxHook(SwallowBox, nullptr), true);
  (void)once;
  static std::vector<BYTE> window(kDZBufCapacity);
  auto r = std::make_unique<WndDataStruct>();
  r->DZBuf = r->DZBufa = window.data();
  r->DZBufb = window.data() + kDZHalf;
  r->CharsPerScreen = 200;
#ifdef SHEET_STREAM
  static const char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::string file(reinterpret_cast<const char*>(data), size);
  if (file.compare(0, 8, kCompound, 8) != 0) {
    tesstest::CompoundWriter w;
    w.AddStream(SHEET_STREAM, file);
    file = w.Build();
  }
  const char* path = fuzz::WriteInput(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                      SHEET_READER_EXT);
#else
  const char* path = fuzz::WriteInput(data, size, SHEET_READER_EXT);
#endif
  std::strncpy(r->ViewFile, path, sizeof r->ViewFile - 1);
  int pages = 1;
  for (int pass = 0; pass < 2 && pass < pages; pass++) {
    r->Page = static_cast<int16_t>(pass == 0 ? 0 : pages - 1);
    std::memset(r->Columns, kDefaultColumnWidth, sizeof r->Columns);
    SHEET_READER::Initialize(r.get());
#ifdef SHEET_PAGES_KEEP_GLOBALS
    if (pass == 0 && SHEET_READER::GetFormat(r.get()) == 0) break;
#else
    if (SHEET_READER::GetFormat(r.get()) == 0) break;
#endif
    SHEET_READER::FillCells(r.get());
    pages = r->NumPages;
    ReadEveryCell(r.get());
  }
  SHEET_READER::Initialize(r.get());
  if (r->FreeFileData != nullptr) r->FreeFileData(r.get());
  return 0;
}
