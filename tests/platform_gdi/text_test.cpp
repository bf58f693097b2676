// Fonts and text: LOGFONT heights and widths, face substitution, what is measured is what is
// drawn, character sets, tab expansion, opaque cells and the text-run log.
#include <cstring>
#include <string>

#include "gdi_test_util.h"

namespace {

// Starts from a zeroed LOGFONT, so fields not set here stay 0. strncpy copies at most LF_FACESIZE
// - 1 characters, so the last byte of lfFaceName stays 0 and a long name is cut, not left
// unterminated. The sign of height goes through unchanged, since it chooses between cell and
// character height.
LOGFONT Font(const char* face, int height, int width = 0, int weight = FW_NORMAL,
             BYTE charset = ANSI_CHARSET) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWidth = static_cast<int16_t>(width);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfCharSet = charset;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// The zeroed buffer means a call that writes nothing comes back as an empty string, which matches
// none of the families expected below.
std::string Family(const LOGFONT& lf) {
  char buf[64] = {};
  TessGetResolvedFontFamily(&lf, buf, sizeof buf);
  return buf;
}

// Arial appears twice: with ANSI_CHARSET it gives a proportional face, with OEM_CHARSET a
// fixed-pitch one, so the character set can outweigh the face name.
TEST(Fonts, FacesResolveToMetricCompatibleSubstitutes) {
  struct Case {
    const char* face;
    BYTE charset;
    const char* family;
  } cases[] = {
      {"Arial", ANSI_CHARSET, "Liberation Sans"},
      {"Helv", ANSI_CHARSET, "Liberation Sans"},
      {"MS Sans Serif", ANSI_CHARSET, "Liberation Sans"},
      {"Times New Roman", ANSI_CHARSET, "Liberation Serif"},
      {"Tms Rmn", ANSI_CHARSET, "Liberation Serif"},
      {"Courier New", ANSI_CHARSET, "Liberation Mono"},
      {"Courier", ANSI_CHARSET, "Liberation Mono"},
      {"Arial", OEM_CHARSET, "DejaVu Sans Mono"},
      {"Symbol", SYMBOL_CHARSET, "OpenSymbol"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Family(Font(c.face, -13, 0, FW_NORMAL, c.charset)), c.family) << c.face;
}

// Every test on this fixture starts from a 600 x 200 surface at 24 bits. The pixel probes below
// reach x 199 and beyond, so a smaller surface would break them.
struct TextFixture : ScreenFixture {
  void SetUp() override { Use(600, 200, 24); }
};

TEST_F(TextFixture, HeightSignAndExplicitWidth) {
  // Same face throughout: 20 and -20 differ only in sign, and the third adds a width of 5. A width
  // of 0 leaves the choice to the font mapper.
  LOGFONT cell = Font("Arial", 20), em = Font("Arial", -20), narrow = Font("Arial", -20, 5);
  TEXTMETRIC a, b, c;
  HFONT f1 = CreateFontIndirect(&cell), f2 = CreateFontIndirect(&em),
        f3 = CreateFontIndirect(&narrow);
  HGDIOBJ old = SelectObject(dc, f1);
  GetTextMetrics(dc, &a);
  SelectObject(dc, f2);
  GetTextMetrics(dc, &b);
  SelectObject(dc, f3);
  GetTextMetrics(dc, &c);
  // GDI does not delete a font that is still selected, so the old one goes back before the
  // DeleteObject calls.
  SelectObject(dc, old);
  EXPECT_EQ(a.tmHeight, 20);                        // positive: the cell height
  EXPECT_EQ(b.tmHeight - b.tmInternalLeading, 20);  // negative: the character height
  // The cell must be taller than the 20 asked for, which holds only when the face has internal
  // leading. Without it the two signs could not be told apart.
  EXPECT_GT(b.tmHeight, 20);
  EXPECT_EQ(c.tmAveCharWidth, 5);  // explicit width honoured
  EXPECT_EQ(c.tmHeight, b.tmHeight);
  EXPECT_EQ(a.tmHeight, a.tmAscent + a.tmDescent);
  DeleteObject(f1);
  DeleteObject(f2);
  DeleteObject(f3);
}

// For every shipped font, the sum of GetCharWidth equals GetTextExtent and GetTabbedTextExtent,
// and TextOut reports (and inks within) exactly that width.
TEST_F(TextFixture, MeasuredIsDrawnForShippedFonts) {
  const LOGFONT fonts[] = {Font("Arial", -13),
                           Font("Times New Roman", -17, 0, FW_BOLD),
                           Font("Courier New", 16),
                           Font("MS Sans Serif", -11, 0, FW_BOLD),
                           Font("Terminal", 12, 0, FW_NORMAL, OEM_CHARSET),
                           Font("", 15)};
  // Holds 254 bytes: codes 1 to 255 without the tab. GetTabbedTextExtent would expand a tab, and
  // its result could then not equal GetTextExtent's.
  std::string s;
  for (int c = 1; c < 256; ++c)
    if (c != '\t') s += static_cast<char>(c);
  for (const LOGFONT& lf : fonts) {
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    int widths[256];
    ASSERT_TRUE(GetCharWidth(dc, 0, 255, widths));
    int sum = 0;
    // Reading the bytes as unsigned char keeps codes from 0x80 up from becoming negative indexes
    // into widths.
    for (unsigned char c : s) sum += widths[c];
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    DWORD ext = GetTextExtent(dc, s.data(), static_cast<int>(s.size()));
    DWORD tab = GetTabbedTextExtent(dc, s.data(), static_cast<int>(s.size()), 0, nullptr);
    // The extent packs the width into 16 bits, so the sum is cut to the same size before
    // comparing.
    EXPECT_EQ(LOWORD(ext), sum & 0xFFFF) << lf.lfFaceName;
    EXPECT_EQ(HIWORD(ext), tm.tmHeight);
    EXPECT_EQ(tab, ext);
    const char* word = "Hamburgefonstiv 0123";
    int n = static_cast<int>(std::strlen(word));
    int wsum = 0;
    for (int i = 0; i < n; ++i) wsum += widths[static_cast<unsigned char>(word[i])];
    LONG drawn = TabbedTextOut(dc, 10, 10, word, n, 0, nullptr, 10);
    EXPECT_EQ(LOWORD(drawn), wsum);
    TextOut(dc, 10, 50, word, n);
    // OPAQUE fills exactly the cells: the pixel after the last cell stays white.
    SetBkColor(dc, RGB(0, 255, 0));
    RECT clear{0, 0, 600, 200};
    // Wipes what this and earlier passes drew, so the white pixels probed past the cells can only
    // be spoiled by the TextOut that follows.
    FillRect(dc, &clear, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOut(dc, 10, 50, word, n);
    EXPECT_EQ(ScreenRGB(10, 50), 0x00FF00u);
    // Cells cover x from 10 up to but not including 10 + wsum: with wsum 120, pixel 129 is green
    // and 130 white. The rows work the same way with tmHeight.
    EXPECT_EQ(ScreenRGB(10 + wsum - 1, 50), 0x00FF00u);
    EXPECT_EQ(ScreenRGB(10 + wsum, 50), 0xFFFFFFu);
    EXPECT_EQ(ScreenRGB(10, 50 + tm.tmHeight - 1), 0x00FF00u);
    EXPECT_EQ(ScreenRGB(10, 50 + tm.tmHeight), 0xFFFFFFu);
    // The DC is shared by all passes, so the white background is put back before the next font.
    SetBkColor(dc, RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(f);
  }
}

TEST_F(TextFixture, DefaultTabStopsAreEightAverageWidthsFromTheOrigin) {
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  int tab = 8 * tm.tmAveCharWidth;
  int a = LOWORD(GetTextExtent(dc, "a", 1));
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "\t", 1, 0, nullptr)), tab);
  // A tab moves to a stop and adds no fixed amount: "a" and a tab end where a lone tab does,
  // provided "a" is narrower than the first stop.
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "a\t", 2, 0, nullptr)), tab);
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "a\ta", 3, 0, nullptr)), tab + a);
  // A run drawn at x = origin + 3 keeps the tabs aligned to the origin.
  LONG w = TabbedTextOut(dc, 103, 0, "\tx", 2, 0, nullptr, 100);
  int x = LOWORD(GetTextExtent(dc, "x", 1));
  // With an average width of 7 the stop lies 56 past the origin, at x 156. Starting from 103, the
  // tab covers 53 and the "x" follows.
  EXPECT_EQ(LOWORD(w), tab - 3 + x);
  // Given stops: left to right, a stop at or before x passed over, then the default spacing.
  int stops[] = {a, 3 * a, 5 * a};
  // The "a" ends exactly on the first stop, which is therefore passed over in favour of 3 * a.
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "a\t", 2, 3, stops)), 3 * a);
  // Three tabs use up the given stops and reach 5 * a; the fourth goes to the next multiple of the
  // default spacing. With a = 12 and tab = 56 that is 60 / 56 + 1 = 2 spacings, or 112.
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "\t\t\t\t", 4, 3, stops)), tab * ((5 * a) / tab + 1));
  ASSERT_GT(TessGetTextRunCount(nullptr), 0);
  TessTextRun run;
  ASSERT_TRUE(TessGetTextRun(nullptr, TessGetTextRunCount(nullptr) - 1, &run));
  EXPECT_EQ(run.call, TESS_TEXT_TABBED);
  EXPECT_EQ(run.tabOrigin, 100);
  EXPECT_EQ(std::string(run.bytes, run.length), "\tx");
}

TEST_F(TextFixture, CharacterSetsDecodeBytes) {
  TessClearTextRuns(nullptr);
  const char ansi[] = "\x80\xE9";
  TextOut(dc, 0, 0, ansi, 2);
  HGDIOBJ old = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
  const char oem[] = "\xB0\x01\x82\x00";
  // The length is given as 4 because the last byte is a NUL, which counts as a character here and
  // decodes to a blank.
  TextOut(dc, 0, 20, oem, 4);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmCharSet, OEM_CHARSET);
  int widths[256];
  GetCharWidth(dc, 0, 255, widths);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(widths[c], tm.tmAveCharWidth) << c;
  SelectObject(dc, old);
  TessTextRun r;
  ASSERT_EQ(TessGetTextRunCount(nullptr), 2);
  ASSERT_TRUE(TessGetTextRun(nullptr, 0, &r));
  EXPECT_STREQ(r.utf8, "\u20AC\u00E9");  // euro sign, e acute
  ASSERT_TRUE(TessGetTextRun(nullptr, 1, &r));
  EXPECT_EQ(r.length, 4);
  EXPECT_STREQ(r.utf8, "\u2591\u263A\u00E9 ");  // light shade, smiling face, e acute, blank
  EXPECT_EQ(r.font.lfCharSet, OEM_CHARSET);
}

TEST_F(TextFixture, ExtTextOutOpaqueAndClipped) {
  RECT box{20, 20, 60, 40};
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, RGB(0, 0, 255));
  ExtTextOut(dc, 22, 22, ETO_OPAQUE | ETO_CLIPPED, &box, "WWWWWWWWWWWWWWWW", 16, nullptr);
  EXPECT_EQ(ScreenRGB(20, 20), 0x0000FFu);  // opaque whatever the background mode
  EXPECT_EQ(ScreenRGB(59, 39), 0x0000FFu);
  EXPECT_EQ(ScreenRGB(60, 30), 0xFFFFFFu);
  // Sixteen Ws are far wider than the 40-pixel box, so unclipped text would ink this area. ASSERT
  // stops at the first bad pixel instead of reporting thousands.
  for (int y = 18; y < 45; ++y)
    for (int x = 60; x < 200; ++x) ASSERT_EQ(ScreenRGB(x, y), 0xFFFFFFu) << x << "," << y;
  int dx[3] = {30, 30, 30};
  SetBkMode(dc, OPAQUE);
  ExtTextOut(dc, 0, 100, 0, nullptr, "abc", 3, dx);
  TessTextRun run;
  ASSERT_TRUE(TessGetTextRun(nullptr, TessGetTextRunCount(nullptr) - 1, &run));
  // The three advances in dx replace the font's own widths: 3 * 30 = 90.
  EXPECT_EQ(run.width, 90);
}

TEST_F(TextFixture, AlignmentAndDrawTextCentre) {
  DWORD e = GetTextExtent(dc, "Hello", 5);
  SetTextAlign(dc, TA_RIGHT);
  // Empties the log so that the two drawings below are runs 0 and 1.
  TessClearTextRuns(nullptr);
  TextOut(dc, 300, 10, "Hello", 5);
  TessTextRun run;
  ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
  EXPECT_EQ(run.bounds.right, 300);
  EXPECT_EQ(run.bounds.left, 300 - LOWORD(e));
  SetTextAlign(dc, TA_LEFT);
  RECT r{100, 100, 300, 160};
  DrawText(dc, "Hello", 5, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ASSERT_TRUE(TessGetTextRun(nullptr, 1, &run));
  // Half the spare space goes on each side, rounded down: text 31 wide in the 200-pixel box starts
  // at 100 + 169 / 2 = 184.
  EXPECT_EQ(run.bounds.left, 100 + (200 - LOWORD(e)) / 2);
  EXPECT_EQ(run.bounds.top, 100 + (60 - HIWORD(e)) / 2);
}

TEST(FontsFail, SwitchMakesCreationFail) {
  LOGFONT lf = Font("Arial", 12);
  // The argument counts failures: the next creation returns null and the one after it succeeds, so
  // nothing has to be switched back.
  TessFailFontCreation(1);
  EXPECT_EQ(CreateFontIndirect(&lf), nullptr);
  HFONT f = CreateFontIndirect(&lf);
  EXPECT_NE(f, nullptr);
  DeleteObject(f);
}

}  // namespace

namespace {

TEST(Fonts, TextFaceAnswersTheClassicName) {
  TessSetScreen(64, 64, 24);
  HDC dc = GetDC(nullptr);
  LOGFONT lf{};
  lf.lfHeight = 12;
  std::strcpy(lf.lfFaceName, "Times New Roman");
  HFONT f = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  char face[LF_FACESIZE];
  EXPECT_GT(GetTextFace(dc, sizeof face, face), 0);
  // The DC reports the name that was asked for, not the Liberation Serif family it resolves to.
  EXPECT_STREQ(face, "Times New Roman");
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
}

}  // namespace

namespace {

// The OEM rows include 0x01 and 0x7F, control codes in ASCII, which must map to printable symbols.
TEST(Fonts, CharacterSetTables) {
  struct Case {
    BYTE charset, byte;
    DWORD cp;
  } cases[] = {
      {ANSI_CHARSET, 0x80, 0x20AC}, {ANSI_CHARSET, 0xE9, 0xE9},  {ANSI_CHARSET, 0x41, 0x41},
      {OEM_CHARSET, 0xB0, 0x2591},  {OEM_CHARSET, 0x01, 0x263A}, {OEM_CHARSET, 0x82, 0xE9},
      {OEM_CHARSET, 0x7F, 0x2302},  {OEM_CHARSET, 0xDB, 0x2588}, {OEM_CHARSET, 0xFF, 0xA0}};
  for (const Case& c : cases)
    EXPECT_EQ(TessCharToUnicode(c.charset, c.byte), c.cp) << int(c.charset) << " " << int(c.byte);
}

}  // namespace

namespace {

using TextPlacement = TextFixture;

// The window origin shifts text like everything else; TA_UPDATECP draws at the current
// position and moves it past the text.
TEST_F(TextPlacement, OriginsAndCurrentPosition) {
  TessClearTextRuns(nullptr);
  SetWindowOrg(dc, 10, 5);
  TextOut(dc, 10, 5, "ab", 2);
  TessTextRun run;
  ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
  // Bounds are in device units: the logical point (10, 5) less the window origin (10, 5) is (0,
  // 0).
  EXPECT_EQ(run.bounds.left, 0);
  EXPECT_EQ(run.bounds.top, 0);
  SetWindowOrg(dc, 0, 0);
  int w = LOWORD(GetTextExtent(dc, "ab", 2));
  MoveTo(dc, 50, 60);
  SetTextAlign(dc, TA_UPDATECP);
  // Under TA_UPDATECP the coordinates passed are ignored: the first call starts at (50, 60) and
  // leaves the position at 50 + w, where the second begins.
  TextOut(dc, 0, 0, "ab", 2);
  TextOut(dc, 0, 0, "ab", 2);
  ASSERT_TRUE(TessGetTextRun(nullptr, 2, &run));
  EXPECT_EQ(run.bounds.left, 50 + w);
  EXPECT_EQ(run.bounds.top, 60);
  POINT cur;
  // Called for the previous position it returns in cur; the move to (0, 0) is a side effect.
  MoveToEx(dc, 0, 0, &cur);
  EXPECT_EQ(cur.x, 50 + 2 * w);
}

}  // namespace
