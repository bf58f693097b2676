// The WordPerfect 6 filter on fixtures written by the tests.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <wpview/wpbuffer.h>

#include "refusal.h"
#include "support/compound_writer.h"
#include "wpfixture.h"
#include "zkwp6.h"

using namespace wptest;

namespace {

Bytes Wp6(const Bytes& body) {
  return WpcPrefix(16, 2) + body;
}

std::string Text(const Bytes& file) {
  Fixture fx(file, "wp6");
  Record r(fx.Path());
  TessClearRefusal();
  if (zkwp6::ReadHeader(r.get()) == 0) return testenv::RefusalText();
  zkwp6::FirstPage(r.get());
  return Drain(r.get(), zkwp6::NextChar);
}

struct Case {
  const char* name;
  Bytes body;
  std::string text;
};

// Beside a stand-in the filter names the characters it is for: a Greek letter, a bullet of
// another form, a Tibetan stack of three characters and a vowel sign; a character Windows-1252
// has, and the multinational diacritics shown as ASCII marks, name nothing.
TEST(Wp6, ExtendedCharactersNameWhatTheirStandInsAreFor) {
  auto x = [](BYTE number, BYTE set) { return Bytes{0xF0, number, set, 0xF0}; };
  const Bytes body = x(3, 8) + x(0, 4) + Bytes{0x80} + x(123, 12) + x(35, 12) + x(236, 12) +
                     Bytes{0x80} + x(41, 1) + x(11, 1) + x(78, 1) + Bytes{0xCC} + x(201, 12);
  Fixture fx(Wp6(body), "wp6");
  Record r(fx.Path());
  ASSERT_NE(zkwp6::ReadHeader(r.get()), 0);
  zkwp6::FirstPage(r.get());
  EXPECT_EQ(DrainNamed(r.get(), zkwp6::NextChar),
            "\u03B2\u25CF \u0F62\u0F92\u0FB1\u0F42\u0F7C \u00E9\u2019\u0110\n\u0F04\u0F05");
  // The screen keeps one display code each.
  EXPECT_EQ(Text(Wp6(body)), "?\x95 ??? \xE9\x92\xD0\n?");
}

TEST(Wp6, StreamCases) {
  const Case cases[] = {
      {"hard and soft return", B("one") + Bytes{0xCC} + B("two") + Bytes{0xCF} + B("three"),
       "one\ntwo\nthree"},
      {"soft space, hard space, hard hyphen",
       B("a") + Bytes{0x80} + B("b") + Bytes{0x81} + B("c") + Bytes{0x84} + B("d"), "a b c-d"},
      {"default international characters", Bytes{7, 15, 33, 8, 32}, "\xE1\xE9!\xE0\xDF"},
      {"one-byte functions show nothing", B("x") + Bytes{0x82, 0x85, 0xC6} + B("y"), "xy"},
      {"fixed function", B("x") + Bytes{0xF1, 'q', 'r', 0xF1} + B("y"), "xy"},
      {"closing byte searched from the third byte", B("x") + Bytes{0xF2, 0xF2, 'q', 0xF2} + B("y"),
       "xy"},
      {"extended characters", B("caf") + Bytes{0xF0, 41, 1, 0xF0, 0xF0, 28, 4, 0xF0},
       "caf\xE9\x92"},
      {"variable function of 8 bytes", B("x") + Bytes{0xD1, 1, 8, 0, 'a', 8, 0, 0xD1} + B("y"),
       "xy"},
      {"tab group shows a tab",
       B("7.1") + Bytes{0xE0, 0x30, 12, 0, 0, 0, 0, 0, 0, 0, 12, 0xE0} + B("Intro"), "7.1\tIntro"},
      {"end-of-line group", B("x") + Bytes{0xD0, 1, 8, 0, 0, 8, 0, 0xD0} + B("y"), "x\ny"},
      {"NUL bytes up to the end", B("end") + Bytes(30, 0), "end"},
      // Deleted text kept for undo, between brackets of one level, with brackets of another
      // level inside; an opening bracket without its closing one hides nothing.
      {"deleted text",
       B("Sluwe") + Bytes{0x80, 0xF1, 0, 0x18, 0, 0xF1, 0xF1, 2, 0x17, 0, 0xF1} + B("gone") +
           Bytes{0x80} + Bytes{0xF1, 3, 0x17, 0, 0xF1, 0xF1, 1, 0x18, 0, 0xF1} + B("Sjaantje"),
       "Sluwe Sjaantje"},
      {"deleted text closed at another level",
       B("a") + Bytes{0xF1, 0, 5, 0, 0xF1} + B("b") + Bytes{0xF1, 1, 6, 0, 0xF1} + B("c"), "abc"},
      {"soft return inside a word",
       B("door") + Bytes{0x85, 0xBC} + B("gaans") + Bytes{0x80} + B("other") + Bytes{0x84, 0xBC} +
           B("wise"),
       "doorgaans other-wise"},
      {"soft hyphen before an end-of-line function",
       B("vermenigvul") + Bytes{0x85, 0xD0, 0x14, 8, 0, 0, 8, 0, 0xD0} + B("digd"),
       "vermenigvuldigd"},
      // Damage: a length too small to hold the function's header covers the header only; a
      // length past the end of the file, or a function cut by it, ends the text.
      {"length 0", B("x") + Bytes{0xD4, 0, 0, 0} + B("y"), "xy"},
      {"length past the end", B("x") + Bytes{0xD4, 0, 0xFF, 0xFF, 'a', 'b'}, "x"},
      {"cut in the length", B("x") + Bytes{0xD4, 0}, "x"},
      {"fixed function cut", B("x") + Bytes{0xF1, 'a', 'b'}, "x"},
      {"extended character cut", B("x") + Bytes{0xF0, 41}, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Wp6(c.body)), c.text) << c.name;
}

// A document whose prefix holds a packet index and text packets: `texts[i]` is packet i + 1
// (type 8 unless `types` says otherwise), the document area follows the packets.
Bytes Wp6WithPackets(const std::vector<Bytes>& texts, const Bytes& body,
                     const std::vector<BYTE>& types = {}) {
  auto le = [](uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; i++) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    return b;
  };
  const size_t count = texts.size() + 1;
  uint64_t at = 16 + 14 * count;
  Bytes index = le(2, 2) + le(count, 2) + Bytes(10, 0), packets;
  for (size_t i = 0; i < texts.size(); i++) {
    const Bytes packet = le(1, 2) + le(10, 4) + le(texts[i].size(), 4) + texts[i];
    index = index + Bytes{0, i < types.size() ? types[i] : BYTE{8}} + le(1, 2) + le(0, 2) +
            le(packet.size(), 4) + le(at, 4);
    packets = packets + packet;
    at += packet.size();
  }
  Bytes prefix = WpcPrefix(static_cast<DWORD>(at), 2);
  prefix[14] = 16;
  return prefix + index + packets + body;
}

// A function naming packet `pid`: code, subfunction, length 11, flags 0x80, one packet.
Bytes Names(BYTE code, BYTE sub, BYTE pid) {
  return {code, sub, 11, 0, 0x80, 1, pid, 0, 11, 0, code};
}
const Bytes kNumberEnd = {0xD7, 1, 10, 0, 3, 0, 0, 10, 0, 0xD7};
const BYTE kSp = 0x80;

TEST(Wp6, PacketTextsWhereTheirFunctionsStand) {
  const Bytes head = B("Top") + Bytes{0xCC} + B("line");
  // A note's text begins with its own number, which the mark has shown already.
  const Bytes note = Bytes{0xDA, 0x0E, 8, 0, 0, 8, 0, 0xDA} + B("1") +
                     Bytes{0xDA, 0x0F, 8, 0, 0, 8, 0, 0xDA} + B("Note") + Bytes{kSp} + B("text");
  const Bytes body = B("Body") + Bytes{kSp} + B("text");
  const Case cases[] = {
      {"header, then the text", Names(0xD6, 0, 1) + body, "Top\nline\nBody text"},
      {"footer B", Names(0xD6, 3, 1) + body, "Top\nline\nBody text"},
      {"note at its mark",
       body + Names(0xD7, 0, 2) + B("1") + kNumberEnd + B(",") + Bytes{kSp} + B("end"),
       "Body text[1] Note text , end"},
      {"note whose number holds a deleted note",
       body + Names(0xD7, 0, 2) + B("1") + Bytes{0xF1, 0, 5, 0, 0xF1} + Names(0xD7, 0, 1) +
           Bytes{0xF1, 1, 5, 0, 0xF1} + kNumberEnd + B(","),
       "Body text[1] Note text ,"},
      {"a text is shown once", Names(0xD6, 0, 1) + B("a") + Names(0xD6, 0, 1) + B("b"),
       "Top\nline\nab"},
      {"comments and other groups show nothing", Names(0xD1, 21, 1) + body, "Body text"},
      {"packet number past the index", Names(0xD6, 0, 9) + body, "Body text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(Wp6WithPackets({head, note}, c.body)), c.text) << c.name;
  // A packet that is not a text shows nothing.
  EXPECT_EQ(Text(Wp6WithPackets({head}, Names(0xD6, 0, 1) + body, {0x55})), "Body text");
}

TEST(Wp6, PacketTextResumesFromAnyLineStart) {
  // The viewer lays out again from a line's start: inside a header's text the stream goes on from
  // there alone, and back into the document after it.
  Fixture fx(Wp6WithPackets({B("Top") + Bytes{0xCC} + B("line")}, Names(0xD6, 0, 1) + B("Body")));
  Record r(fx.Path());
  ASSERT_EQ(zkwp6::ReadHeader(r.get()), 1);
  zkwp6::FirstPage(r.get());
  std::string first;
  for (int16_t c; (c = zkwp6::NextChar(r.get())) != WP_LINEEND; r->uCurrOffset++) {
    ASSERT_NE(c, WP_ENDOFTEXT);
    first += static_cast<char>(c);
  }
  r->uCurrOffset++;
  const uint64_t lineStart = WPCurrentPos(r.get());
  EXPECT_EQ(first, "Top");
  EXPECT_LT(lineStart, r->dwDocStart);
  zkwp6::FirstPage(r.get());
  ASSERT_TRUE(wpf::BringIntoBuffer(r.get(), static_cast<DWORD>(lineStart), false));
  EXPECT_EQ(Drain(r.get(), zkwp6::NextChar), "line\nBody");
}

TEST(Wp6, HeaderAndFirstPage) {
  EXPECT_EQ(Text(WpcPrefix(3000, 2) + B("abc")),
            "<refused DAMAGED: the WordPerfect 6 document's text would begin past the end of the "
            "file>");
  Fixture fx(Wp6(B("abc")));
  Record r(fx.Path());
  ASSERT_EQ(zkwp6::ReadHeader(r.get()), 1);
  EXPECT_EQ(r->dwDocStart, 16u);
  EXPECT_EQ(r->dwDocEnd, r->dwFileLen);
  r->bFound = 1;
  zkwp6::FirstPage(r.get());
  EXPECT_EQ(r->bFound, 1);  // this filter leaves the find highlight alone
  EXPECT_EQ(r->bDataReady, 1);
  EXPECT_EQ(r->dwFilePtr, 16u);
}

// A document kept, prefix and all, as the PerfectOffice_MAIN stream of a compound file is read
// through the stream; a compound file without that stream, or whose stream holds no prefix, is
// refused with the reason.
TEST(Wp6, DocumentInACompoundFileStream) {
  auto compound = [](const std::string& stream, const Bytes& data) {
    tesstest::CompoundWriter w;
    w.AddStream("\x01CompObj", std::string(80, '\x02'));
    w.AddStream(stream, std::string(data.begin(), data.end()));
    std::string file = w.Build();
    return Bytes(file.begin(), file.end());
  };
  const Bytes doc = Wp6(B("InsideAStream"));
  Fixture fx(compound("PerfectOffice_MAIN", doc), "wp6");
  Record r(fx.Path());
  ASSERT_EQ(zkwp6::ReadHeader(r.get()), 1);
  EXPECT_STREQ(r->DocStream, "PerfectOffice_MAIN");
  EXPECT_EQ(r->dwDocStart, 16u);
  EXPECT_EQ(r->dwFileLen, doc.size());
  zkwp6::FirstPage(r.get());
  EXPECT_EQ(Drain(r.get(), zkwp6::NextChar), "InsideAStream");
  EXPECT_EQ(Text(compound("Other", doc)),
            "<refused NOT_FORMAT: a compound file without a readable PerfectOffice_MAIN stream, "
            "not a WordPerfect 6 document>");
  EXPECT_EQ(Text(compound("PerfectOffice_MAIN", B("no prefix here at all"))),
            "<refused NOT_FORMAT: the compound file's PerfectOffice_MAIN stream does not hold a "
            "WordPerfect prefix>");
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST(Wp6, FunctionsAcrossSlides) {
  Bytes unit = B("ab") + Bytes{0xD4, 0, 10, 0, 1, 2, 3, 10, 0, 0xD4} + B("c") +
               Bytes{0xF0, 41, 1, 0xF0} + Bytes{0x80} + Bytes{0xCC};
  Bytes body;
  std::string expect;
  for (int i = 0; i < 3000; i++) {
    body = body + unit;
    expect += "abc\xE9 \n";
    if (i % 5 == 0) body.push_back(0x85);
  }
  EXPECT_EQ(Text(Wp6(body)), expect);
}

TEST(Wp6, WordWrapBreaksAtSoftSpaceOverFunctions) {
  const Bytes fn = {0xD4, 0, 8, 0, 0x80, 8, 0, 0xD4};  // a soft space inside a function
  Fixture fx(Wp6(B("aa") + Bytes{0x80} + B("bb") + fn + B("cc")));
  Record r(fx.Path());
  ASSERT_EQ(zkwp6::ReadHeader(r.get()), 1);
  zkwp6::FirstPage(r.get());
  for (int i = 0; i < 6; i++) {  // a a ' ' b b c: the second c does not fit
    ASSERT_LT(zkwp6::NextChar(r.get()), 256);
    r->uCurrOffset++;
  }
  ASSERT_EQ(zkwp6::NextChar(r.get()), 'c');
  int16_t count = 7;
  const uint64_t before = WPCurrentPos(r.get());
  int16_t delta = zkwp6::WordWrap(r.get(), &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(static_cast<int64_t>(WPCurrentPos(r.get())) - static_cast<int64_t>(before), delta);
  EXPECT_EQ(Drain(r.get(), zkwp6::NextChar), "bbcc");
}

TEST(Wp6, LineLengthMeasuresEverything) {
  EXPECT_EQ(zkwp6::LineLength(nullptr, 'x', LL_RESET), 0);
}

}  // namespace
