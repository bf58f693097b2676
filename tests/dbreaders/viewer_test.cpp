// The Works database readers in the database viewer ZOKDBASE, as a host opens, pages and copies
// them: the corpus files, refusals that show the family's one message and answer 0, and the
// made 40,000- and 65,535-record databases.
#include <dbview/dbdata.h>
#include <gtest/gtest.h>
#include <temp_dir.h>
#include <tess/hooks.h>
#include <testhost/testhost.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "support/testenv.h"
#include "support/works_db_writer.h"

using tesstest::WorksDbWriter;
using tesstest::WorksMn0Writer;
using testhost::TestHost;

namespace {

// Gives each test a host of its own with one viewer window, and lets it open files there as often
// as it likes. Open answers what the viewer answered, while the boxes, the refusal and the record
// from R() tell the rest. What is on screen is judged by the text runs of a forced repaint.
class WorksInViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestHost::Available("ZKDBPAR.DLL")) GTEST_FAIL() << "ZKDBPAR is not in the build";
    host_ = std::make_unique<TestHost>();
    ASSERT_NE(host_->Load("ZKDBPAR.DLL"), nullptr);
    v_ = host_->Create("ZOKDBASE", 640, 400);
    ASSERT_NE(v_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after SetUp has failed, so the window may still be null here; it goes
    // before the host that made it.
    if (v_) DestroyWindow(v_);
    host_.reset();
  }
  DBDataStruct* R() { return dbdata::RecordOf(v_); }
  LRESULT Open(int type, const std::string& path) {
    // Boxes and refusal are cleared first, so what a test reads afterwards belongs to this open
    // alone.
    host_->ClearBoxes();
    TessClearRefusal();
    LRESULT answer = host_->Open(v_, type, path);
    host_->Pump();
    return answer;
  }
  template <class Writer>
  LRESULT Open(int type, const Writer& w) {
    // Every made database takes this one name, so a later call overwrites the file an earlier one
    // opened.
    std::string path = dir_.File("made.wdb");
    w.Save(path);
    return Open(type, path);
  }
  std::vector<std::string> Painted() {
    // Old runs are dropped before the whole window is invalidated, so the answer holds one full
    // repaint and no text from an earlier page.
    host_->ClearRuns(v_);
    InvalidateRect(v_, nullptr, FALSE);
    host_->Pump();
    return host_->Runs(v_);
  }
  bool Shows(const std::string& text) {
    auto runs = Painted();
    // A run must equal the text as a whole: "c0" is not found in "c39999" or "c01".
    return std::find(runs.begin(), runs.end(), text) != runs.end();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : host_->Boxes()) out.push_back(b.caption + ": " + b.text);
    return out;
  }

  testenv::TempDir dir_;
  std::unique_ptr<TestHost> host_;
  HWND v_ = nullptr;
};

// Compared with the whole list of boxes, so a second box fails a test just as a missing one does.
const std::vector<std::string> kOneMessage = {"Error: Unable to read database."};

}  // namespace

TEST_F(WorksInViewer, CorpusFilesOpenOrAreRefusedCleanly) {
  ASSERT_EQ(Open(FT_WORKS3DB, testenv::Corpus() + "/works3_db/sample2.wdb"), 1);
  EXPECT_TRUE(Shows("Field1"));
  EXPECT_TRUE(Shows("Field2"));
  EXPECT_TRUE(host_->Boxes().empty());

  // Opened in the window that still shows sample2.wdb, so the checks below also cover a refusal
  // that follows a shown document.
  EXPECT_EQ(Open(FT_WORKSDB, testenv::Corpus() + "/works_db/doubtful/sample1.wdb"), 0);
  EXPECT_EQ(BoxTexts(), kOneMessage);
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_DAMAGED);
  EXPECT_EQ(R()->bDataReady, 0);
  EXPECT_EQ(dbfix::LiveStorages(), 0);
}

TEST_F(WorksInViewer, AFileOfTheWrongKindShowsTheMessageOnceAndAnswersZero) {
  WorksMn0Writer mn0;
  mn0.Header(1, 1).FieldFormat(0).FieldName("A").Number(0, 0, 1).End();
  WorksDbWriter plain;
  plain.Header(1, 1).FieldName("A").Integer(0, 0, 1).End();
  std::string noStream = dir_.File("nomn0.wdb");
  mn0.Save(noStream, "MN9");
  struct Case {
    int type;
    std::string path;
    int refusal;
  } cases[] = {
      {FT_WORKS3DB, noStream, TESS_REFUSE_NOT_FORMAT},  // a compound file without MN0
      {FT_WORKSDB, noStream, TESS_REFUSE_DAMAGED},      // the same as a plain file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.type, c.path), 0) << c.type;
    EXPECT_EQ(BoxTexts(), kOneMessage) << c.type;
    EXPECT_EQ(TessGetRefusal(nullptr, 0), c.refusal) << c.type;
  }
  EXPECT_EQ(Open(FT_WORKS3DB, plain), 0);  // a plain file as a compound one
  EXPECT_EQ(BoxTexts(), kOneMessage);
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_NOT_FORMAT);
  EXPECT_EQ(dbfix::LiveStorages(), 0);
  // Both kinds open in the same window afterwards.
  EXPECT_EQ(Open(FT_WORKSDB, plain), 1);
  EXPECT_EQ(Open(FT_WORKS3DB, mn0), 1);
  EXPECT_TRUE(host_->Boxes().empty());
}

TEST_F(WorksInViewer, FortyThousandRecordsCopiedAndCounted) {
  WorksMn0Writer w;
  w.Header(3, 40000).FieldFormat(WorksMn0Writer::Format(0, 0));
  w.FieldName("N").FieldName("Name").FieldName("City");
  for (uint32_t i = 0; i < 40000; i++) {
    auto rec = static_cast<uint16_t>(i);
    w.Compact(0, rec, WorksMn0Writer::CompactInt(static_cast<int32_t>(i)), 0);
    w.Text(1, rec, "n" + std::to_string(i)).Text(2, rec, "c" + std::to_string(i));
  }
  w.End();
  ASSERT_EQ(Open(FT_WORKS3DB, w), 1);
  EXPECT_EQ(host_->Send(v_, HM_RECORDCOUNT), 40000);
  host_->SelectAll(v_);
  host_->Copy(v_);
  std::string text = host_->ClipboardText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40000);
  EXPECT_EQ(text.substr(0, 13), "0\tn0\tc0\r\n1\tn1");
  // The tail is 5 + 1 + 6 + 1 + 6 + 2 = 21 characters, line end included.
  EXPECT_EQ(text.substr(text.size() - 21), "39999\tn39999\tc39999\r\n");
  Painted();
  // 32767 is the largest signed 16-bit position. Taken as a record number it would stop short of
  // record 39999, so the position has to be scaled to the record count.
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 32767);
  EXPECT_TRUE(Shows("c39999"));
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_TRUE(Shows("c0"));
  // The document is still open here: the reader may keep no storage or stream between calls.
  EXPECT_EQ(dbfix::LiveStorages(), 0);
}

TEST_F(WorksInViewer, TheLastOfSixtyFiveThousandFiveHundredThirtyFiveRecordsShows) {
  WorksDbWriter w;
  w.Header(2, 65535).FieldName("N").FieldName("Text");
  for (uint32_t i = 0; i < 65535; i++) w.Text(1, static_cast<uint16_t>(i), "t" + std::to_string(i));
  w.End();
  ASSERT_EQ(Open(FT_WORKSDB, w), 1);
  // As a signed 16-bit number this count would come back as -1.
  EXPECT_EQ(host_->Send(v_, HM_RECORDCOUNT), 65535);
  host_->Key(v_, VK_END);
  EXPECT_TRUE(Shows("t65534"));
  // Field N has no cells and the last text is "t65534", as records are written from 0, so this run
  // can't come from a cell.
  EXPECT_TRUE(Shows("65535"));  // its number in the gutter
}
