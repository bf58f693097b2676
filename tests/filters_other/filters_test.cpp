// The Ami Pro, Works, Q&A Write and Q&A Write for Windows filters, driven through their entry
// points on a record of their own, as the viewer drives them.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>
#include <wpview/wpdata.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "refusal.h"
#include "support/compound_writer.h"
#include "testenv.h"
#include "zkam.h"
#include "zkqaw.h"
#include "zkqw.h"
#include "zkwps.h"

// The cores are linked into this test without a library of their own: the frame's LIBMAIN is
// never called, and the reports read their texts from a loaded filter's table (below).
int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {

using Bytes = std::string;

// The calls have a fixed order: readHeader first, where 0 means refused and ends the matter, then
// firstPage, then nextChar until it answers WP_ENDOFTEXT. All state lives in the record passed in,
// so one table serves any number of documents.
struct Filter {
  const char* name;
  int16_t (*readHeader)(WPDataStruct*);
  void (*firstPage)(WPDataStruct*);
  int16_t (*nextChar)(WPDataStruct*);
};
const Filter kAmiPro{"amipro", zkam::ReadHeader, zkam::FirstPage, zkam::NextChar};
const Filter kWorks{"works", zkwps::ReadHeader, zkwps::FirstPage, zkwps::NextChar};
const Filter kQaWrite{"qawrite", zkqw::ReadHeader, zkqw::FirstPage, zkqw::NextChar};
const Filter kQaWin{"qawin", zkqaw::ReadHeader, zkqaw::FirstPage, zkqaw::NextChar};

// A record with its own buffer, opened on `path` as the viewer's open does.
struct Doc {
  std::unique_ptr<WPDataStruct> r = std::make_unique<WPDataStruct>();
  std::vector<BYTE> buf = std::vector<BYTE>(kDZBufSize, 0xEE);  // stale bytes show up
  explicit Doc(const std::string& path) {
    std::memset(r.get(), 0, sizeof *r);
    // The filters read through two halves of one buffer: DZBuf and DZBufa both point to its start,
    // DZBufb to its second half. The pointers stay good only as long as buf is neither resized nor
    // freed.
    r->DZBuf = r->DZBufa = buf.data();
    r->DZBufb = buf.data() + kDZHalf;
    std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", path.c_str());
  }
};

// The character stream as text: 767 as "\n", up to 511; bounded so a loop shows as a failure.
std::string Drain(const Filter& f, WPDataStruct* r) {
  // nextChar leaves uCurrOffset on the character it has answered, and the caller steps past it, as
  // the loop does here. At the end nothing is added, so the offset stays on the end.
  std::string out;
  // The bound is 4,194,304 characters, far more than these documents hold.
  for (int guard = 0; guard < 1 << 22; guard++) {
    int16_t c = f.nextChar(r);
    if (c == WP_ENDOFTEXT) return out;
    // Only the low byte is kept: 233 becomes the single byte E9.
    out += c == WP_LINEEND ? '\n' : static_cast<char>(c & 0xFF);
    r->uCurrOffset++;
  }
  ADD_FAILURE() << "the stream never ended";
  return out;
}

class Filters : public ::testing::Test {
 protected:
  // The process number keeps test runs side by side from sharing a file, and the count of files
  // written so far gives each file of one test its own name. TearDown removes them all.
  std::string Write(const Bytes& bytes) {
    std::string path = std::string(::testing::TempDir()) + "/flt_" + std::to_string(getpid()) +
                       "_" + std::to_string(files_.size()) + ".bin";
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& p : files_) std::remove(p.c_str());
  }
  // Opens `bytes` with `f`; answers the text, or the refusal with its reason.
  std::string Text(const Filter& f, const Bytes& bytes) {
    Doc d(Write(bytes));
    // Cleared first, so that a refusal without a reason cannot show the reason of an earlier one.
    TessClearRefusal();
    if (f.readHeader(d.r.get()) == 0) return testenv::RefusalText();
    f.firstPage(d.r.get());
    return Drain(f, d.r.get());
  }
  std::vector<std::string> files_;
};

// Low byte first: 512 becomes 00 02. The value must fit 16 bits, as anything above is lost. The
// braces make a string of these two characters; with parentheses the first would be taken as a
// repeat count.
Bytes Le16(unsigned v) {
  return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// The low half goes first and each half is low byte first, so 268 becomes 0C 01 00 00.
Bytes Le32(unsigned v) {
  return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// ---- Q&A Write for Windows ---------------------------------------------------------------

Bytes QaWin(const Bytes& text, unsigned offset, unsigned length, unsigned fileLen = 0) {
  // The offset of the text lands at byte 27 and its length at byte 31, which makes the header 33
  // bytes. An offset below 33 would make the resize that follows cut into the header; the smallest
  // used here is 40.
  Bytes b = Bytes("TBWP", 4) + '\0' + Bytes(22, 'h') + Le16(offset) + "hh" + Le16(length);
  b.resize(offset, 'p');
  b += text;
  // Only lengthens the file. The 'q' bytes after the text show up in the result if the filter
  // reads past the stated length.
  if (fileLen > b.size()) b.resize(fileLen, 'q');
  return b;
}

TEST_F(Filters, QaWriteWindows) {
  // In the first case the text is 10 bytes long, the CR, the LF and the high byte included: the
  // length in the header counts the stored bytes, not the characters shown. The fifth-byte case
  // swaps the zero after "TBWP" for a 1 and keeps the rest.
  struct Case {
    const char* what;
    Bytes file;
    std::string text;
  } cases[] = {
      {"1 ends a line; CR, LF and high bytes show nothing",
       QaWin("A\x01"
             "B\r\ncaf\xE9!",
             512, 10, 700),
       "A\nBcaf!"},
      {"the text is exactly offset .. offset + length", QaWin("0123456789", 64, 4, 200), "0123"},
      {"a length of 0 is an empty document", QaWin("abc", 64, 0), ""},
      {"a length past the end of the file shows what the file holds", QaWin("abc", 64, 1000),
       "abc"},
      {"TBWP with another fifth byte is no document", "TBWP\x01" + QaWin("x", 64, 1).substr(5),
       "<refused NOT_FORMAT: not a Q&A Write for Windows document: no \"TBWP\" signature>"},
      {"a file shorter than the header is no document", Bytes("TBWP", 4) + '\0',
       "<refused DAMAGED: the document's header is cut short>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(kQaWin, c.file), c.text) << c.what;
}

// ---- Q&A Write ---------------------------------------------------------------------------

const Bytes kQwMarker("\x02\x00\xF0\x0F\x00\x00", 6);

// The text starts 8 bytes after the start of the marker: 6 for the marker and 2 that are skipped.
// The filter leaves the last 1000 bytes of a file out of the text, and the default trailer fills
// exactly those.
Bytes Qw(size_t markerAt, const Bytes& text, size_t trailer = 1000) {
  return Bytes(markerAt, 'z') + kQwMarker + "\x01\x02" + text + Bytes(trailer, 'T');
}

TEST_F(Filters, QaWrite) {
  // The marker inside the last 1000 bytes: the file has 10 + 8 + 3 + 990 = 1011 bytes, so the text
  // would end at offset 11, before its start at 18, and nothing is shown. The file of 13 bytes is
  // shorter than the trailer itself, so nothing is taken off and "short" is shown whole.
  struct Case {
    const char* what;
    Bytes file;
    std::string text;
  } cases[] = {
      {"CR ends a line, LF alone joins", Qw(100, "Hello\r\nWor\nld\x80!"), "Hello\nWorld!"},
      {"238 with a high byte ends the text; with a low byte only the other shows",
       Qw(0,
          "ab\xEE"
          "Acd\xEE\xC8"
          "never"),
       "abAcd"},
      {"the marker found across the buffer's halves and its end", Qw(8190, "far"), "far"},
      {"no marker, no document", Bytes(3000, 'x'),
       "<refused NOT_FORMAT: not a Q&A Write document: the marker that starts the text is "
       "missing>"},
      {"a marker inside the last 1000 bytes gives an empty document",
       Qw(10, "abc", 0) + Bytes(990, 'T'), ""},
      {"a file shorter than the trailer shows its text to the end", Qw(0, "short", 0), "short"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(kQaWrite, c.file), c.text) << c.what;

  // A 5000-byte file shows at most its bytes up to offset 3999.
  Bytes file = Qw(0, Bytes(4992, 'a'), 0);
  ASSERT_EQ(file.size(), 5000u);
  EXPECT_EQ(Text(kQaWrite, file), std::string(3992, 'a'));
  Doc d(Write(Qw(100, "x")));
  ASSERT_EQ(kQaWrite.readHeader(d.r.get()), 1);
  // 100 filler bytes, then the 8 up to the text.
  EXPECT_EQ(d.r->dwDocStart, 108u);
}

// ---- Ami Pro -------------------------------------------------------------------------------

Bytes Ami(const Bytes& text) {
  // The CR LF after the marker takes the place of the two bytes that the filter skips there. The
  // one at the end is part of the text, which is why the cases below expect a line end after their
  // own text.
  return "[ver]\r\n\t4\r\n[sty]\r\n\r\n[edoc]\r\n" + text + "\r\n";
}

TEST_F(Filters, AmiPro) {
  // The escape <\i> stands for the code of its letter plus 128: 'i' is 0x69, and 0xE9 comes out. A
  // style name needs an @ on both sides; with a single @, only that sign is dropped.
  struct Case {
    const char* what;
    Bytes body;
    std::string text;
  } cases[] = {
      {"tags hide, spaces beside them stay", "a <+!>word<-!> b", "a word b"},
      {"an escape is one character, then the next", "caf<\\i>s", "caf\xE9s"},
      {"doubled brackets", "1 << 2 >> 0", "1 < 2 > 0"},
      {"a style name shows nothing", "@Body Text@Para", "Para"},
      {"a lone @ disappears", "x@y\r\nz", "xy\nz"},
      {"NUL is a space, CR nothing, LF a line end", Bytes("a\0b\rc\nd", 7), "a bc\nd"},
      {"a stray > is dropped, what follows stays", "a>b", "ab"},
      {"control bytes and 255 are skipped",
       "a\x01\x1F\xFF"
       "b",
       "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(kAmiPro, Ami(c.body)), c.text + "\n") << c.what;

  // The version section alone does not make a document: once it is there, the marker must be there
  // too.
  EXPECT_EQ(Text(kAmiPro, "[ver]\r\n\t4\r\nno section marker at all"),
            "<refused NOT_FORMAT: not an Ami Pro document: the \"[edoc]\" marker that starts the "
            "text is missing>");
  // A tag whose '>' is missing runs to the end of the file.
  EXPECT_EQ(Text(kAmiPro, Ami("text <never closed")), "text ");
  // The two bytes after the marker are never text.
  EXPECT_EQ(Text(kAmiPro, "[ver][edoc]XYtext"), "text");
  // Without the version section the whole file is text.
  EXPECT_EQ(Text(kAmiPro, "plain <b>words<\\i>"), "plain words\xE9");
  // A tag running across the buffer's end slides the buffer and ends after the '>'.
  Bytes longTag = Ami("start<" + Bytes(9000, 'x') + ">end");
  EXPECT_EQ(Text(kAmiPro, longTag), "startend\n");
}

TEST_F(Filters, AmiProCorpusDocument) {
  Doc d(testenv::Corpus() + "/amipro/testAmiPro12.sam");
  ASSERT_EQ(kAmiPro.readHeader(d.r.get()), 1);
  kAmiPro.firstPage(d.r.get());
  std::string text = Drain(kAmiPro, d.r.get());
  EXPECT_EQ(text.find('<'), std::string::npos) << "a tag leaked into the text";
  // An empty text holds no '<' either; this keeps the check above from passing on nothing.
  EXPECT_GT(text.size(), 100u);
}

// ---- Works -------------------------------------------------------------------------------

Bytes WorksSingle(const Bytes& text, long endOverride = -1) {
  // A header of 256 zero bytes with the marks the filter looks for. The end offset at byte 38
  // counts from the start of the file, header included: a text of "abc" ends at 259. The junk
  // after the text shows up if the filter reads beyond that end.
  Bytes b(256, '\0');
  b[0] = 1;
  b[1] = static_cast<char>(0xFE);
  b[17] = 0x1B;
  unsigned end = endOverride >= 0 ? static_cast<unsigned>(endOverride) : 256 + text.size();
  b.replace(38, 4, Le32(end));
  return b + text + "trailing junk";
}

TEST_F(Filters, WorksSingleStream) {
  // An end offset of 256 or less leaves no text, as the text starts at 256. One beyond the file is
  // cut to the file's size, so the trailing junk is shown as text. The header cut at 30 bytes does
  // not even reach the end offset at 38.
  struct Case {
    const char* what;
    Bytes file;
    std::string text;
  } cases[] = {
      {"CR LF ends a line, CR alone joins", WorksSingle("one\r\ntw\ro"), "one\ntwo"},
      {"high bytes are skipped", WorksSingle("na\xEFve"), "nave"},
      {"238 with a high byte ends the text",
       WorksSingle("ab\xEE\x82"
                   "cd"),
       "ab"},
      {"238 with a low byte: only the other shows",
       WorksSingle("\xEE"
                   "A!"),
       "A!"},
      {"an end offset of 256 is an empty document", WorksSingle("hidden", 256), ""},
      {"an end offset beyond the file stops at the file's end", WorksSingle("abc", 1 << 30),
       "abctrailing junk"},
      {"an end offset before the start is empty", WorksSingle("abc", 10), ""},
      {"other headers are refused", Bytes(300, 'x'),
       "<refused NOT_FORMAT: not a Works document: no text found in it>"},
      {"a header cut short is refused", WorksSingle("").substr(0, 30),
       "<refused NOT_FORMAT: not a Works document: no text found in it>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(kWorks, c.file), c.text) << c.what;
}

TEST_F(Filters, WorksCompoundTextRecord) {
  Bytes sig("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Bytes decoy = Bytes("\xD0\x02", 2) + "xxxxxxxxxx";  // no 60 00 at +6: passed over
  // The end offset at +8 is counted as in a single-stream file, from a start of 256: 268 means 12
  // bytes of text, exactly "Hello", CR LF and "World". What follows them must not be shown.
  Bytes record = Bytes("\xD0\x02", 2) + "abcd" + Bytes("\x60\x00", 2) + Le32(256 + 12);
  Bytes file = sig + Bytes(500, 'p') + decoy + record;
  // The text lies 112 bytes after the start of the record. Here the record starts at 8 + 500 + 12
  // = 520, so the text is at 632.
  size_t textAt = file.size() - record.size() + 112;
  file.resize(textAt, '.');
  file += "Hello\r\nWorld and more";
  EXPECT_EQ(Text(kWorks, file), "Hello\nWorld");
}

// A compound file without the text record whose stream "MN0" holds a single-stream document:
// its whole text is shown, however its sectors are scattered through the file.
TEST_F(Filters, WorksTextInAScatteredMN0Stream) {
  // Builds the stream's content: the header with its end offset, the text, and 30 zero bytes
  // beyond the end that must not be shown. The second byte can be changed to make a stream that is
  // found but is not a document.
  auto document = [](const std::string& text, char second = '\xFE') {
    std::string s(256, '\0');
    s[0] = 1;
    s[1] = second;
    uint32_t end = static_cast<uint32_t>(256 + text.size());
    for (int i = 0; i < 4; i++) s[38 + i] = static_cast<char>((end >> (8 * i)) & 0xFF);
    return s + text + std::string(30, '\0');
  };
  std::string long_text;
  // More than 7000 bytes, past the 4096 below which a compound file keeps a stream in its small
  // sectors; the short case stays below that, so both ways of storing are read.
  for (int i = 0; long_text.size() < 7000; i++) long_text += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string stream;
    std::string shown;
  } cases[] = {
      {"small stream", document("Short\nnote"), "Short\nnote"},
      {"stream of many sectors", document(long_text), long_text},
      {"not a single-stream document", document("hidden", 0x00),
       "<refused NOT_FORMAT: not a Works document: no text found in it>"},
  };
  for (const Case& c : cases) {
    tesstest::CompoundWriter w;
    w.Fragment();
    w.AddStream("MN0", c.stream);
    w.AddStream("Other", std::string(5000, '\x01'));
    std::string file = w.Build();
    EXPECT_EQ(Text(kWorks, file), c.shown) << c.what;
  }
  // No file may stay open after these documents, the refused one included.
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST_F(Filters, WorksCorpusCompoundFilesShowTheirStream) {
  struct Case {
    const char* file;
    const char* words;  // words the document's text holds
  } cases[] = {
      {"testWORKSWordProcessor3.0.wps",
       "This is an example document made with Microsoft Works Word Processor 7.0"},
      {"testWORKSWordProcessor4.0.wps",
       "This is an example document made with Microsoft Works Word Processor 7.0"},
      {"ShortLastBlock.wps", "List Management"},
  };
  for (const Case& c : cases) {
    Doc d(testenv::Corpus() + "/workswp/" + c.file);
    ASSERT_EQ(kWorks.readHeader(d.r.get()), 1) << c.file;
    kWorks.firstPage(d.r.get());
    // The whole stream is read to its end, so a broken chain of sectors would show as missing
    // words or as a stream that never ends.
    std::string text = Drain(kWorks, d.r.get());
    EXPECT_NE(text.find(c.words), std::string::npos) << c.file << ":\n" << text.substr(0, 400);
  }
}

// ---- all four ------------------------------------------------------------------------------

int CountBoxes(void* ctx, HWND, LPCSTR text, LPCSTR caption, UINT) {
  auto* seen = static_cast<std::vector<std::string>*>(ctx);
  seen->push_back(std::string(caption) + ": " + text);
  return IDOK;
}

TEST_F(Filters, MissingFileIsRefusedWithOneMessage) {
  HINSTANCE filter = LoadLibrary(TESS_LIBDIR "/ZKQAW.DLL");
  // LoadLibrary reports an error as a value below 32, not only as null.
  ASSERT_GE(reinterpret_cast<uintptr_t>(filter), 32u);
  // The message texts are read from this library's table, so it must be set before the first
  // refusal and stay loaded until the last.
  hInst = filter;
  for (const Filter* f : {&kAmiPro, &kWorks, &kQaWrite, &kQaWin}) {
    std::vector<std::string> boxes;
    TessSetMessageBoxHook(CountBoxes, &boxes);
    Doc d("/nonexistent/dir/LETTER.DOC");
    TessClearRefusal();
    EXPECT_EQ(f->readHeader(d.r.get()), 0) << f->name;
    EXPECT_EQ(testenv::RefusalText(), "<refused CANT_OPEN: the document cannot be opened>")
        << f->name;
    // Taken off before the ASSERT, which can leave the test while the hook would still point to
    // the local list.
    TessSetMessageBoxHook(nullptr, nullptr);
    ASSERT_EQ(boxes.size(), 1u) << f->name;
    EXPECT_EQ(boxes[0], "Error: Unable to open /nonexistent/dir/LETTER.DOC.") << f->name;
  }
  // Cleared before the library is freed, so that no later report looks in a table that is gone.
  hInst = nullptr;
  FreeLibrary(filter);
}

TEST_F(Filters, TheEndKeepsAnsweringEndWithoutMoving) {
  for (const Filter* f : {&kAmiPro, &kWorks, &kQaWrite, &kQaWin}) {
    // The smallest document of each kind, with one character of text.
    Bytes file = f == &kAmiPro    ? Ami("x")
                 : f == &kWorks   ? WorksSingle("x")
                 : f == &kQaWrite ? Qw(0, "x")
                                  : QaWin("x", 40, 1);
    Doc d(Write(file));
    ASSERT_EQ(f->readHeader(d.r.get()), 1) << f->name;
    f->firstPage(d.r.get());
    Drain(*f, d.r.get());
    WORD at = d.r->uCurrOffset;
    // The viewer may ask again after the end. Each further call must give the same answer and
    // leave the offset alone, or the position would drift past the text.
    for (int i = 0; i < 3; i++) EXPECT_EQ(f->nextChar(d.r.get()), WP_ENDOFTEXT) << f->name;
    EXPECT_EQ(d.r->uCurrOffset, at) << f->name;
  }
}

}  // namespace

namespace {

TEST(FilterMeasure, ZeroWidthBytesAndTabsAddNothing) {
  // Each function keeps a running width between calls: LL_RESET sets it to 0, and LL_ADD adds one
  // character and answers the total. The order of the calls below therefore matters, and a byte
  // without width shows as an unchanged total.
  struct Case {
    const char* name;
    int16_t (*lineLength)(HDC, int16_t, int16_t);
    std::vector<int16_t> zeroWidth;
  } cases[] = {
      {"amipro", zkam::LineLength, {13, 10}},
      {"works", zkwps::LineLength, {13}},
      {"qawrite", zkqw::LineLength, {13}},
      {"qawin", zkqaw::LineLength, {1, 255}},
  };
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(c.lineLength(dc, 'W', LL_RESET), 0) << c.name;
    int16_t w = c.lineLength(dc, 'W', LL_ADD);
    EXPECT_GT(w, 0) << c.name;
    for (int16_t z : c.zeroWidth) EXPECT_EQ(c.lineLength(dc, z, LL_ADD), w) << c.name << " " << z;
    EXPECT_EQ(c.lineLength(dc, '\t', LL_ADD), w) << c.name << ": every tab stop is 0";
    // A second 'W' still widens the line, so the unchanged totals above were not a counter that
    // had stopped.
    EXPECT_GT(c.lineLength(dc, 'W', LL_ADD), w) << c.name;
  }
  // Works measures a line feed: only the carriage return is zero-width there.
  zkwps::LineLength(dc, 0, LL_RESET);
  EXPECT_GT(zkwps::LineLength(dc, 10, LL_ADD), 0);
  ReleaseDC(nullptr, dc);
}

}  // namespace
