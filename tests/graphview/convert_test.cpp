// Dithering to eight colours and median-cut quantization on pictures built in memory.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <set>

#include "fixtures.h"

using namespace fixture;

namespace {

// A stored picture of `w` x `h` pixels at `bits`, every pixel from `colour(x, y)`.
template <typename F>
void MakeTrueColour(GraphDataStruct* gd, int w, int h, F colour) {
  gd->Width = WORD(w), gd->Height = WORD(h), gd->BitsPerPixel = 24;
  ASSERT_EQ(AllocPictureRows(gd), 1);
  std::vector<uint8_t> row(gd->BytesPerRow);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = colour(x, y);
      row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
    }
    PutPictureRow(gd, row.data(), y);
  }
}

TEST(Dither, MatrixIsTheBayerIndexAndPaletteTheEightColours) {
  std::set<int> seen;
  for (auto& r : graph::kDitherMatrix)
    for (BYTE v : r) seen.insert(v);
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(*seen.rbegin(), 63);
  EXPECT_EQ(graph::kDitherMatrix[0][1], 32);
  EXPECT_EQ(graph::kDitherMatrix[7][0], 63);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(graph::kDitherPalette[i][0], (i & 1) ? 255 : 0);
    EXPECT_EQ(graph::kDitherPalette[i][1], (i & 2) ? 255 : 0);
    EXPECT_EQ(graph::kDitherPalette[i][2], (i & 4) ? 255 : 0);
  }
}

TEST(Dither, PureRedEightBitPictureIsIndexOneEverywhere) {
  GraphDataStruct gd{};
  gd.Width = 9, gd.Height = 3, gd.BitsPerPixel = 8;
  ASSERT_EQ(AllocPictureRows(&gd), 1);  // every index 0
  gd.Palette[0][0] = 255, gd.Palette[0][1] = 0, gd.Palette[0][2] = 0;
  ASSERT_EQ(DitherPicture(&gd), 1);
  EXPECT_EQ(gd.DibBits, 4);
  EXPECT_EQ(gd.BitsPerPixel, 3);
  EXPECT_EQ(gd.BytesPerRow, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(IndexAt(&gd, x, y), 1) << x << "," << y;
  EXPECT_EQ(PixelAt(&gd, 4, 1), (Rgb{255, 0, 0}));
  FreePictureRows(&gd);
}

TEST(Dither, ComponentValueIsOnAtCeilQuarterOfTheTile) {
  for (int v : {0, 1, 4, 5, 128, 200, 252, 253, 255}) {
    GraphDataStruct gd{};
    MakeTrueColour(&gd, 8, 8, [&](int, int) { return Rgb{uint8_t(v), 0, uint8_t(255 - v)}; });
    ASSERT_EQ(DitherPicture(&gd), 1);
    int red = 0, blue = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        red += IndexAt(&gd, x, y) & 1;
        blue += (IndexAt(&gd, x, y) >> 2) & 1;
      }
    EXPECT_EQ(red, (v + 3) / 4) << v;
    EXPECT_EQ(blue, (255 - v + 3) / 4) << v;
    FreePictureRows(&gd);
  }
}

TEST(Dither, FourBitPaletteIndexesAndFailedAllocationLeavesPicture) {
  GraphDataStruct gd{};
  gd.Width = 2, gd.Height = 1, gd.BitsPerPixel = 4;
  ASSERT_EQ(AllocPictureRows(&gd), 1);
  BYTE row[4] = {0x3C, 0, 0, 0};
  PutPictureRow(&gd, row, 0);
  gd.Palette[3][0] = 255, gd.Palette[3][1] = 255, gd.Palette[3][2] = 255;
  gd.Palette[12][0] = 0, gd.Palette[12][1] = 255, gd.Palette[12][2] = 0;

  HGLOBAL before = gd.hBits;
  TessFailAllocation(1, 1);
  EXPECT_EQ(DitherPicture(&gd), 0);
  TessFailAllocation(0, 0);
  EXPECT_EQ(gd.hBits, before);
  EXPECT_EQ(gd.BitsPerPixel, 4);

  ASSERT_EQ(DitherPicture(&gd), 1);
  EXPECT_EQ(IndexAt(&gd, 0, 0), 7);
  EXPECT_EQ(IndexAt(&gd, 1, 0), 2);
  FreePictureRows(&gd);
}

// ---- Quantization ----------------------------------------------------------------------------

TEST(Quantize, OneColourGivesOneBoxAndBlackBeyond) {
  GraphDataStruct gd{};
  MakeTrueColour(&gd, 5, 4, [](int, int) { return Rgb{200, 100, 50}; });
  std::memset(gd.Palette, 0x77, sizeof gd.Palette);
  int budget = 256;
  ASSERT_EQ(QuantizePicture(&gd, &budget), 1);
  EXPECT_EQ(budget, 1);
  // The mean of the cell's lower corner: 200 >> 4 << 4 = 192, 96, 48.
  EXPECT_EQ(gd.Palette[0][0], 192);
  EXPECT_EQ(gd.Palette[0][1], 96);
  EXPECT_EQ(gd.Palette[0][2], 48);
  EXPECT_EQ(gd.Palette[1][0], 0);
  EXPECT_EQ(gd.Palette[255][2], 0);
  EXPECT_EQ(gd.DibBits, 24);  // the rows stay true colour
  FreePictureRows(&gd);
}

TEST(Quantize, MoreThan256ClassesGiveExactly256Boxes) {
  GraphDataStruct gd{};
  MakeTrueColour(&gd, 64, 64, [](int x, int y) {
    return Rgb{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4)};
  });
  int budget = 256;
  ASSERT_EQ(QuantizePicture(&gd, &budget), 1);
  EXPECT_EQ(budget, 256);
  std::set<std::array<BYTE, 3>> distinct;
  for (auto& c : gd.Palette) distinct.insert({c[0], c[1], c[2]});
  EXPECT_GT(distinct.size(), 200u);
  FreePictureRows(&gd);

  // A smaller budget is honoured; a failed work area answers 0.
  GraphDataStruct small{};
  MakeTrueColour(&small, 16, 16, [](int x, int y) {
    return Rgb{uint8_t(x * 16), uint8_t(y * 16), 0};
  });
  int sixteen = 16;
  ASSERT_EQ(QuantizePicture(&small, &sixteen), 1);
  EXPECT_EQ(sixteen, 16);
  TessFailAllocation(1, 1);
  int again = 16;
  EXPECT_EQ(QuantizePicture(&small, &again), 0);
  TessFailAllocation(0, 0);
  FreePictureRows(&small);
}

// Cells and boxes by hand, for the split rules.
struct Boxes {
  HistCell cells[kHistCells]{};
  ColorBox boxes[kMaxBoxes]{};
  HistCell* refs[kHistCells]{};
  int count = 1;
  explicit Boxes(const std::vector<std::array<int, 4>>& list) {  // r4, g4, b4, count
    for (ColorBox& b : boxes) b.ext[0] = b.ext[1] = b.ext[2] = 255;
    HistCell** link = &boxes[0].head;
    for (size_t i = 0; i < list.size(); ++i) {
      HistCell& c = cells[i];
      c.r4 = BYTE(list[i][0]), c.g4 = BYTE(list[i][1]), c.b4 = BYTE(list[i][2]);
      c.count = DWORD(list[i][3]);
      *link = &c, link = &c.next;
      boxes[0].cells++;
      boxes[0].pixels += c.count;
    }
  }
};

TEST(Quantize, FirstSplitIsOnRedAcrossTheWholeRange) {
  // Green spreads widest, yet all extents start at 255 and ties go to red.
  Boxes b({{2, 0, 0, 1}, {3, 15, 0, 1}, {5, 7, 0, 1}, {9, 1, 0, 1}});
  SplitBoxes(b.boxes, 2, &b.count, b.refs);
  ASSERT_EQ(b.count, 2);
  // half = 2: 1 + 1 (cells 2 and 3) does not pass it, + 1 (cell 5) does: the first part
  // is red 2 and 3, the second red 5 and 9.
  EXPECT_EQ(b.boxes[0].cells, 2);
  EXPECT_EQ(b.boxes[1].cells, 2);
  EXPECT_EQ(b.boxes[1].head->r4, 5);
  EXPECT_EQ(b.boxes[1].lo[0], 80);
  EXPECT_EQ(b.boxes[1].ext[0], 255 - 80);
  EXPECT_EQ(b.boxes[0].ext[0], 48);  // last cell of the first part: red 3
  EXPECT_EQ(b.boxes[0].pixels, 2u);
  EXPECT_EQ(b.boxes[1].ext[1], 255);  // the other components keep their bounds
}

TEST(Quantize, SplitKeepsACellOnEachSideAndStopsWithSingleCells) {
  // One heavy cell first: the running count passes half at once, the first part is one cell.
  Boxes b({{1, 0, 0, 100}, {2, 0, 0, 1}, {3, 0, 0, 1}});
  SplitBoxes(b.boxes, 256, &b.count, b.refs);
  EXPECT_EQ(b.count, 3);  // every box now holds one cell: no further split
  EXPECT_EQ(b.boxes[0].cells, 1);
  EXPECT_EQ(b.boxes[0].head->r4, 1);
}

TEST(Quantize, SortCellsOrdersByTheChosenComponent) {
  for (int n : {2, 5, 7, 8, 9, 40, 4096}) {
    std::vector<HistCell> cells(static_cast<size_t>(n));
    std::vector<HistCell*> refs(static_cast<size_t>(n));
    uint32_t v = uint32_t(n);
    for (int i = 0; i < n; ++i) {
      v = v * 1664525u + 1013904223u;
      cells[i].r4 = BYTE(v >> 28), cells[i].g4 = BYTE((v >> 20) & 15), cells[i].b4 = BYTE(i & 15);
      refs[i] = &cells[i];
    }
    for (int component : {0, 1, 2}) {
      SortCells(refs.data(), n, component);
      for (int i = 1; i < n; ++i) {
        auto key = [&](int k) {
          return component == 0 ? refs[k]->r4 : component == 1 ? refs[k]->g4 : refs[k]->b4;
        };
        ASSERT_LE(key(i - 1), key(i)) << n << " " << component << " at " << i;
      }
      std::set<HistCell*> unique(refs.begin(), refs.end());
      EXPECT_EQ(unique.size(), size_t(n));
    }
  }
}

}  // namespace
