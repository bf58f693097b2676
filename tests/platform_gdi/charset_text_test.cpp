// Text in the two-byte character sets (Japanese, Korean, Chinese): pairs of bytes decoded
// through the code page and drawn by a face that has the characters, on screen and on the
// printed page; ExtTextOut widths that count bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi_test_util.h"

namespace {

HFONT MakeFont(const char* face, int height, BYTE charset) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = charset;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

struct TwoByteText : ScreenFixture {
  void SetUp() override { Use(400, 100, 24); }
  // Columns in [x0, x1) with ink in rows [y0, y1).
  int InkColumns(int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (ScreenRGB(x, y) != 0xFFFFFFu) {
          ++n;
          break;
        }
    return n;
  }
  void Clear() {
    RECT all{0, 0, 400, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
};

// Each set's pair makes one character, a full-width one drawn with ink; single bytes stay
// single, the half-width katakana of the Japanese set included.
TEST_F(TwoByteText, PairsDecodeThroughTheCodePageAndAreDrawn) {
  struct Case {
    BYTE charset;
    const char* face;  // as the set writes it
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {SHIFTJIS_CHARSET,
       "\x82"
       "l\x82"
       "r\x20\x83S\x83V\x83"
       "b\x83N",
       "\x82\xA0"
       "A\xB1",
       "\u3042A\uFF71"},
      {HANGUL_CHARSET, "\xB1\xBC\xB8\xB2",
       "\xB0\xA1"
       "A",
       "\uAC00A"},
      {GB2312_CHARSET, "\xCB\xCE\xCC\xE5",
       "\xD6\xD0"
       "A",
       "\u4E2DA"},
      {CHINESEBIG5_CHARSET, "\xB2\xD3\xA9\xFA\xC5\xE9",
       "\xA4\xA4"
       "A",
       "\u4E2DA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    Clear();
    HFONT f = MakeFont(c.face, -24, c.charset);
    HGDIOBJ old = SelectObject(dc, f);
    int pair = LOWORD(GetTextExtent(dc, c.bytes, 2));
    int a = LOWORD(GetTextExtent(dc, "A", 1));
    EXPECT_GT(pair, a);  // full width
    EXPECT_LE(pair, 30);
    TessClearTextRuns(nullptr);
    int n = static_cast<int>(std::strlen(c.bytes));
    TextOut(dc, 10, 10, c.bytes, n);
    TessTextRun run;
    ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
    EXPECT_STREQ(run.utf8, c.utf8);
    EXPECT_EQ(run.length, n);
    EXPECT_EQ(run.width, LOWORD(GetTextExtent(dc, c.bytes, n)));
    // A glyph of the language, not an empty cell or a box: ink across most of its cell.
    EXPECT_GT(InkColumns(10, 10 + pair, 10, 10 + run.height), pair / 2);
    SelectObject(dc, old);
    DeleteObject(f);
  }
}

// An ExtTextOut width is given for every byte: a pair advances by both of its widths. A lead
// byte with nothing after it is a character of its own.
TEST_F(TwoByteText, WidthsCountBytes) {
  HFONT f = MakeFont("", -16, SHIFTJIS_CHARSET);
  HGDIOBJ old = SelectObject(dc, f);
  struct Case {
    const char* bytes;
    int n;
    int dx[3];
    int width;
  } cases[] = {
      {"\x82\xA0"
       "A",
       3,
       {30, 30, 7},
       67},
      {"A\x82\xA0", 3, {7, 12, 8}, 27},
      {"A\x82", 2, {5, 6, 0}, 11},
  };
  for (const Case& c : cases) {
    TessClearTextRuns(nullptr);
    ExtTextOut(dc, 10, 10, 0, nullptr, c.bytes, c.n, c.dx);
    TessTextRun run;
    ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
    EXPECT_EQ(run.width, c.width) << c.n;
  }
  // The first case drawn: the pair's glyph, then nothing up to the A at 60 pixels.
  Clear();
  ExtTextOut(dc, 10, 10, 0, nullptr, cases[0].bytes, 3, cases[0].dx);
  EXPECT_GT(InkColumns(10, 30, 10, 30), 5);
  EXPECT_EQ(InkColumns(30, 70, 10, 30), 0);
  EXPECT_GT(InkColumns(70, 80, 10, 30), 2);
  SelectObject(dc, old);
  DeleteObject(f);
}

// On the printed page the pair is the character too, in a face that has it.
TEST(TwoBytePrinting, PairsPrintAsTheirCharacters) {
  std::string pdf =
      std::string(::testing::TempDir()) + "/twobyte" + std::to_string(getpid()) + ".pdf";
  TessPrinterSetup setup{};
  setup.pdfPath = pdf.c_str();
  HDC dc = TessCreatePrinterDC(&setup);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(Escape(dc, STARTDOC, 4, "Test", nullptr), 0);
  HFONT f = MakeFont("", -60, SHIFTJIS_CHARSET);
  HGDIOBJ old = SelectObject(dc, f);
  TextOut(dc, 100, 100, "Kana \x82\xA0\x82\xA2 end", 13);
  SelectObject(dc, old);
  DeleteObject(f);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  DeleteDC(dc);
  std::string text = Shell("pdftotext '" + pdf + "' - 2>&1");
  EXPECT_NE(text.find("Kana \u3042\u3044 end"), std::string::npos) << text;
  std::remove(pdf.c_str());
}

}  // namespace

namespace {

using SymbolText = TwoByteText;

// The picture faces' bytes as their faces draw them. Symbol: the stroked phi on 'f', the open
// one on 'j', the small "such that", and a bullet where the face has no character. The picture
// faces: their pictures as Unicode has them; a picture Unicode lacks but the stand-in draws is
// the symbol fonts' private-use U+F000 + byte; one neither has is the missing-character box
// (logged as the NUL picture).
TEST_F(SymbolText, BytesAreTheFacesCharacters) {
  struct Case {
    const char* face;
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"Symbol", "fj\x27\x80\x9F\xFF", "\u03D5\u03C6\u220D\u2022\u2022\u2022"},
      {"Wingdings", "!\x22(J\xFC \x81\x7F", "\u270F\u2702\u260E\u263A\u2713 \u2460\u25AF"},
      {"Wingdings 2", "A$(Y\x21\xCC", "\u261B\u270F\uF028\u203D\u2400\u271A"},
      {"Wingdings 3", "%8\xC5\x80", "\u2196\u21B5\uF0C5\u2400"},
      {"webdings", "Q3\x21", "\u2713\uF033\u2400"},
  };
  for (const Case& c : cases) {
    HFONT f = MakeFont(c.face, -20, SYMBOL_CHARSET);
    HGDIOBJ old = SelectObject(dc, f);
    TessClearTextRuns(nullptr);
    TextOut(dc, 0, 0, c.bytes, static_cast<int>(std::strlen(c.bytes)));
    TessTextRun run;
    ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
    EXPECT_STREQ(run.utf8, c.utf8) << c.face;
    SelectObject(dc, old);
    DeleteObject(f);
  }
}

// A row of each picture face draws pictures, none of them the missing-character box; a picture
// two faces share (the pencil, an arrow, the floppy disk) is the same glyph in both, so each
// face's table is read at its own byte.
TEST_F(SymbolText, PictureFaceBytesDrawPicturesNotTheBox) {
  auto draw = [&](const char* face, unsigned char byte) {
    Clear();
    HFONT f = MakeFont(face, -40, SYMBOL_CHARSET);
    HGDIOBJ old = SelectObject(dc, f);
    char c = static_cast<char>(byte);
    TextOut(dc, 10, 10, &c, 1);
    SelectObject(dc, old);
    DeleteObject(f);
    return Grab(0, 0, 80, 80);
  };
  auto inked = [](const std::vector<DWORD>& v) {
    for (DWORD p : v)
      if (p != 0xFFFFFFu) return true;
    return false;
  };
  const std::vector<DWORD> box = draw("Wingdings 3", 0x21);
  ASSERT_TRUE(inked(box));
  struct Row {
    const char* face;
    const char* bytes;
  } rows[] = {
      {"Wingdings 2", "\x24\x28\x41\x4F\x50\x59\x69\x75\x80\x85\x9B\xCC\xF8"},
      {"Wingdings 3", "\x25\x2F\x38\x44\x72\x7A\xC5\xC9\xD1\xE1"},
      {"Webdings", "\x2E\x33\x3C\x51\x67\xAF\xCD\xF1"},
      {"Wingdings", "\x2B\x3D\x40\x7F\x96\xC3\xD7\xEE"},
  };
  for (const Row& r : rows)
    for (const char* b = r.bytes; *b; ++b) {
      std::vector<DWORD> got = draw(r.face, static_cast<unsigned char>(*b));
      EXPECT_TRUE(inked(got)) << r.face << " 0x" << std::hex << (*b & 0xFF);
      EXPECT_NE(got, box) << r.face << " 0x" << std::hex << (*b & 0xFF);
    }
  struct Same {
    const char* face1;
    unsigned char byte1;
    const char* face2;
    unsigned char byte2;
  } same[] = {
      {"Wingdings", 0x21, "Wingdings 2", 0x24},
      {"Wingdings", 0xC3, "Wingdings 3", 0xC9},
      {"Wingdings", 0x3C, "Webdings", 0xCD},
  };
  for (const Same& p : same)
    EXPECT_EQ(draw(p.face1, p.byte1), draw(p.face2, p.byte2)) << p.face1 << " / " << p.face2;
  // Bytes with no picture in either the stand-in or Unicode stay the box.
  EXPECT_EQ(draw("Wingdings 2", 0xD0), box);
  EXPECT_EQ(draw("Webdings", 0x80), box);
}

// The cell of the Symbol face's stand-in is its line, not its clipping box, which is taller by
// a quarter of the height: text placed by its top has its capitals' tops within an eighth of
// the height of the cell's top, not a quarter lower.
TEST_F(SymbolText, TopAlignedCapitalsStartNearTheCellTop) {
  HFONT f = MakeFont("Symbol", -80, SYMBOL_CHARSET);
  HGDIOBJ old = SelectObject(dc, f);
  TextOut(dc, 10, 0, "AB", 2);  // Alpha, Beta
  SelectObject(dc, old);
  DeleteObject(f);
  int top = -1;
  for (int y = 0; y < 100 && top < 0; ++y)
    for (int x = 0; x < 150; ++x)
      if (ScreenRGB(x, y) != 0xFFFFFFu) {
        top = y;
        break;
      }
  ASSERT_GE(top, 0);
  EXPECT_LE(top, 80 / 8);
}

// An italic asked of a face that has no italic leans the upright glyphs: a vertical bar's top
// lies right of its foot. Upright, it stands straight.
TEST_F(SymbolText, ItalicWithoutAnItalicFaceLeans) {
  for (BYTE italic : {0, 1}) {
    Clear();
    LOGFONT lf{};
    lf.lfHeight = -60;
    lf.lfItalic = italic;
    lf.lfCharSet = SYMBOL_CHARSET;
    std::strcpy(lf.lfFaceName, "Symbol");
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    TextOut(dc, 20, 10, "|", 1);
    SelectObject(dc, old);
    DeleteObject(f);
    int top = -1, foot = -1;  // first inked column of the first and last inked rows
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x)
        if (ScreenRGB(x, y) != 0xFFFFFFu) {
          if (top < 0) top = x;
          foot = x;
          break;
        }
    ASSERT_GE(top, 0);
    if (italic)
      EXPECT_GT(top - foot, 5);
    else
      EXPECT_LE(std::abs(top - foot), 1);
  }
}

}  // namespace
