// Every Quattro Pro for Windows notebook of the sample corpus read by our reader and by
// gnumeric's ssconvert, page by page: each cell's displayed value must equal the peer's sheet
// (the rules of peer_compare.h); any differing cell is listed. The later notebooks kept in
// compound files are refused with a reason.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "peer_compare.h"
#include "sheet_fixture.h"
#include "testenv.h"
#include "zkqpw.h"

namespace fs = std::filesystem;
using namespace sheetfix;
using namespace sheetpeer;

namespace {

const ReaderOps kQuattro = {zkqpw::Initialize,        zkqpw::GetFormat, zkqpw::FillCells,
                            zkqpw::GetFormattedCells, zkqpw::GetCell,   zkqpw::DispCellInfo};

// Cells where the peer shows something else for a reason of its own, by "file.page!cell".
std::map<std::string, std::string> KnownDifferences() {
  std::map<std::string, std::string> known = {
      {"write_6b.wb2.0!C3",
       "a date style: the peer's Quattro import keeps no number formats and shows the day "
       "number 41689 (LibreOffice shows 02/19/2014)"},
  };
  // The second page (Cards), column B: @RAND, which the peer computes again on every load.
  for (int row = 1; row <= 53; row++)
    known["poker.wb2.1!" + CellRef(1, static_cast<size_t>(row - 1))] = "@RAND";
  return known;
}

// The peer reads the notebooks' 16-bit integers as unsigned (poker.wb2's graph data, -5 as
// 65531); LibreOffice and the format take them as signed, as we do.
bool PeerReadsIntegersUnsigned(const std::string& mine, const std::string& peerRaw) {
  char* end = nullptr;
  long ours = std::strtol(mine.c_str(), &end, 10);
  return !mine.empty() && *end == '\0' && ours < 0 && ours >= -32768 &&
         peerRaw == std::to_string(ours + 65536);
}

}  // namespace

TEST(QuattroPeer, EveryPageOfEveryCorpusNotebookMatchesSsconvert) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  const auto known = KnownDifferences();
  TempDir tmp;
  int files = 0;
  std::vector<std::string> differing;
  std::string table = "file\tpages\tcells compared\tknown differences\tdiffering";
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "qpw")) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::vector<Rows> raw, shown;
    ASSERT_TRUE(PeerSheets(entry.path().string(), tmp.File("raw.csv"), true, &raw)) << name;
    ASSERT_TRUE(PeerSheets(entry.path().string(), tmp.File("shown.csv"), false, &shown)) << name;
    ASSERT_EQ(raw.size(), shown.size()) << name;

    Sheet first(kQuattro);
    ASSERT_EQ(first.Open(entry.path().string()), 1) << name;
    int pages = first.r()->NumPages;
    EXPECT_EQ(pages, static_cast<int>(raw.size())) << name;
    files++;
    size_t compared = 0, explained = 0, before = differing.size();
    for (int page = 0; page < pages && page < static_cast<int>(raw.size()); page++) {
      Sheet sheet(kQuattro);
      sheet.r()->Page = static_cast<int16_t>(page);
      ASSERT_EQ(sheet.Open(entry.path().string()), 1) << name << " page " << page;
      compared +=
          CompareSheet(name + "." + std::to_string(page), FromFirstUsed(sheet.All()), shown[page],
                       raw[page], known, &differing, PeerReadsIntegersUnsigned, &explained);
    }
    table += "\n" + name + "\t" + std::to_string(pages) + "\t" + std::to_string(compared) + "\t" +
             std::to_string(explained) + "\t" + std::to_string(differing.size() - before);
  }
  EXPECT_EQ(files, 6);
  testenv::Report("sheet_quattro_vs_ssconvert", table);
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n"
                                 << FirstLines(differing);
}

TEST(QuattroPeer, PokerHasSixPagesAndItsSixthIsReachable) {
  TESS_REQUIRE_CORPUS(corpus);
  Sheet sheet(kQuattro);
  sheet.r()->Page = 5;
  ASSERT_EQ(sheet.Open(corpus + "/qpw/poker.wb2"), 1);
  EXPECT_EQ(sheet.r()->NumPages, 6);
  EXPECT_EQ(sheet.Cell(0, 0), "0");
  EXPECT_EQ(sheet.Cell(1, 1), "-5");
}

TEST(QuattroPeer, NotebooksInCompoundFilesAreRefused) {
  TESS_REQUIRE_CORPUS(corpus);
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "qpw" / "doubtful")) {
    Sheet sheet(kQuattro);
    TessClearRefusal();
    EXPECT_EQ(sheet.Open(entry.path().string()), 0) << entry.path();
    char why[200];
    EXPECT_EQ(TessGetRefusal(why, sizeof why), TESS_REFUSE_NOT_FORMAT) << entry.path();
    EXPECT_NE(std::string(why).find("beginning-of-file"), std::string::npos) << why;
    seen++;
  }
  EXPECT_EQ(seen, 3);
}
