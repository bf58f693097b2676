// The plain-text filter on a record, without a window: the stream, the slides, wrapping and
// widths; and the real ZKA.so, loaded by name, for its exports and its one message.
#include "zka.h"

#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <string>
#include <vector>

#include "text_fixtures.h"
#include "wp_stream.h"
#include "wpfilter.h"

using wptest::DrainStream;
using wptest::Owned;
using wptest::WriteFixture;

namespace {

std::string Stream(const std::string& bytes) {
  Owned<WPDataStruct> o(WriteFixture("stream.txt", bytes));
  EXPECT_EQ(zka::ReadHeader(o.r()), 1);
  zka::FirstPage(o.r());
  return DrainStream(o.r(), zka::NextChar);
}

// The stream as the characters copy takes: the one the filter names for a stand-in, else the
// Windows-1252 character of the code; 767 as U+000A.
std::u32string Named(const std::string& bytes, const char* encoding = nullptr) {
  if (encoding) setenv("TESS_TEXT_ENCODING", encoding, 1);
  Owned<WPDataStruct> o(WriteFixture("named.txt", bytes));
  WPDataStruct* r = o.r();
  EXPECT_EQ(zka::ReadHeader(r), 1);
  if (encoding) unsetenv("TESS_TEXT_ENCODING");
  zka::FirstPage(r);
  std::u32string out;
  for (int16_t c; (c = zka::NextChar(r)) != WP_ENDOFTEXT; r->uCurrOffset++) {
    if (c == WP_LINEEND)
      out += U'\n';
    else
      out += r->CharUnicode[0] ? r->CharUnicode[0] : TessCharToUnicode(ANSI_CHARSET, c & 0xFF);
    r->CharUnicode[0] = 0xBAD;  // the filter sets it on every answer
  }
  return out;
}

}  // namespace

TEST(PlainTextFilter, LineEndsCarriageReturnsAndNul) {
  struct Case {
    std::string bytes, stream;
  } cases[] = {
      {"", ""},
      {"a\r\nb", "a\nb"},
      {"a\rb", "ab"},
      {"a\n\nb", "a\n\nb"},
      {std::string("x\0y", 3), "x y"},
      {"\r\r\r", ""},
      {"\xe9\x80\xff\t", "\xe9\x80\xff\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stream(c.bytes), c.stream) << c.bytes;
}

TEST(PlainTextFilter, FirstPageSetsBoundsAndEndKeepsAnswering511) {
  Owned<WPDataStruct> o(WriteFixture("bounds.txt", "hello\n"));
  WPDataStruct* r = o.r();
  r->TopBlock = 3;
  r->TopLine = 7;
  r->XOffset = -40;
  r->bFound = 1;
  zka::FirstPage(r);
  EXPECT_EQ(r->dwFileLen, 6u);
  EXPECT_EQ(r->dwDocEnd, 6u);
  EXPECT_EQ(r->dwDocStart, 0u);
  EXPECT_EQ(r->bDataReady, 1);
  EXPECT_EQ(r->TopBlock, 0);
  EXPECT_EQ(r->TopLine, 0);
  EXPECT_EQ(r->XOffset, 0);
  EXPECT_EQ(r->bFound, 0);
  r->uCurrOffset = 6;
  for (int i = 0; i < 3; i++) EXPECT_EQ(zka::NextChar(r), WP_ENDOFTEXT);
  EXPECT_EQ(r->uCurrOffset, 6);
}

TEST(PlainTextFilter, SlidesByHalvesAcrossALongFile) {
  std::string bytes;
  for (int i = 0; i < 20000; i++) bytes += static_cast<char>('A' + i % 26);
  Owned<WPDataStruct> o(WriteFixture("long.txt", bytes));
  WPDataStruct* r = o.r();
  zka::FirstPage(r);
  // The character at 8192 is the first byte of the second half after one forward slide.
  r->uCurrOffset = 8192;
  EXPECT_EQ(zka::NextChar(r), bytes[8192]);
  EXPECT_EQ(r->dwFilePtr, 4096u);
  EXPECT_EQ(r->uCurrOffset, 4096);
  r->uCurrOffset = 0;
  r->dwFilePtr = 0;
  zka::FirstPage(r);
  EXPECT_EQ(DrainStream(r, zka::NextChar), bytes);
  // Back again in one go, and slide by slide.
  ASSERT_TRUE(wpf::BringIntoBuffer(r, 5, true));
  EXPECT_EQ(r->dwFilePtr, 0u);
  EXPECT_EQ(zka::NextChar(r), bytes[5]);
  ASSERT_TRUE(wpf::BringIntoBuffer(r, 19999, true));
  EXPECT_EQ(zka::NextChar(r), bytes[19999]);
  EXPECT_LE(r->uCurrOffset, 8192);
}

TEST(PlainTextFilter, AFileThatVanishesEndsTheTextWithOneMessage) {
  std::string bytes(10000, 'x');
  std::string path = WriteFixture("vanish.txt", bytes);
  Owned<WPDataStruct> o(path);
  WPDataStruct* r = o.r();
  zka::FirstPage(r);
  std::remove(path.c_str());
  int boxes = 0;
  TessSetMessageBoxHook(
      [](void* n, HWND, LPCSTR, LPCSTR, UINT) { return ++*static_cast<int*>(n), IDOK; }, &boxes);
  r->uCurrOffset = 8192;
  EXPECT_EQ(zka::NextChar(r), WP_ENDOFTEXT);  // no endless retry of the slide
  EXPECT_EQ(boxes, 1);
  TessSetMessageBoxHook(nullptr, nullptr);
}

TEST(PlainTextFilter, LineLengthResetsAndTabsAddNothing) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(zka::LineLength(dc, 'W', LL_RESET), 0);
  int16_t w = zka::LineLength(dc, 'W', LL_ADD);
  int cw = 0;
  GetCharWidth(dc, 'W', 'W', &cw);
  EXPECT_EQ(w, cw);
  EXPECT_EQ(zka::LineLength(dc, '\t', LL_ADD), w);
  EXPECT_EQ(zka::LineLength(dc, 13, LL_ADD), w);
  EXPECT_EQ(zka::LineLength(dc, 10, LL_ADD), w);
  EXPECT_EQ(zka::LineLength(dc, 'a', LL_RESET), 0);
  DeleteDC(dc);
}

TEST(PlainTextFilter, WordWrapBreaksAfterTheLastBreakCharacter) {
  // "abc def-ghi" with the character at offset 9 ('h') not fitting, 10 characters counted.
  struct Case {
    std::string text;
    WORD at;
    int16_t count;
    int16_t result, keptCount;
    WORD next;
  } cases[] = {
      {"abc def-ghi", 9, 10, -1, 8, 8},            // after the hyphen at 7
      {"abc defghi", 8, 9, -4, 4, 4},              // after the space at 3
      {"abc\r\ndefghi", 8, 4, 0, 4, 8},            // nothing before in this line: unchanged
      {"abcdefghij", 9, 10, 0, 10, 9},             // no break character at all
      {std::string("ab\0cd", 5), 4, 5, -1, 3, 3},  // NUL breaks like a space
      {"ab cd", 2, 3, 1, 3, 3},                    // the space itself did not fit
  };
  for (const Case& c : cases) {
    Owned<WPDataStruct> o(WriteFixture("wrap.txt", c.text));
    WPDataStruct* r = o.r();
    zka::FirstPage(r);
    r->uCurrOffset = c.at;
    int16_t count = c.count;
    EXPECT_EQ(zka::WordWrap(r, &count), c.result) << c.text;
    EXPECT_EQ(count, c.keptCount) << c.text;
    EXPECT_EQ(r->uCurrOffset, c.next) << c.text;
  }
}

// UTF-8 (with or without a byte-order mark) and UTF-16 with one give the viewer the
// Windows-1252 character of each character that has one and '?' for the rest; a file that is
// not valid UTF-8 stays Windows-1252 byte for byte.
TEST(PlainTextFilter, UnicodeTextGivesItsWindows1252Characters) {
  const auto utf16 = testenv::Utf16WithMark;
  struct Case {
    std::string bytes, stream;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC\r\nna\xC3\xAFve", "caf\xE9 \x80\nna\xEFve"},
      {"\xEF\xBB\xBF"
       "BOM \xC3\xA9",
       "BOM \xE9"},
      {"\xE6\x97\xA5 \xF0\x9F\x98\x80.", "? ?."},  // no Windows-1252 character: a stand-in
      {"caf\xE9 \xC3(", "caf\xE9 \xC3("},          // not UTF-8: Windows-1252 as it is
      {utf16(u"caf\u00E9\r\n\u20AC \U0001F600!", true), "caf\xE9\n\x80 ?!"},
      {utf16(u"caf\u00E9\r\n\u20AC", false), "caf\xE9\n\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stream(c.bytes), c.stream) << c.bytes;

  // A character whose bytes straddle the buffer's end comes through whole.
  std::string edge = std::string(8191, 'a') + "\xC3\xA9" + std::string(5000, 'b') + "\xC3\xA9";
  std::string got = Stream(edge);
  EXPECT_EQ(got, std::string(8191, 'a') + "\xE9" + std::string(5000, 'b') + "\xE9");
}

// The guess looks at the first 64 KB: a sequence anywhere among long runs of ASCII decides it,
// and one the sample's end cuts counts as UTF-8 only after a whole one.
TEST(PlainTextFilter, GuessesUtf8FromTheFirst64KilobytesWhereverItsSequencesStand) {
  auto as = [](size_t n) { return std::string(n, 'a'); };
  const struct {
    std::string bytes;
    BYTE encoding;
  } cases[] = {
      {as(40) + "\xC3\xA9" + std::string(23, 'b'), TE_UTF8},
      {as(31) + "\xC3\xA9" + std::string(31, 'b'), TE_UTF8},  // across 16 bytes
      {as(40) + "\xE9" + std::string(23, 'b'), TE_ANSI},
      {as(47) + "\xC3\xA9" + std::string(300, 'b') + "\xC3(", TE_ANSI},
      {as(1000) + "\xE2\x82", TE_ANSI},                         // cut by the file's end
      {as(65532) + "\xC3\xA9\xE2\x82" + "\xAC tail", TE_UTF8},  // cut by the sample's end
      {as(65534) + "\xE2\x82" + "\xAC tail", TE_ANSI},  // the same without a whole one before
      {as(65536) + "\xC3\xA9", TE_ANSI},                // past the sample
  };
  for (const auto& c : cases) {
    Owned<WPDataStruct> o(WriteFixture("guess.txt", c.bytes));
    EXPECT_EQ(zka::ReadHeader(o.r()), 1);
    EXPECT_EQ(o.r()->TextEncoding, c.encoding) << c.bytes.size();
  }
}

// Beside each stand-in the filter names the character it stands for, so that copy can give the
// file's characters back; a character Windows-1252 has is its code alone.
TEST(PlainTextFilter, NamesTheCharacterEachStandInIsFor) {
  const auto utf16 = testenv::Utf16WithMark;
  const std::u16string text = u"\u03B2\u03B3 \u4E2D\r\n\U0001F600 caf\u00E9 \u20AC?";
  const std::u32string want = U"\u03B2\u03B3 \u4E2D\n\U0001F600 caf\u00E9 \u20AC?";
  struct Case {
    std::string bytes;
    std::u32string named;
    const char* encoding = nullptr;
  } cases[] = {
      {"\xCE\xB2\xCE\xB3 \xE4\xB8\xAD\r\n\xF0\x9F\x98\x80 caf\xC3\xA9 \xE2\x82\xAC?", want},
      {utf16(text, true), want},
      {utf16(text, false), want},
      // Half a surrogate pair is no character: the stand-in alone.
      {utf16({u'a', 0xD800, u'b'}, true), U"a?b"},
      // Code page 437's box drawing has no ANSI form; its letters do.
      {"\xC4\xB3 \x82", U"\u2500\u2502 \u00E9", "cp437"},
      // Windows-1252 text names nothing.
      {"caf\xE9 \x80", U"caf\u00E9 \u20AC"},
  };
  for (const Case& c : cases) EXPECT_EQ(Named(c.bytes, c.encoding), c.named) << c.bytes;

  // A pair whose second unit lies past the buffer's end is read whole.
  std::u16string edge = std::u16string(4094, u'a') + u"\U0001F600" + u"b";
  EXPECT_EQ(Named(utf16(edge, true)), std::u32string(4094, U'a') + U"\U0001F600b");
}

// Wrapping UTF-8 text counts characters, not bytes.
TEST(PlainTextFilter, WordWrapCountsCharactersOfUtf8) {
  Owned<WPDataStruct> o(WriteFixture("wrap8.txt", "\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9"));
  WPDataStruct* r = o.r();
  ASSERT_EQ(zka::ReadHeader(r), 1);
  zka::FirstPage(r);
  r->uCurrOffset = 7;  // the fourth character did not fit; five characters counted
  int16_t count = 5;
  EXPECT_EQ(zka::WordWrap(r, &count), -2);
  EXPECT_EQ(count, 3);  // two characters and the space
  EXPECT_EQ(r->uCurrOffset, 5);
}

TEST(PlainTextFilter, LoadedLibraryExportsTheEntriesAndReportsAMissingFile) {
  HINSTANCE lib = LoadLibrary(TESS_LIBDIR "/ZKA.DLL");
  ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
  for (const char* name : kFilterEntryNames) EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
  auto firstPage = reinterpret_cast<FirstPageProc>(GetProcAddress(lib, "FirstPage"));
  struct Box {
    std::string text, caption;
    UINT style = 0;
    int n = 0;
  } box;
  TessSetMessageBoxHook(
      [](void* c, HWND, LPCSTR text, LPCSTR caption, UINT style) {
        auto* b = static_cast<Box*>(c);
        b->text = text;
        b->caption = caption;
        b->style = style;
        b->n++;
        return IDOK;
      },
      &box);
  Owned<WPDataStruct> o("/nonexistent/dir/missing.txt");
  firstPage(o.r());
  TessSetMessageBoxHook(nullptr, nullptr);
  EXPECT_EQ(box.n, 1);
  EXPECT_EQ(box.text, "Unable to open /nonexistent/dir/missing.txt.");
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.style, 16u);
  EXPECT_EQ(o.r()->bDataReady, 0);
  FreeLibrary(lib);
}
