// Metafile playback: damaged records end or are refused without reading past the block, the
// metafile's objects are deleted and the caller's state comes back, unknown records are skipped.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gdi_test_util.h"

namespace {

// A metafile built record by record; parameters as 16-bit words in stored order.
struct MetaBuilder {
  std::vector<uint16_t> words;
  explicit MetaBuilder(uint16_t objects) { words = {1, 9, 0x0300, 0, 0, objects, 0, 0, 0}; }
  MetaBuilder& Rec(uint16_t fn, std::initializer_list<uint16_t> params, int sizeWords = -1) {
    uint32_t size = sizeWords >= 0 ? static_cast<uint32_t>(sizeWords)
                                   : static_cast<uint32_t>(3 + params.size());
    words.push_back(static_cast<uint16_t>(size));
    words.push_back(static_cast<uint16_t>(size >> 16));
    words.push_back(fn);
    words.insert(words.end(), params);
    return *this;
  }
  MetaBuilder& End() { return Rec(0, {}); }
  // A global block of exactly the metafile's bytes, so that any read past it is a read past
  // the allocation.
  HMETAFILE Block() const {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(words.size() * 2));
    std::memcpy(GlobalLock(h), words.data(), words.size() * 2);
    GlobalUnlock(h);
    return SetMetaFileBits(h);
  }
};

constexpr uint16_t kCreateBrush = 0x02FC, kSelectObject = 0x012D, kRectangle = 0x041B,
                   kPolygon = 0x0324, kDeleteObject = 0x01F0, kCreatePen = 0x02FA;

// A red brush made and selected, then a rectangle (10,10)-(20,20).
MetaBuilder RedSquare(uint16_t objects = 1) {
  MetaBuilder m(objects);
  m.Rec(kCreateBrush, {0, 0x00FF, 0x0000, 0})
      .Rec(kSelectObject, {0})
      .Rec(kRectangle, {20, 20, 10, 10});
  return m;
}

using Playback = ScreenFixture;

TEST_F(Playback, DamagedRecordsStopOrAreRefusedWithinTheBlock) {
  struct Case {
    const char* name;
    MetaBuilder mf;
    int stop;
    int refused;
  };
  std::vector<Case> cases;
  cases.push_back({"size-0 record", RedSquare().Rec(kRectangle, {40, 40, 30, 30}, 0).End(),
                   TESS_META_BAD_SIZE, 0});
  cases.push_back({"record past the block", RedSquare().Rec(kRectangle, {40, 40, 30, 30}, 400),
                   TESS_META_PAST_BLOCK, 0});
  cases.push_back(
      {"object index past the table", RedSquare().Rec(kSelectObject, {7}).End(), TESS_META_END, 1});
  cases.push_back({"point count past the record",
                   RedSquare().Rec(kPolygon, {200, 30, 30, 40, 30, 40, 40}).End(), TESS_META_END,
                   1});
  cases.push_back({"no end record", RedSquare(), TESS_META_END_OF_BLOCK, 0});
  cases.push_back({"object table too small for what is made",
                   RedSquare().Rec(kCreatePen, {0, 1, 0, 0, 0}).End(), TESS_META_END, 1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int before = TessGetGdiObjectCount(0);
    HMETAFILE mf = c.mf.Block();
    BOOL ok = PlayMetaFile(dc, mf);
    TessMetaPlayInfo info{};
    ASSERT_TRUE(TessGetLastMetaPlay(&info));
    EXPECT_EQ(info.stop, c.stop);
    EXPECT_EQ(info.refused, c.refused);
    EXPECT_EQ(ok != FALSE, c.stop == TESS_META_END || c.stop == TESS_META_END_OF_BLOCK);
    // What came before the damage is drawn; the objects are gone again.
    EXPECT_EQ(ScreenRGB(15, 15), 0xFF0000u);
    EXPECT_EQ(ScreenRGB(35, 35), 0xFFFFFFu);
    EXPECT_EQ(TessGetGdiObjectCount(0), before);
    EXPECT_TRUE(DeleteMetaFile(mf));
  }
}

TEST_F(Playback, CallersStateComesBackAndUnknownRecordsAreSkipped) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dc, blue);
  SetMapMode(dc, MM_TEXT);
  MetaBuilder m = RedSquare();
  m.Rec(0x0103, {MM_ANISOTROPIC})  // SetMapMode
      .Rec(0x0A0A, {1, 2, 3})      // no such function
      .Rec(0x001E, {})             // SaveDC, never restored by the metafile
      .Rec(0x0127, {0xFFFE})       // RestoreDC(-2): more than the metafile saved
      .Rec(kDeleteObject, {0})
      .End();
  HMETAFILE mf = m.Block();
  EXPECT_TRUE(PlayMetaFile(dc, mf));
  TessMetaPlayInfo info{};
  TessGetLastMetaPlay(&info);
  EXPECT_EQ(info.skipped, 1);
  EXPECT_EQ(info.refused, 1);  // the restore past the metafile's own saves
  EXPECT_EQ(info.objectsMade, 1);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(SelectObject(dc, old), blue);
  DeleteObject(blue);
  DeleteMetaFile(mf);
}

TEST_F(Playback, ARefusedCreationKeepsTheSlotItWasRecordedWith) {
  // A region record too short to read takes slot 0; the red brush made after it is object 1
  // as recorded. Deleting the refused region frees its slot for the blue brush after it.
  MetaBuilder m(2);
  m.Rec(0x06FF, {1, 2, 3, 4})  // a region record without its header
      .Rec(kCreateBrush, {0, 0x00FF, 0x0000, 0})
      .Rec(kSelectObject, {1})
      .Rec(kRectangle, {20, 20, 10, 10})
      .Rec(0x012C, {0})  // SelectClipRgn of the refused region: refused, the clip stays
      .Rec(kDeleteObject, {0})
      .Rec(kCreateBrush, {0, 0x0000, 0x00FF, 0})
      .Rec(kSelectObject, {0})
      .Rec(kRectangle, {40, 40, 30, 30})
      .End();
  HMETAFILE mf = m.Block();
  EXPECT_TRUE(PlayMetaFile(dc, mf));
  TessMetaPlayInfo info{};
  TessGetLastMetaPlay(&info);
  EXPECT_EQ(info.refused, 2);
  EXPECT_EQ(info.objectsMade, 2);
  EXPECT_EQ(ScreenRGB(15, 15), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(35, 35), 0x0000FFu);
  DeleteMetaFile(mf);
}

TEST_F(Playback, HeaderThatIsNoMetafileIsRefused) {
  MetaBuilder m(0);
  m.words[1] = 3;  // a header of 3 words
  m.End();
  HMETAFILE mf = m.Block();
  EXPECT_FALSE(PlayMetaFile(dc, mf));
  TessMetaPlayInfo info{};
  TessGetLastMetaPlay(&info);
  EXPECT_EQ(info.stop, TESS_META_BAD_HEADER);
  DeleteMetaFile(mf);
}

TEST_F(Playback, ACallerThatScalesKeepsItsViewport) {
  // The metafile asks for MM_TEXT and a 1:1 viewport of its own; a caller that scales the
  // picture keeps both, so the 200 x 100 box lands in the caller's 100 x 50 viewport, moved by
  // the metafile's viewport offset of 50 of its own device units: 25 of the caller's.
  MetaBuilder m(1);
  m.Rec(0x0103, {MM_TEXT})
      .Rec(0x020C, {100, 200})  // SetWindowExt(200, 100)
      .Rec(0x020E, {100, 200})  // SetViewportExt(200, 100)
      .Rec(0x0211, {50, 50})    // OffsetViewportOrg(50, 50)
      .Rec(kCreateBrush, {0, 0x00FF, 0x0000, 0})
      .Rec(kSelectObject, {0})
      .Rec(kRectangle, {100, 200, 0, 0})
      .End();
  HMETAFILE mf = m.Block();
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 200, 100);
  SetViewportExt(dc, 100, 50);
  EXPECT_TRUE(PlayMetaFile(dc, mf));
  EXPECT_EQ(ScreenRGB(27, 27), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(50, 40), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(122, 72), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(23, 40), 0xFFFFFFu);
  EXPECT_EQ(ScreenRGB(126, 60), 0xFFFFFFu);
  EXPECT_EQ(ScreenRGB(60, 77), 0xFFFFFFu);
  SetMapMode(dc, MM_TEXT);
  DeleteMetaFile(mf);
}

// A bottom-up DIB of 4 x 2 pixels (white, red, blue at indices 0, 1, 2) compressed as
// `compression` with the stream `rle`, as the words a record carries.
std::vector<uint16_t> RleDib(uint32_t compression, std::vector<uint8_t> rle, uint32_t sizeImage) {
  std::vector<uint8_t> b(40 + 12);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  put32(0, 40);
  put32(4, 4);
  put32(8, 2);
  b[12] = 1;
  b[14] = compression == 1 ? 8 : 4;
  put32(16, compression);
  put32(20, sizeImage ? sizeImage : static_cast<uint32_t>(rle.size()));
  put32(32, 3);
  const uint8_t table[12] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  std::memcpy(&b[40], table, 12);
  b.insert(b.end(), rle.begin(), rle.end());
  if (b.size() & 1) b.push_back(0);
  std::vector<uint16_t> w(b.size() / 2);
  std::memcpy(w.data(), b.data(), b.size());
  return w;
}

TEST_F(Playback, CompressedBitmapsInRecordsAreUnpackedWithinTheirBounds) {
  constexpr DWORD W = 0xFFFFFF, R = 0xFF0000, B = 0x0000FF;
  struct Case {
    const char* name;
    uint32_t compression;
    std::vector<uint8_t> rle;
    uint32_t sizeImage;
    DWORD top[4], bottom[4];
  };
  const Case cases[] = {
      {"RLE8 runs and a padded literal",
       1,
       {4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 1, 2, 0, 0, 0, 1},
       0,
       {B, R, B, B},
       {R, R, R, R}},
      {"RLE4 alternating runs and a literal",
       2,
       {4, 0x12, 0, 0, 0, 4, 0x21, 0x12, 0, 1},
       0,
       {B, R, R, B},
       {R, B, R, B}},
      {"runs longer than the row, no end mark",
       1,
       {200, 1, 0, 0, 200, 2},
       0,
       {B, B, B, B},
       {R, R, R, R}},
      {"a move past the picture", 1, {0, 2, 255, 255, 4, 1, 0, 1}, 0, {W, W, W, W}, {W, W, W, W}},
      {"a literal past the stream, a size past the record",
       1,
       {4, 1, 0, 0, 0, 200, 2, 2},
       1000,
       {W, W, W, W},
       {R, R, R, R}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    MetaBuilder m(0);
    // StretchDIBits: SRCCOPY, colours, source 4 x 2 at 0,0, destination 4 x 2 at 10,10.
    std::vector<uint16_t> params{0x0020, 0x00CC, 0, 2, 4, 0, 0, 2, 4, 10, 10};
    std::vector<uint16_t> dib = RleDib(c.compression, c.rle, c.sizeImage);
    params.insert(params.end(), dib.begin(), dib.end());
    uint32_t size = static_cast<uint32_t>(3 + params.size());
    m.words.push_back(static_cast<uint16_t>(size));
    m.words.push_back(static_cast<uint16_t>(size >> 16));
    m.words.push_back(0x0F43);
    m.words.insert(m.words.end(), params.begin(), params.end());
    m.End();
    HMETAFILE mf = m.Block();
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    TessMetaPlayInfo info{};
    TessGetLastMetaPlay(&info);
    EXPECT_EQ(info.played, 1);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(ScreenRGB(10 + x, 10), c.top[x]) << x;
      EXPECT_EQ(ScreenRGB(10 + x, 11), c.bottom[x]) << x;
    }
    EXPECT_EQ(ScreenRGB(14, 10), 0u);
    DeleteMetaFile(mf);
  }
}

TEST_F(Playback, TheOldestPatternBrushRecordTilesItsBitmap) {
  // An 8 x 8 one-bit bitmap of columns alternately set and clear: bytes per row 2, one plane
  // of one bit, a pointer and 18 reserved bytes, then the rows.
  MetaBuilder m(1);
  std::vector<uint16_t> rec{0, 8, 8, 2, 0x0101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int row = 0; row < 8; ++row) rec.push_back(0x0055);  // 01010101: the odd columns set
  uint32_t size = static_cast<uint32_t>(3 + rec.size());
  m.words.push_back(static_cast<uint16_t>(size));
  m.words.push_back(0);
  m.words.push_back(0x01F9);
  m.words.insert(m.words.end(), rec.begin(), rec.end());
  m.Rec(kSelectObject, {0}).Rec(0x0102, {OPAQUE});  // SetBkMode
  m.Rec(0x0209, {0xFF, 0})                          // SetTextColor red: the clear bits
      .Rec(0x0201, {0, 0xFF})                       // SetBkColor blue: the set bits
      .Rec(kRectangle, {40, 40, 0, 0})
      .End();
  SelectObject(dc, GetStockObject(NULL_PEN));
  HMETAFILE mf = m.Block();
  EXPECT_TRUE(PlayMetaFile(dc, mf));
  TessMetaPlayInfo info{};
  TessGetLastMetaPlay(&info);
  EXPECT_EQ(info.refused, 0);
  EXPECT_EQ(ScreenRGB(8, 8), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(9, 8), 0x0000FFu);
  EXPECT_EQ(ScreenRGB(16, 20), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(17, 21), 0x0000FFu);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteMetaFile(mf);
}

}  // namespace
