// The reader core under arbitrary bytes: the input is a file of records read through the
// sliding window, an order of cells inserted into the index and looked up again, and numbers
// for the value texts.
#include <sheetview/sheetdata.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frame/frame.h"
#include "fuzz_file.h"
#include "sheetcore.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<BYTE> window(kDZBufCapacity);
  auto r = std::make_unique<WndDataStruct>();
  r->DZBuf = r->DZBufa = window.data();
  r->DZBufb = window.data() + kDZHalf;
  const char* path = fuzz::WriteInput(data, size, ".rec");
  std::strncpy(r->ViewFile, path, sizeof r->ViewFile - 1);

  // Records, and every cell-sized one indexed by its first bytes.
  r->LastRow = 300;
  if (shc::OpenWindow(r.get()) && shc::AllocRowHeads(r.get())) {
    shc::Record rec;
    for (int n = 0; n < 100000 && shc::ReadRecord(r.get(), &rec) == shc::ReadResult::Ok; n++) {
      tess::ByteCursor c = rec.body;
      uint16_t row = c.u16le();
      BYTE col = c.u8();
      if (c.ok()) shc::InsertCell(r.get(), row % 301u, col, rec.pos);
      shc::Advance(r.get(), rec);
    }
    for (int32_t row = 0; row <= r->LastRow; row++)
      for (Cell* cell = &r->CellArray[row]; cell != nullptr; cell = cell->Next) {
        Cell* found = shc::FindCell(r.get(), cell->Col, row);
        if (found != nullptr) shc::PositionOnCell(r.get(), found, &rec);
      }
  }
  shc::ReleaseCellIndex(r.get());

  // Numbers from the bytes, through every text routine.
  for (size_t at = 0; at + 9 <= size && at < 4096; at += 9) {
    double x;
    std::memcpy(&x, data + at, sizeof x);
    int d = data[at + 8] & 31;
    (void)shc::AddCommas(shc::FixedText(x, d), d);
    (void)shc::ScientificText(x, d);
    (void)shc::GeneralText(x, d);
    (void)shc::GeneralText(x, 0);
    DateStruct date;
    TimeStruct time;
    shc::FillDateStruct(x, &date);
    shc::FillTimeStruct(x, &time);
    (void)shc::CellName(data[at], static_cast<int32_t>(x > 0 && x < 1e6 ? x : 0));
  }
  return 0;
}
