// The test host driving real viewer libraries: the queries answered, messages recorded, boxes
// caught, input delivered, copy and print through the platform.
#include <gtest/gtest.h>
#include <testhost/testhost.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using testhost::TestHost;

#include "support.h"
#include "support/works_db_writer.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using hosttest::WriteFile;

// A word-processing viewer window of 640 x 480 showing a text file written here; NULL when the
// window or the open failed.
HWND OpenText(TestHost& host, const std::string& name, const std::string& text) {
  host.Load("ZKWPPAR.DLL");
  HWND v = host.Create("ZOKWPRO", 640, 480);
  if (!v || host.Open(v, FT_TEXT, WriteFile(name, text)) == 0) return nullptr;
  return v;
}

TEST(TestHost, TextViewerAsksTheConfiguredQuestionsAndCopiesAll) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TestHost host;
  host.SetColours(RGB(10, 20, 30), RGB(250, 240, 230));
  ASSERT_NE(host.Load("ZKWPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKWPRO", 640, 480);
  ASSERT_NE(v, nullptr);
  // Creation asks the three options and the font.
  EXPECT_EQ(host.Count(HM_ALLOWHSCROLL), 1);
  EXPECT_EQ(host.Count(HM_ALLOWVSCROLL), 1);
  EXPECT_EQ(host.Count(HM_ALLOWSELECT), 1);
  EXPECT_GE(host.Count(HM_GETFONT), 1);

  std::string path = WriteFile("th-text.txt", "alpha beta\r\ngamma delta\r\n");
  EXPECT_NE(host.Open(v, FT_TEXT, path), 0);
  host.Pump();
  EXPECT_GE(host.Count(HM_GETTEXTCOLOR), 1) << "painting asks the text colour";
  host.ClearSent();
  host.SelectAll(v);
  auto sel = host.Sent(HM_SELCHANGED);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].wParam, 1u);
  host.Copy(v);
  EXPECT_NE(host.ClipboardText().find("gamma delta"), std::string::npos);
  EXPECT_TRUE(host.Boxes().empty());
}

TEST(TestHost, MissingFileShowsTheViewersBoxOnce) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TestHost host;
  host.Load("ZKWPPAR.DLL");
  HWND v = host.Create("ZOKWPRO", 400, 300);
  std::string missing = testing::TempDir() + "th-no-such-file.txt";
  // The plain-text filter opens the file in its first read, after the open has answered;
  // what tells the host is the box.
  host.Open(v, FT_TEXT, missing);
  host.Pump();
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].text, "Unable to open " + missing + ".");
  EXPECT_EQ(host.Boxes()[0].caption, "Error");
  EXPECT_EQ(host.Boxes()[0].owner, v);
}

TEST(TestHost, HexViewerFindsAndGoesToThroughKeys) {
  REQUIRE_LIBRARY("ZKH.DLL");
  TestHost host;
  ASSERT_NE(host.Load("ZKH.DLL"), nullptr);
  HWND v = host.Create("ZOKHEX", 800, 400);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(host.Count(HM_ALLOWSELECT), 0) << "the hex viewer does not ask 1058";
  std::string bytes(5000, 'x');
  bytes.replace(4000, 4, "\xDE\xAD\xBE\xEF");
  std::string path = WriteFile("th-hex.bin", bytes);
  host.Open(v, FT_HEX, path);
  host.Pump();
  EXPECT_EQ(host.Send(v, HM_FILELENGTH), 5000);
  EXPECT_EQ(host.Find(v, "DEADBEEF"), FIND_FOUND);
  // One byte past the end is refused with the offset box.
  host.GoTo(v, 5001);
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].text, TXT_OFFSETRANGE);
  host.Key(v, VK_NEXT);  // keys reach the viewer without a box
  EXPECT_EQ(host.Boxes().size(), 1u);
}

TEST(TestHost, PrintWritesAPdf) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TestHost host;
  HWND v = OpenText(host, "th-print.txt", "printed line one\r\nprinted line two\r\n");
  ASSERT_NE(v, nullptr);
  std::string pdf = testing::TempDir() + "th-print.pdf";
  std::remove(pdf.c_str());
  int job = host.Print(v, pdf);
  ASSERT_NE(job, 0);
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  EXPECT_TRUE(info.dcDeleted);
  std::ifstream in(pdf, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}

TEST(TestHost, DragSelectsWithTheScriptedPointer) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TestHost host;
  HWND v = OpenText(host, "th-drag.txt", "first line here\r\nsecond line here\r\nthird\r\n");
  ASSERT_NE(v, nullptr);
  host.Pump();
  host.ClearSent();
  host.Drag(v, 2, 5, 200, 30);
  auto sel = host.Sent(HM_SELCHANGED);
  ASSERT_FALSE(sel.empty());
  EXPECT_EQ(sel.back().wParam, 1u);
  host.Copy(v);
  // The drag ran over the first line into the second.
  std::string text = host.ClipboardText();
  EXPECT_NE(text.find("line here\r\nsecond"), std::string::npos) << text;
}

TEST(TestHost, DraggingOverTheFoundWordSelectsIt) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TestHost host;
  HWND v = OpenText(host, "th-found.txt", "hello brave new world\r\nsecond\r\n");
  ASSERT_NE(v, nullptr);
  host.Pump();
  ASSERT_EQ(host.Find(v, "brave"), FIND_FOUND);
  host.Pump();
  RECT r{};
  ASSERT_TRUE(host.FoundRect(v, &r)) << "the found word is drawn in swapped colours";
  int y = (r.top + r.bottom) / 2;
  host.Drag(v, r.left, y, r.right, y);
  host.Copy(v);
  EXPECT_EQ(host.ClipboardText(), "brave");
}

TEST(TestHost, NoSelectAnswerTurnsTheMouseOff) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TestHost host;
  host.SetOptions(true, true, false);
  HWND v = OpenText(host, "th-nosel.txt", "first line here\r\nsecond line here\r\n");
  ASSERT_NE(v, nullptr);
  host.Pump();
  host.ClearSent();
  host.Drag(v, 2, 5, 200, 30);
  EXPECT_EQ(host.Count(HM_SELCHANGED), 0);
}

// A viewer class of the test's own that refuses each open in one of the ways a viewer can.
enum RefusalWay : WPARAM { kSaysWhy, kShowsABox, kSaysNothing, kSaysWhyAndOpens };
LRESULT RefusingViewer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != HM_OPEN) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (LOBYTE(wParam)) {
    case kSaysWhy: TessSetRefusal(TESS_REFUSE_DAMAGED, "the directory is cut short"); return 0;
    case kShowsABox: MessageBox(hwnd, "Unable to open x.zip.", "Error", MB_ICONSTOP); return 0;
    case kSaysWhyAndOpens: TessSetRefusal(TESS_REFUSE_DAMAGED, "a stale reason"); return 1;
    default: return 0;
  }
}

TEST(TestHost, TheRefusalReasonIsTheViewersWordsTheBoxOrAPlainSentence) {
  TestHost host;
  WNDCLASS wc{};
  wc.lpfnWndProc = RefusingViewer;
  wc.lpszClassName = "TESTREFUSING";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND v = host.Create("TESTREFUSING", 100, 100);
  ASSERT_NE(v, nullptr);
  // Every open starts without a reason: the one before leaves nothing behind.
  struct Case {
    RefusalWay way;
    std::string reason;
  } cases[] = {{kSaysWhyAndOpens, ""},
               {kSaysWhy, "the directory is cut short"},
               {kShowsABox, "Unable to open x.zip."},
               {kSaysNothing, "the viewer could not show this file"}};
  for (const Case& c : cases) {
    LRESULT answer = host.Open(v, c.way, "/tmp/x.zip");
    if (c.reason.empty()) {
      EXPECT_EQ(answer, 1);
      continue;
    }
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(host.RefusalReason(), c.reason) << static_cast<int>(c.way);
  }
  // The archive viewer's codes: only ARC_SHOWN is shown; every other viewer, any nonzero answer.
  EXPECT_TRUE(hostcore::OpenShown(ViewerClass[FT_ZIP], ARC_SHOWN));
  EXPECT_FALSE(hostcore::OpenShown(ViewerClass[FT_ZIP], ARC_CANTOPEN));
  EXPECT_TRUE(hostcore::OpenShown(ViewerClass[FT_WORD], 3));
  EXPECT_FALSE(hostcore::OpenShown(ViewerClass[FT_WORD], 0));
  host.Destroy(v);
}

}  // namespace

namespace {

ViewPosition AskPosition(TestHost& host, HWND v, LRESULT* answer) {
  ViewPosition p{};
  p.kind = -1;
  *answer = host.Send(v, HM_GETPOSITION, 0, reinterpret_cast<LPARAM>(&p));
  return p;
}

// Where each viewer stands (HM_GETPOSITION), after the open and after a move: the text viewer
// its top line, the sheet viewer its cell cursor, the database viewer its first record shown,
// the hex viewer its top line's offset and the dump's size, the graphics viewer the page of a
// picture of several. A viewer with nothing open, and one that does not tell, answer 0.
TEST(TestHost, EveryViewerTellsWhereItStands) {
  TESS_REQUIRE_CORPUS(corpus);
  std::string lines;
  for (int i = 1; i <= 400; ++i) lines += "line " + std::to_string(i) + "\r\n";
  const fs::path tiff = fs::temp_directory_path() / ("th-pos-" + std::to_string(getpid()) + ".TIF");
  fs::remove(tiff);
  fs::create_symlink(corpus + "/tiff/g4-multi.tiff", tiff);
  struct Case {
    const char* library;
    const char* className;
    int type;
    std::string path;
    std::function<void(TestHost&, HWND)> move;
    int kind;
    uint64_t at, row, count;     // after the open
    uint64_t movedAt, movedRow;  // after the move
  };
  const Case cases[] = {
      {"ZKWPPAR.DLL", "ZOKWPRO", FT_TEXT, WriteFile("th-pos.txt", lines),
       [](TestHost& h, HWND v) { h.GoTo(v, 120); }, POS_LINE, 1, 0, 0, 120, 0},
      {"ZKSPPAR.DLL", "ZOKSPRED", FT_EXCEL5, corpus + "/excel5/text_and_numbers.xls",
       [](TestHost& h, HWND v) {
         h.Key(v, VK_RIGHT);
         h.Key(v, VK_DOWN);
         h.Key(v, VK_DOWN);
       },
       POS_CELL, 0, 0, 0, 1, 2},
      {"ZKH.DLL", "ZOKHEX", FT_HEX, WriteFile("th-pos.bin", std::string(5000, 'x')),
       [](TestHost& h, HWND v) { h.GoTo(v, 4096); }, POS_OFFSET, 0, 0, 5000, 4096, 0},
      {"ZKBMP.DLL", "ZOKGRAPH", FT_PICTURE, tiff.string(),
       [](TestHost& h, HWND v) { h.Send(v, HM_SHOWPAGE, 1); }, POS_PAGE, 1, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    if (!TestHost::Available(c.library)) {
      if (std::getenv("CI")) ADD_FAILURE() << c.library << " is not in the build";
      continue;
    }
    TestHost host;
    ASSERT_NE(host.Load(c.library), nullptr);
    HWND v = host.Create(c.className, 640, 400);
    ASSERT_NE(v, nullptr);
    LRESULT answer = -1;
    ViewPosition p = AskPosition(host, v, &answer);
    EXPECT_EQ(answer, 0) << "nothing is open yet";
    EXPECT_EQ(p.kind, -1) << "nothing is filled in";
    ASSERT_NE(host.Open(v, c.type, c.path), 0);
    host.Pump();
    p = AskPosition(host, v, &answer);
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.at, c.at);
    EXPECT_EQ(p.row, c.row);
    if (c.count) {
      EXPECT_EQ(p.count, c.count);
    }
    c.move(host, v);
    host.Pump();
    p = AskPosition(host, v, &answer);
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(p.at, c.movedAt);
    EXPECT_EQ(p.row, c.movedRow);
    if (c.kind == POS_OFFSET) {
      // Every line of the dump: 313 lines of 16 bytes, 99 characters wide.
      EXPECT_GT(p.wholeWidth, 99 * 4);
      ASSERT_GT(p.wholeHeight, 0);
      EXPECT_EQ(p.wholeHeight % 313, 0) << p.wholeHeight;
    } else {
      EXPECT_EQ(p.wholeWidth, 0);
      EXPECT_EQ(p.wholeHeight, 0);
    }
    if (c.kind == POS_PAGE) {
      EXPECT_GT(p.count, 1u);
    }
  }
  fs::remove(tiff);
  // The archive viewer does not tell.
  if (TestHost::Available("ZKCOMP.DLL")) {
    TestHost host;
    host.Load("ZKCOMP.DLL");
    HWND v = host.Create("ZOKCOMP", 640, 400);
    ASSERT_NE(host.Open(v, FT_ZIP, corpus + "/zip/FreeBSD.zip"), 0);
    LRESULT answer = -1;
    AskPosition(host, v, &answer);
    EXPECT_EQ(answer, 0);
  }
}

// The words a host's status bar shows for a position.
TEST(TestHost, PositionsInWords) {
  const struct {
    ViewPosition p;
    const char* words;
  } cases[] = {
      {{POS_LINE, 120, 0, 0, 0, 0}, "line 120"},
      {{POS_CELL, 0, 0, 0, 0, 0}, "cell A1"},
      {{POS_CELL, 1, 2, 0, 0, 0}, "cell B3"},
      {{POS_CELL, 25, 9, 0, 0, 0}, "cell Z10"},
      {{POS_CELL, 26, 0, 0, 0, 0}, "cell AA1"},
      {{POS_CELL, 255, 8191, 0, 0, 0}, "cell IV8192"},
      {{POS_CELL, 702, 0, 0, 0, 0}, "cell AAA1"},
      {{POS_RECORD, 31, 0, 60, 0, 0}, "record 31 of 60"},
      {{POS_OFFSET, 4096, 0, 5000, 0, 0}, "offset 4096 (0x1000)"},
      {{POS_OFFSET, 0xFFFFFFF0ull, 0, 0, 0, 0}, "offset 4294967280 (0xFFFFFFF0)"},
      {{POS_PAGE, 2, 0, 3, 0, 0}, "page 2 of 3"},
      {{POS_PAGE, 1, 0, 1, 0, 0}, ""},
      {{POS_NONE, 5, 0, 0, 0, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hostcore::PositionWords(c.p), c.words) << c.words;
}

// The database viewer: the first record shown and how many there are, after a go to.
TEST(TestHost, TheDatabaseViewerTellsItsRecord) {
  REQUIRE_LIBRARY("ZKDBPAR.DLL");
  REQUIRE_LIBRARY("ZKWDB.DLL");
  tesstest::WorksDbWriter w;
  w.Header(1, 60).FieldName("N");
  for (uint16_t i = 0; i < 60; i++) w.Text(0, i, "n" + std::to_string(i));
  w.End();
  const std::string path = testing::TempDir() + "th-pos.wdb";
  w.Save(path);
  TestHost host;
  ASSERT_NE(host.Load("ZKDBPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKDBASE", 640, 200);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(host.Open(v, FT_WORKSDB, path), 1);
  host.Pump();
  LRESULT answer = 0;
  ViewPosition p = AskPosition(host, v, &answer);
  ASSERT_EQ(answer, 1);
  EXPECT_EQ(p.kind, POS_RECORD);
  EXPECT_EQ(p.at, 1u);
  EXPECT_EQ(p.count, 60u);
  host.GoTo(v, 30);
  host.Pump();
  p = AskPosition(host, v, &answer);
  ASSERT_EQ(answer, 1);
  EXPECT_GT(p.at, 1u) << "the go to moved the view";
  EXPECT_LE(p.at, 31u);
}

}  // namespace
