// The Word filter on fixtures written by the tests.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include "refusal.h"
#include "support/compound_writer.h"
#include "wpfixture.h"
#include "zkwd.h"

using namespace wptest;

namespace {

void Put32(Bytes& b, size_t at, DWORD v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// A Word for DOS file: 128-byte header with fcMac at 14, then the text.
Bytes Dos(const Bytes& text, int64_t fcMac = -1) {
  Bytes b(128, 0);
  b[0] = 0x31;
  b[1] = 0xBE;
  b = b + text;
  Put32(b, 14, fcMac < 0 ? static_cast<DWORD>(b.size()) : static_cast<DWORD>(fcMac));
  return b;
}

// A Word for Windows 2 file: text from 384, fcMac at 28.
Bytes WinWord2(const Bytes& text) {
  Bytes b(384, 0);
  const BYTE sig[4] = {0xDB, 0xA5, 0x2D, 0x00};
  std::copy(sig, sig + 4, b.begin());
  b = b + text;
  Put32(b, 28, static_cast<DWORD>(b.size()));
  return b;
}

// A compound file holding a Word 6 block at `at` (after a decoy at `decoy` when nonzero): the
// signature, ccpText at +52, the text 768 bytes after the block.
Bytes Compound(size_t at, const Bytes& text, size_t decoy = 0) {
  Bytes b(at + 768, 0);
  const BYTE cf[6] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1};
  std::copy(cf, cf + 6, b.begin());
  if (decoy != 0) {  // the signature followed by bytes that are not text
    b[decoy] = 0xDC;
    b[decoy + 1] = 0xA5;
    b[decoy + 2] = 0x65;
    for (int i = 0; i < 8; i++) b[decoy + 768 + i] = 0x01;
  }
  b[at] = 0xDC;
  b[at + 1] = 0xA5;
  b[at + 2] = 0x65;
  Put32(b, at + 52, static_cast<DWORD>(text.size()));
  b = b + text + Bytes(64, 0);
  return b;
}

std::string Text(const Bytes& file, WPDataStruct* out = nullptr) {
  Fixture fx(file, "word");
  Record r(fx.Path());
  TessClearRefusal();
  if (zkwd::ReadHeader(r.get()) == 0) return testenv::RefusalText();
  zkwd::FirstPage(r.get());
  if (out != nullptr) *out = *r.get();
  return Drain(r.get(), zkwd::NextChar);
}

TEST(Word, StreamCases) {
  struct Case {
    const char* name;
    Bytes text;
    std::string shown;
  } cases[] = {
      {"paragraph mark before a line feed is one line end", B("one\r\ntwo"), "one\ntwo"},
      {"a lone carriage return ends a line", B("one\rtwo"), "one\ntwo"},
      {"line ends 11, 12, 14",
       B("a\x0b"
         "b\x0c"
         "c\x0e"
         "d"),
       "a\nb\nc\nd"},
      {"tab and high characters", B("a\tb\xE9\xFE"), "a\tb\xE9\xFE"},
      {"skipped control bytes",
       B("a\x01\x08\x1f"
         "b"),
       "ab"},
      {"table cells apart, 255 shown",
       B("a\x07"
         "b\x07\xff"),
       "a\tb\t\xFF"},
      {"field code hidden, result shown",
       B("p\x13PAGE\x14"
         "7\x15q"),
       "p7q"},
      {"field without result", B("p\x13 SYMBOL 183 \x15q"), "pq"},
      {"field code cut by the text's end", B("p\x13PAGE"), "p"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Dos(c.text)), c.shown) << c.name;
}

TEST(Word, Bounds) {
  WPDataStruct r{};
  // Word for DOS: the bytes 128 up to fcMac.
  Bytes text(1072, 'x');
  text[0] = 'A';
  text[871] = 'Z';  // file offset 999
  std::string shown = Text(Dos(text, 1000), &r);
  EXPECT_EQ(r.dwDocStart, 128u);
  EXPECT_EQ(r.dwDocEnd, 1000u);
  ASSERT_EQ(shown.size(), 872u);
  EXPECT_EQ(shown.front(), 'A');
  EXPECT_EQ(shown.back(), 'Z');
  // fcMac past the end of the file stops at the end; before the text's start, nothing shows.
  EXPECT_EQ(Text(Dos(B("abc"), 0x7FFFFFFF), &r), "abc");
  EXPECT_EQ(r.dwDocEnd, r.dwFileLen);
  EXPECT_EQ(Text(Dos(B("abc"), 5)), "");
  EXPECT_EQ(Text(Dos(B("abc"), 0xFFFFFFFFll)), "abc");
  // A file shorter than its header: nothing to show, nothing read.
  EXPECT_EQ(Text(Bytes{0x31, 0xBE, 0, 0}), "");
  // Word for Windows 2: the text from 384.
  EXPECT_EQ(Text(WinWord2(B("Hello\r\nWord")), &r), "Hello\nWord");
  EXPECT_EQ(r.dwDocStart, 384u);
}

TEST(Word, Word6Search) {
  WPDataStruct r{};
  // The block is found, its text shown without the last character (the closing mark).
  EXPECT_EQ(Text(Compound(1024, B("Hello world\r")), &r), "Hello world");
  EXPECT_EQ(r.dwDocStart, 1024u + 768);
  // A decoy signature followed by non-text bytes is passed over.
  EXPECT_EQ(Text(Compound(3000, B("Real text\r"), 512), &r), "Real text");
  EXPECT_EQ(r.dwDocStart, 3000u + 768);
  // The signature across the search's window boundary, and across the buffer's slide.
  for (size_t at : {8190u, 8191u, 8192u, 4095u}) {
    Bytes file = Compound(at, B("Across\r"));
    EXPECT_EQ(zkwd::FindWord6Block(file.data(), file.size()), static_cast<int64_t>(at)) << at;
    EXPECT_EQ(Text(file), "Across") << at;
  }
  // A compound file without an accepted block is refused; so is one whose text would lie past
  // its end.
  Bytes none(4096, 0);
  const BYTE cf[6] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1};
  std::copy(cf, cf + 6, none.begin());
  const std::string kNoBlock =
      "<refused NOT_FORMAT: not a Word document: the compound file holds no Word 6 text block>";
  EXPECT_EQ(Text(none), kNoBlock);
  Bytes cut = Compound(1024, B("x"));
  cut.resize(1030);
  EXPECT_EQ(Text(cut), kNoBlock);
  // A text length past the end of the file stops at the end.
  Bytes longer = Compound(512, B("short\r"));
  Put32(longer, 512 + 52, 0xFFFFFFF0u);
  EXPECT_EQ(Text(longer, &r), "short\n");
  EXPECT_EQ(r.dwDocEnd, r.dwFileLen);
}

// A Word 6 document whose stream "WordDocument" is scattered through the compound file (in the
// mini-stream when small, in a chain that runs backwards when not): the block is not followed
// by its text in the file, so the document is read through the stream.
TEST(Word, Word6TextInAScatteredStream) {
  auto document = [](const std::string& text) {
    std::string s(768, '\x01');
    s[0] = '\xDC';
    s[1] = '\xA5';
    s[2] = '\x65';
    for (int i = 0; i < 4; i++) s[52 + i] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    return s + text;
  };
  std::string words;
  for (int i = 0; words.size() < 9000; i++) words += "word" + std::to_string(i) + " ";
  for (const std::string& text : {std::string("Scattered but whole\r"), words + "\r"}) {
    tesstest::CompoundWriter w;
    w.Fragment();
    w.AddStream(
        "\x01"
        "CompObj",
        std::string(100, '\x02'));
    w.AddStream("WordDocument", document(text));
    w.AddStream("Data", std::string(6000, '\x03'));
    std::string file = w.Build();
    WPDataStruct r{};
    EXPECT_EQ(Text(Bytes(file.begin(), file.end()), &r), text.substr(0, text.size() - 1))
        << text.size();
    EXPECT_STREQ(r.DocStream, "WordDocument");
    EXPECT_EQ(r.dwDocStart, 768u);
    EXPECT_EQ(r.dwFileLen, 768u + text.size());
  }
  // A stream that does not start with the block, or whose text is not text, is refused.
  const std::string kNoBlock =
      "<refused NOT_FORMAT: not a Word document: the compound file holds no Word 6 text block>";
  for (const std::string& stream : {std::string(2000, 'x'), document(std::string(40, '\x02'))}) {
    tesstest::CompoundWriter w;
    w.AddStream("WordDocument", stream);
    std::string file = w.Build();
    EXPECT_EQ(Text(Bytes(file.begin(), file.end())), kNoBlock);
  }
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST(Word, WordWrapHidesFieldCode) {
  // "ab cd" then a field whose code holds spaces and full stops, its result "ef", then "gh":
  // the shown line is "ab cdefgh"; the h does not fit.
  Fixture fx(
      Dos(B("ab cd\x13 REF a.b c \x14"
            "ef\x15gh")));
  Record r(fx.Path());
  ASSERT_EQ(zkwd::ReadHeader(r.get()), 1);
  zkwd::FirstPage(r.get());
  for (int i = 0; i < 8; i++) {
    ASSERT_LT(zkwd::NextChar(r.get()), 256);
    r->uCurrOffset++;
  }
  ASSERT_EQ(zkwd::NextChar(r.get()), 'h');
  int16_t count = 9;
  zkwd::WordWrap(r.get(), &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Drain(r.get(), zkwd::NextChar), "cdefgh");
}

}  // namespace
