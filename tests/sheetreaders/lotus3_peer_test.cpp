// Every WK3/WK4 worksheet of the sample corpus, page by page, read by our reader and by
// gnumeric's ssconvert (one table per sheet): each cell's displayed value must equal the
// peer's, by the rules of peer_compare.h. Any differing cell is listed. The later formats beside
// them are refused with the reason.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "peer_compare.h"
#include "sheet_fixture.h"
#include "testenv.h"
#include "zkwk3.h"

namespace fs = std::filesystem;
using namespace sheetfix;
using namespace sheetpeer;

namespace {

const ReaderOps kLotus3 = {zkwk3::Initialize,        zkwk3::GetFormat, zkwk3::FillCells,
                           zkwk3::GetFormattedCells, zkwk3::GetCell,   zkwk3::DispCellInfo};

constexpr const char* kImporter = "Gnumeric_lotus:lotus";

// Cells where the peer shows something else for a reason of its own: it reads the line break
// escapes of a label but shows those of a formula's text result as they are.
const std::map<std::string, std::string> kPeerDiffers = {
    {"CRLFR9.WK3!B2",
     "the peer shows the formula's text result with its escapes 0x0F 0x2D 0x0F 0x2A"},
    {"crlfq9.wk3!B2", "the peer shows the formula's text result with its escapes 0x01 CR 0x01 LF"},
};

}  // namespace

TEST(Lotus3Peer, EveryReadableCorpusFileMatchesSsconvertPageByPage) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  TempDir tmp;
  int files = 0;
  std::vector<std::string> differing;
  std::string table = "file\tpages\tcells compared\tdiffering";
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "wk3_wk4")) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::vector<Rows> raw, shown;
    ASSERT_TRUE(PeerSheets(entry.path().string(), tmp.File("raw.csv"), true, &raw, kImporter))
        << name;
    ASSERT_TRUE(PeerSheets(entry.path().string(), tmp.File("shown.csv"), false, &shown, kImporter))
        << name;
    ASSERT_EQ(raw.size(), shown.size()) << name;

    Sheet first(kLotus3);
    ASSERT_EQ(first.Open(entry.path().string()), 1) << name;
    files++;
    EXPECT_EQ(static_cast<size_t>(first.r()->NumPages), raw.size()) << name;
    const size_t differingBefore = differing.size();
    size_t compared = 0;
    for (size_t page = 0; page < raw.size(); page++) {
      Sheet sheet(kLotus3);
      sheet.r()->Page = static_cast<int16_t>(page);
      ASSERT_EQ(sheet.Open(entry.path().string()), 1) << name << " page " << page;
      std::string label = raw.size() == 1 ? name : name + "." + std::to_string(page);
      compared += CompareSheet(label, FromFirstUsed(sheet.All()), shown[page], raw[page],
                               kPeerDiffers, &differing);
    }
    table += "\n" + name + "\t" + std::to_string(raw.size()) + "\t" + std::to_string(compared) +
             "\t" + std::to_string(differing.size() - differingBefore);
  }
  EXPECT_GE(files, 6);
  testenv::Report("sheet_lotus3_vs_ssconvert", table);
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n"
                                 << FirstLines(differing);
}

TEST(Lotus3Peer, PeytrendHoldsItsCells) {
  TESS_REQUIRE_CORPUS(corpus);
  Sheet sheet(kLotus3);
  ASSERT_EQ(sheet.Open(corpus + "/wk3_wk4/PEYTREND.WK3"), 1);
  EXPECT_EQ(sheet.IndexedCells(), 1034);
  EXPECT_EQ(sheet.r()->NumPages, 1);
  EXPECT_EQ(sheet.Cell(0, 0), "NO");
}

// A line break inside a label or a formula's text result, written with the escapes of the
// format's character set, shows as blanks, as every control character of a cell does.
TEST(Lotus3Peer, LineBreaksInsideTextsShowAsBlanks) {
  TESS_REQUIRE_CORPUS(corpus);
  for (const char* name : {"CRLFR9.WK3", "crlfq9.wk3"}) {
    Sheet sheet(kLotus3);
    ASSERT_EQ(sheet.Open(corpus + "/wk3_wk4/" + name), 1) << name;
    EXPECT_EQ(sheet.Cell(1, 1), "abc  def") << name;  // the formula's text result
    uint16_t align = 99;
    EXPECT_EQ(sheet.Painted(1, 1, &align), "abc  def") << name;
    EXPECT_EQ(align, ALIGN_LEFT) << name;
  }
  Sheet sheet(kLotus3);
  ASSERT_EQ(sheet.Open(corpus + "/wk3_wk4/CRLFR9.WK3"), 1);
  EXPECT_EQ(sheet.Cell(1, 0), "abc  def");  // the label
}

TEST(Lotus3Peer, LaterFormatsAreRefusedWithTheReason) {
  TESS_REQUIRE_CORPUS(corpus);
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "wk3_wk4" / "doubtful")) {
    Sheet sheet(kLotus3);
    TessClearRefusal();
    EXPECT_EQ(sheet.Open(entry.path().string()), 0) << entry.path();
    char reason[256];
    EXPECT_EQ(TessGetRefusal(reason, sizeof reason), TESS_REFUSE_UNSUPPORTED) << entry.path();
    EXPECT_NE(std::string(reason).find("later than WK4"), std::string::npos) << reason;
    seen++;
  }
  EXPECT_EQ(seen, 4);
}
