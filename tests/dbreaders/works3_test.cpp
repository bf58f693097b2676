// The Works 3 database reader ZKWDB3 through its exported entry points: the corpus database,
// made MN0 streams in compound files with every format class, refusals, the format table's
// bounds, clipped cells, large files, and every storage released.
#include <gtest/gtest.h>

#include <functional>

#include "db_fixture.h"
#include "support/refusal.h"
#include "support/testenv.h"
#include "support/works_db_writer.h"

using dbfix::Db;
using dbfix::Reader;
using tesstest::WorksMn0Writer;
using M = tesstest::WorksMn0Writer;

namespace {

const Reader& Works3() {
  return Reader::Load("ZKWDB3");
}

std::vector<std::string> HeadingTexts(Db& db, const std::vector<TessTextRun>& runs) {
  std::vector<std::string> out;
  for (const TessTextRun& run : runs)
    if (run.y < db.r()->RowHeight) out.emplace_back(run.bytes, static_cast<size_t>(run.length));
  return out;
}

}  // namespace

TEST(Works3Corpus, SampleOpensWithItsTwoFields) {
  Db db(Works3());
  ASSERT_EQ(db.Open(testenv::Corpus() + "/works3_db/sample2.wdb"), 1);
  EXPECT_EQ(db.r()->NumFields, 2);
  EXPECT_EQ(db.r()->NumRecords, 1);  // the header's count less one is 0
  EXPECT_EQ(db.r()->NumFieldFormats, 1);
  EXPECT_EQ(HeadingTexts(db, db.Paint()), (std::vector<std::string>{"Field1", "Field2"}));
  EXPECT_EQ(db.Field(0, 0), "");
  EXPECT_TRUE(dbfix::gBoxes.empty());
  EXPECT_EQ(dbfix::LiveStorages(), 0);
}

// One cell per record, each with a format record of its own: what a row shows and what copy and
// search get (the same text, but for text cells, copied without their prefix).
TEST(Works3Texts, EveryFormatClassShowsTheMendedTexts) {
  struct Case {
    uint8_t format;
    std::function<void(WorksMn0Writer&, uint16_t)> write;
    const char* shown;
    const char* copied;  // nullptr: as shown
  };
  auto num = [](double v) { return [v](M& w, uint16_t r) { w.Number(0, r, v, r); }; };
  auto compact = [](uint32_t v) { return [v](M& w, uint16_t r) { w.Compact(0, r, v, r); }; };
  auto text = [](const char* s, char prefix) {
    return [s, prefix](M& w, uint16_t r) { w.Text(0, r, s, prefix); };
  };
  const double t0605 = 0.75 + 5.0 / 86400;  // 18:00:05
  const double t1201 = 0.5 + 65.0 / 86400;  // 12:01:05
  const Case cases[] = {
      {M::Format(0, 2), num(1234.5), "1234.50", nullptr},
      {M::Format(7, 2), num(1.5), "1.50", nullptr},
      {M::Format(1, 2), num(12345.678), "1.23E+04", nullptr},
      {M::Format(2, 2), num(-1234.5), "($1,234.50)", nullptr},
      {M::Format(2, 2), num(0), "($0.00)", nullptr},
      {M::Format(2, 0), num(99), "$99", nullptr},
      {M::Format(3, 1), num(0.125), "12.5%", nullptr},
      {M::Format(4, 0), num(1234567), "1,234,567", nullptr},
      // Twelve-hour times: noon is PM; minutes and seconds have two digits.
      {M::Format(5, 2), num(0.0), "12:00 AM", nullptr},
      {M::Format(5, 2), num(0.5), "12:00 PM", nullptr},
      {M::Format(5, 2), num(0.75), "6:00 PM", nullptr},
      {M::Format(5, 3), num(t0605), "6:00:05 PM", nullptr},
      {M::Format(5, 4), num(t0605), "18:00", nullptr},
      {M::Format(5, 5), num(t1201), "12:01:05", nullptr},
      {M::Format(5, 1), num(3.75), "4", nullptr},
      // Dates of day 34,700 (1 January 1995); years in two digits modulo 100.
      {M::Format(6, 1), num(34700), "Jan  1, 1995", nullptr},
      {M::Format(6, 2), num(34700), " 1/95", nullptr},
      {M::Format(6, 3), num(34700), "Jan 1995", nullptr},
      {M::Format(6, 4), num(34700), " 1/1", nullptr},
      {M::Format(6, 5), num(34700), "Jan 1", nullptr},
      {M::Format(6, 7), num(34700), "Jan", nullptr},
      {M::Format(6, 0), num(34700), "1/1/95", nullptr},
      {M::Format(6, 6), num(36892), "1/1/01", nullptr},
      // Compact numbers: integers, hundredths, the upper halves of doubles.
      {M::Format(0, 2), compact(M::CompactInt(12345, true)), "123.45", nullptr},
      {M::Format(0, 0), compact(M::CompactInt(-7)), "-7", nullptr},
      {M::Format(0, 1), compact(M::CompactDouble(1.5)), "1.5", nullptr},
      {M::Format(0, 3), compact(M::CompactDouble(1.5, true)), "0.015", nullptr},
      {M::Format(0, 0), [](M& w, uint16_t r) { w.Formula(0, r, 42, r); }, "42", nullptr},
      // Texts by their prefix.
      {0, text("abc", '\''), "abc", nullptr},
      {0, text("abc", '"'), "abc", nullptr},
      {0, text("ab", '^'), "    ab", "ab"},
      {0, text("=", '\\'), "==========", "="},
      // A format index past the format records: the value as General shows it.
      {0, [](M& w, uint16_t r) { w.Number(0, r, 2.5, 999); }, "2.5", nullptr},
      // Integer records are indexed but hold nothing this format shows.
      {0, [](M& w, uint16_t r) { w.Cell(0x000D, 0, r, std::string("\0\0\x05\0", 4)); }, "",
       nullptr},
  };
  const uint16_t n = static_cast<uint16_t>(std::size(cases));
  WorksMn0Writer w;
  w.Header(1, n);
  for (const Case& c : cases) w.FieldFormat(c.format);
  w.FieldName("Value");
  for (uint16_t i = 0; i < n; i++) cases[i].write(w, i);
  w.End();
  Db db(Works3(), 640, 800);
  ASSERT_EQ(db.Open(w), 1);
  db.r()->NumRows = n;
  std::vector<TessTextRun> runs = db.Paint();
  for (uint16_t i = 0; i < n; i++) {
    std::vector<std::string> shown = db.RowTexts(runs, i);
    if (*cases[i].shown == '\0')
      EXPECT_TRUE(shown.empty()) << "case " << i;
    else
      EXPECT_EQ(shown, std::vector<std::string>{cases[i].shown}) << "case " << i;
    EXPECT_EQ(db.Field(0, i), cases[i].copied ? cases[i].copied : cases[i].shown) << "case " << i;
  }
  EXPECT_TRUE(dbfix::gBoxes.empty());
  EXPECT_EQ(dbfix::LiveStorages(), 0);
}

TEST(Works3Refusals, EachSaysWhyAndShowsTheMessageOnce) {
  WorksMn0Writer good;
  good.Header(1, 1).FieldName("A").Number(0, 0, 1).End();
  WorksMn0Writer noHeader;
  noHeader.FieldName("A").End();
  tesstest::WorksDbWriter plain;
  plain.Header(1, 1).End();
  struct Case {
    std::function<void(const std::string&)> save;
    const char* refusal;  // its start
  } cases[] = {
      {[&](const std::string& p) { plain.Save(p); },
       "<refused NOT_FORMAT: the file is not a readable compound file ("},
      {[&](const std::string& p) { good.Save(p, "MN1"); },
       "<refused NOT_FORMAT: the compound file holds no database stream \"MN0\">"},
      {[&](const std::string& p) { noHeader.Save(p); },
       "<refused NOT_FORMAT: the file ends without a database header record>"},
      {[&](const std::string& p) {
         tesstest::CompoundWriter::WriteFile(p, good.Compound().substr(0, 700));
       },
       "<refused "},
  };
  dbfix::TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.File("r.wdb");
    c.save(path);
    Db db(Works3());
    TessClearRefusal();
    EXPECT_EQ(db.Open(path), 0);
    std::string why = testenv::RefusalText();
    EXPECT_EQ(why.substr(0, std::strlen(c.refusal)), c.refusal) << why;
    EXPECT_EQ(dbfix::gBoxes, std::vector<std::string>{"Error: Unable to read database."}) << why;
    EXPECT_EQ(db.r()->bDataReady, 0);
    EXPECT_EQ(dbfix::LiveStorages(), 0) << why;
    EXPECT_EQ(TessOpenFileCount(), 0);
  }
}

// Format records past the table's size are not stored; indexes are checked against those read.
TEST(Works3File, FormatRecordsStopAtTheTablesSize) {
  WorksMn0Writer w;
  w.Header(1, 2);
  for (int i = 0; i < 300; i++) w.FieldFormat(M::Format(0, i == 255 ? 3 : 1));
  w.FieldName("X").Number(0, 0, 1, 255).Number(0, 1, 1.25, 256).End();
  Db db(Works3());
  ASSERT_EQ(db.Open(w), 1);
  EXPECT_EQ(db.r()->NumFieldFormats, static_cast<int>(sizeof db.r()->FieldFormats));
  EXPECT_EQ(db.Field(0, 0), "1.000");
  EXPECT_EQ(db.Field(0, 1), "1.25");
}

// A text longer than its field is cut at the field's edge on screen and copied whole.
TEST(Works3Texts, CellsAreClippedToTheirFieldAndCopiedWhole) {
  const std::string longText(60, 'w');
  WorksMn0Writer w;
  w.Header(2, 1).FieldFormat(0).FieldFormat(0).FieldName("A").FieldName("B");
  w.Text(0, 0, longText).Number(1, 0, 5).End();
  Db db(Works3());
  ASSERT_EQ(db.Open(w), 1);
  const int g = kDbGutterUnits * 8;
  bool seen = false;
  for (const TessTextRun& run : db.Paint()) {
    if (std::string(run.bytes, static_cast<size_t>(run.length)) != longText) continue;
    seen = true;
    EXPECT_EQ(run.call, TESS_TEXT_EXTTEXTOUT);
    EXPECT_TRUE(run.options & ETO_CLIPPED);
    ASSERT_TRUE(run.hasRect);
    EXPECT_GT(run.optionRect.left, g);
    EXPECT_LE(run.optionRect.right, g + 80);  // field A is 10 characters of 8 pixels
    EXPECT_EQ(run.bkColour, dbfix::kHostBack);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(db.Field(0, 0), longText);
  EXPECT_EQ(db.Find("www"), DB_FIND_FOUND);
}

// A large database through the storage: every record indexed, the last one shown, nothing left
// open.
TEST(Works3File, FortyThousandRecordsAndTheLastShown) {
  WorksMn0Writer w;
  w.Header(3, 40000).FieldFormat(M::Format(0, 0)).FieldFormat(M::Format(0, 1));
  w.FieldName("N").FieldName("Text").FieldName("Half");
  for (uint32_t i = 0; i < 40000; i++) {
    auto rec = static_cast<uint16_t>(i);
    w.Compact(0, rec, M::CompactInt(static_cast<int32_t>(i)), 0);
    w.Text(1, rec, "r" + std::to_string(i)).Number(2, rec, i / 2.0, 1);
  }
  w.End();
  Db db(Works3());
  ASSERT_EQ(db.Open(w), 1);
  DBDataStruct* r = db.r();
  EXPECT_EQ(r->NumRecords, 40000);
  EXPECT_EQ(db.Field(0, 39999), "39999");
  EXPECT_EQ(db.Field(1, 32768), "r32768");
  Works3().Goto(r, 40000);
  std::vector<std::string> last = db.RowTexts(db.Paint(), r->NumRows);
  EXPECT_EQ(last, (std::vector<std::string>{"39999", "r39999", "19999.5"}));
  EXPECT_EQ(dbfix::LiveStorages(), 0);
}

// Every storage call failing in turn: refused with the one message or shown, every storage
// and stream released, no block left.
TEST(Works3File, EveryFailingStorageCallEndsCleanly) {
  WorksMn0Writer w;
  w.Header(2, 2).FieldFormat(M::Format(0, 1)).FieldName("A").FieldName("B");
  w.Text(0, 0, std::string(20000, 'a')).Number(1, 1, 2.5, 0).End();
  int refused = 0, shown = 0;
  for (int n = 1; n <= 24; n++) {
    DWORD blocks = 0;
    TessMemoryStats(&blocks, nullptr, nullptr);
    {
      Db db(Works3());
      TessFailStorage(n, 1);
      if (db.Open(w)) {
        shown++;
        db.Field(0, 0);
        db.Field(1, 1);
        db.Paint();
      } else {
        refused++;
        EXPECT_EQ(dbfix::gBoxes.size(), 1u) << n;
      }
      TessFailStorage(0, 0);
      EXPECT_EQ(dbfix::LiveStorages(), 0) << n;
      if (db.r()->bDataReady) {  // once the stream reads again, every field reads as it is
        EXPECT_EQ(db.Field(0, 0), std::string(20000, 'a').substr(0, 499)) << n;
        EXPECT_EQ(db.Field(1, 1), "2.5") << n;
      }
    }
    DWORD after = 0;
    TessMemoryStats(&after, nullptr, nullptr);
    EXPECT_EQ(after, blocks) << n;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(shown, 0);
}
