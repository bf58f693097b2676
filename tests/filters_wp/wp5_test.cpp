// The WordPerfect 5 filter on fixtures written by the tests.
#include <gtest/gtest.h>

#include "refusal.h"
#include "wpfixture.h"
#include "zkwp.h"

using namespace wptest;

namespace {

constexpr DWORD kDoc = 16;  // the document area follows the 16-byte prefix

Bytes Wp5(const Bytes& body) {
  return WpcPrefix(kDoc, 0) + body;
}

std::string Text(const Bytes& file) {
  Fixture fx(file, "wp5");
  Record r(fx.Path());
  TessClearRefusal();
  if (zkwp::ReadHeader(r.get()) == 0) return testenv::RefusalText();
  zkwp::FirstPage(r.get());
  return Drain(r.get(), zkwp::NextChar);
}

struct Case {
  const char* name;
  Bytes body;
  std::string text;
};

// Codes that hold text: a header or footer (16 bytes of definition), a footnote (flags, number,
// one line count pair, 2 bytes), an endnote (flags, number, 4 bytes); each ends in L sub code.
Bytes HeaderFooter(const Bytes& text) {
  const BYTE len = static_cast<BYTE>(16 + text.size() + 4);
  return Bytes{0xD5, 0, len, 0} + Bytes(16, 0) + text + Bytes{len, 0, 0, 0xD5};
}
Bytes Note(BYTE sub, WORD number, const Bytes& text) {
  const Bytes pre =
      sub == 0
          ? Bytes{0, static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), 1, 9, 9, 9, 9, 9, 9}
          : Bytes{0, static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), 9, 9, 9, 9};
  const BYTE len = static_cast<BYTE>(pre.size() + text.size() + 4);
  return Bytes{0xD6, sub, len, 0} + pre + text + Bytes{len, 0, sub, 0xD6};
}

TEST(Wp5, TextsInsideCodes) {
  const Case cases[] = {
      {"header before the text", HeaderFooter(B("Head\nline")) + B("Body"), "Head\nline\nBody"},
      {"footnote at its mark", B("word") + Note(0, 3, B("Note")) + B(" next"),
       "word[3] Note  next"},
      {"endnote with a long number", B("x") + Note(1, 65535, B("End")) + B("y"), "x[65535] End y"},
      {"codes inside a note's text",
       B("a") + Note(0, 1, B("N") + Bytes{0xC3, 12, 0xC3} + B("o")) + B("b"), "a[1] No b"},
      // A code whose closing bytes do not repeat its length is passed over as a whole.
      {"closing bytes that do not match",
       B("a") +
           [] {
             Bytes bad = Note(1, 5, B("E"));
             bad[bad.size() - 4] ^= 1;
             return bad;
           }() +
           B("b"),
       "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Wp5(c.body)), c.text) << c.name;
}

// The WordPerfect 5 sets name the characters their stand-ins are for, as WordPerfect 6's do.
TEST(Wp5, ExtendedCharactersNameWhatTheirStandInsAreFor) {
  auto x = [](BYTE number, BYTE set) { return Bytes{0xC0, number, set, 0xC0}; };
  const Bytes body = x(2, 8) + x(3, 8) + B(" ") + x(0, 10) + x(2, 6) + x(41, 1) + x(78, 1);
  Fixture fx(Wp5(body), "wp5");
  Record r(fx.Path());
  ASSERT_NE(zkwp::ReadHeader(r.get()), 0);
  zkwp::FirstPage(r.get());
  EXPECT_EQ(DrainNamed(r.get(), zkwp::NextChar), "\u0392\u03B2 \u0410\u2264\u00E9\u0110");
}

TEST(Wp5, StreamCases) {
  const Case cases[] = {
      {"hard return", B("Hello\nworld"), "Hello\nworld"},
      {"soft return and soft page", B("one\rtwo\x0bthree"), "one\ntwo\nthree"},
      {"control bytes and one-byte codes", B("a\x01") + Bytes{0x80, 0xBF} + B("b"), "ab"},
      {"hard page break ends a word", B("Tilde)\x0cMulti"), "Tilde)\nMulti"},
      {"table cells and rows",
       B("Left") + Bytes{0xDC, 0, 6, 0, 1, 2, 6, 0, 0, 0xDC} + B("Right") +
           Bytes{0xDC, 1, 6, 0, 1, 2, 6, 0, 1, 0xDC} + B("Next") +
           Bytes{0xDD, 0, 6, 0, 1, 2, 6, 0, 0, 0xDD} + B("Page"),
       "Left\tRight\nNext\nPage"},
      {"hard hyphens, the second at a line's end",
       B("11") + Bytes{0xA9} + B("9") + Bytes{0xAA} + B("102"), "11-9-102"},
      {"hard return at a soft page break", B("(1993).") + Bytes{0x8C} + B("Stephens"),
       "(1993).\nStephens"},
      {"set 1 accented letter", B("caf") + Bytes{0xC0, 41, 1, 0xC0} + B("!"), "caf\xE9!"},
      {"comma above as an apostrophe", B("KSC") + Bytes{0xC0, 9, 1, 0xC0} + B("s"), "KSC's"},
      {"set 1 past the diacritics", Bytes{0xC0, 75, 1, 0xC0, 0xC0, 80, 1, 0xC0}, "\xFF\xD8"},
      {"typographic quotes of set 4", Bytes{0xC0, 32, 4, 0xC0} + B("q") + Bytes{0xC0, 31, 4, 0xC0},
       "\x93q\x94"},
      {"dash and bullet of set 4", Bytes{0xC0, 34, 4, 0xC0, 0xC0, 3, 4, 0xC0}, "\x97\x95"},
      {"undefined character shows nothing", B("x") + Bytes{0xC0, 200, 4, 0xC0} + B("y"), "xy"},
      {"defined character without a 1252 form", B("x") + Bytes{0xC0, 2, 6, 0xC0}, "x?"},
      {"single low-9 quote of set 4", Bytes{0xC0, 27, 4, 0xC0}, "\x91"},
      {"attribute code inside a word", B("wo") + Bytes{0xC3, 12, 0xC3} + B("rd"), "word"},
      {"tab code shows a tab", B("a") + Bytes{0xC1, 2, 10, 0, 8, 7, 15, 0, 0xC1} + B("b"), "a\tb"},
      {"indent code shows a tab", B("a") + Bytes{0xC2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xC2} + B("b"),
       "a\tb"},
      {"variable code of 14 bytes",
       B("x") + Bytes{0xD1, 1, 10, 0, 'H', 'I', 'D', 'E', 'N', 0, 10, 0, 1, 0xD1} + B("y"), "xy"},
      {"NUL bytes up to the end", B("end") + Bytes(40, 0), "end"},
      // Codes cut by the end of the file end the text where they begin.
      {"fixed code without its closing byte", B("ab") + Bytes{0xC3, 12}, "ab"},
      {"variable code longer than the file", B("ab") + Bytes{0xD4, 0, 0xFF, 0xFF, 1, 2}, "ab"},
      {"variable code cut in its length", B("ab") + Bytes{0xD4, 0, 0xFF}, "ab"},
      {"extended character cut", B("ab") + Bytes{0xC0, 27}, "ab"},
      {"tab code cut", B("ab") + Bytes{0xC1, 2, 3}, "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Wp5(c.body)), c.text) << c.name;
}

TEST(Wp5, HeaderBoundsAndRefusals) {
  // The document area starts at the offset of the prefix, wherever that is.
  Bytes file = WpcPrefix(20, 0) + B("skipHello");
  EXPECT_EQ(Text(file), "Hello");
  // An offset past the end of the file, or a file too short to hold it: nothing to show.
  const std::string kShort =
      "<refused NOT_FORMAT: not a WordPerfect 5 document: the file is too short for its prefix>";
  EXPECT_EQ(Text(WpcPrefix(5000, 0) + B("text")),
            "<refused DAMAGED: the WordPerfect 5 document's text would begin past the end of the "
            "file>");
  EXPECT_EQ(Text(Bytes{0xFF, 'W', 'P', 'C', 16}), kShort);
  EXPECT_EQ(Text(Bytes{}), kShort);
  EXPECT_EQ(Text(Bytes{0xFF, 'W', 'P', 'C', 8, 0, 0, 0}), "");  // the offset's four bytes suffice
  // An offset at the very end: an empty document.
  EXPECT_EQ(Text(WpcPrefix(16, 0)), "");
  // The Far East edition's two-byte characters, each letter after a '!', are refused; a text
  // that only exclaims is not.
  EXPECT_EQ(Text(Wp5(B("!T!h!e! !q!u!i!c!k! !b!r!o!w!n! !f!o!x"))),
            "<refused UNSUPPORTED: a WordPerfect 5.1 Far East document: its two-byte characters "
            "cannot be shown>");
  EXPECT_EQ(Text(Wp5(B("Look! Quick! Brown! Fox! Jumps!"))), "Look! Quick! Brown! Fox! Jumps!");

  Fixture fx(Wp5(B("abc")));
  Record r(fx.Path());
  ASSERT_EQ(zkwp::ReadHeader(r.get()), 1);
  EXPECT_EQ(r->dwDocStart, kDoc);
  EXPECT_EQ(r->dwDocEnd, 19u);
  EXPECT_EQ(r->dwFileLen, 19u);
  r->bFound = 1;
  r->TopLine = 7;
  zkwp::FirstPage(r.get());
  EXPECT_EQ(r->dwFilePtr, kDoc);
  EXPECT_EQ(r->BlockStart[0], kDoc);
  EXPECT_EQ(r->bFound, 0);
  EXPECT_EQ(r->TopLine, 0);
  EXPECT_EQ(r->bDataReady, 1);
  // At the end NextChar keeps answering 511 without moving.
  EXPECT_EQ(Drain(r.get(), zkwp::NextChar), "abc");
  WORD at = r->uCurrOffset;
  EXPECT_EQ(zkwp::NextChar(r.get()), WP_ENDOFTEXT);
  EXPECT_EQ(r->uCurrOffset, at);
}

// A document far longer than the buffer, with codes at every offset relative to the slides:
// the text must come out whole.
TEST(Wp5, CodesAcrossSlides) {
  Bytes unit = B("ab") + Bytes{0xC3, 12, 0xC3} + B("c ") + Bytes{0xD1, 0, 5, 0, 1, 2, 3, 4, 0xD1} +
               Bytes{0xC0, 41, 1, 0xC0} + B("\n");
  Bytes body;
  std::string expect;
  for (int i = 0; i < 3000; i++) {
    body = body + unit;
    expect += "abc \xE9\n";
    if (i % 7 == 0) {  // shift the pattern against the 4096-byte halves
      body.push_back(0x80);
    }
  }
  EXPECT_EQ(Text(Wp5(body)), expect);
}

// WordWrap walks back over codes without counting them, and the count it leaves is the number
// of characters NextChar gives up to the new position.
TEST(Wp5, WordWrapPassesOverCodes) {
  struct WrapCase {
    const char* name;
    Bytes body;
    int16_t countIn;   // characters so far, the one that did not fit included
    int16_t countOut;  // characters that stay on the line
    std::string rest;  // the text from the new position on
  };
  const Bytes attr = {0xC3, 12, 0xC3};
  const Bytes var = {0xD1, 0, 6, 0, ' ', ' ', 6, 0, 0, 0xD1};  // spaces inside a code
  const WrapCase cases[] = {
      {"plain", B("aaa bbbb"), 8, 4, "bbbb"},
      {"codes between", B("aaa") + attr + B(" b") + attr + B("bb") + var + B("b"), 8, 4, "bbbb"},
      {"spaces inside a code are no break", B("aa bb") + var + B("ccc"), 8, 3, "bbccc"},
      {"tab code breaks", B("aa") + Bytes{0xC1, 0, 0, 0, 0, 0, 0, 0, 0xC1} + B("bbb"), 6, 3, "bbb"},
      {"extended characters count once",
       B("a ") + Bytes{0xC0, 41, 1, 0xC0, 0xC0, 41, 1, 0xC0} + B("xy"), 6, 2, "\xE9\xE9xy"},
  };
  for (const WrapCase& c : cases) {
    Fixture fx(Wp5(c.body), "wrap");
    Record r(fx.Path());
    ASSERT_EQ(zkwp::ReadHeader(r.get()), 1);
    zkwp::FirstPage(r.get());
    // Lay the line out up to the character that does not fit (the last one).
    for (int i = 1; i < c.countIn; i++) {
      ASSERT_LT(zkwp::NextChar(r.get()), 256) << c.name;
      r->uCurrOffset++;
    }
    ASSERT_LT(zkwp::NextChar(r.get()), 256) << c.name;
    const uint64_t before = WPCurrentPos(r.get());
    int16_t count = c.countIn;
    int16_t delta = zkwp::WordWrap(r.get(), &count);
    EXPECT_EQ(count, c.countOut) << c.name;
    EXPECT_EQ(static_cast<int64_t>(WPCurrentPos(r.get())) - static_cast<int64_t>(before), delta)
        << c.name;
    EXPECT_EQ(Drain(r.get(), zkwp::NextChar), c.rest) << c.name;
  }
}

TEST(Wp5, WordWrapWithoutBreakRestores) {
  Fixture fx(Wp5(B("abc") + Bytes{0xC3, 12, 0xC3} + B("defgh")));
  Record r(fx.Path());
  ASSERT_EQ(zkwp::ReadHeader(r.get()), 1);
  zkwp::FirstPage(r.get());
  for (int i = 0; i < 7; i++) {
    zkwp::NextChar(r.get());
    r->uCurrOffset++;
  }
  ASSERT_EQ(zkwp::NextChar(r.get()), 'h');
  const WORD at = r->uCurrOffset;
  int16_t count = 8;
  EXPECT_EQ(zkwp::WordWrap(r.get(), &count), 0);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(r->uCurrOffset, at);
}

TEST(Wp5, LineLengthResetAndZeroWidth) {
  EXPECT_EQ(zkwp::LineLength(nullptr, 'x', LL_RESET), 0);
  for (int16_t ch : {10, 11, 13, 9}) EXPECT_EQ(zkwp::LineLength(nullptr, ch, LL_ADD), 0) << ch;
}

}  // namespace
