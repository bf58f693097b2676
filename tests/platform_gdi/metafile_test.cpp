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

}  // namespace
