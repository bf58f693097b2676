// Every Lotus worksheet of the sample corpus that gnumeric's ssconvert reads, read by our
// reader and by ssconvert on the same file: each cell's displayed value must equal the peer's,
// labels and string results exactly, numbers to the decimals our text shows (the peer prints
// the raw value), dates and times as the peer formats them. Any differing cell is listed.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "peer_compare.h"
#include "sheet_fixture.h"
#include "testenv.h"
#include "zkwk.h"

namespace fs = std::filesystem;
using namespace sheetfix;
using namespace sheetpeer;

namespace {

const ReaderOps kLotus = {zkwk::Initialize,        zkwk::GetFormat, zkwk::FillCells,
                          zkwk::GetFormattedCells, zkwk::GetCell,   zkwk::DispCellInfo};

// Cells where the peer shows something else for a reason of its own: it computes formulas
// again instead of showing their stored results.
const std::map<std::string, std::string> kPeerRecomputes = {
    {"FARM.WK1!A33", "@NOW: the peer shows today's date and time"},
    {"FARM1.WK1!A33", "@NOW: the peer shows today's date and time"},
    {"crlfq9.wk1!B2", "the peer fails to compute the formula; its stored result is text"},
};

}  // namespace

TEST(LotusPeer, EveryReadableCorpusFileMatchesSsconvert) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  fs::path dir = fs::path(corpus) / "wks_wk1";
  TempDir tmp;
  int files = 0;
  std::vector<std::string> differing;
  std::string table = "file\tcells compared\tdiffering";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::string ext = entry.path().extension().string();
    // The peer's Lotus importer does not read Quattro WQ1 files (version 0x5120).
    if (strcasecmp(ext.c_str(), ".wq1") == 0) continue;
    std::vector<std::vector<std::string>> raw, shown;
    ASSERT_TRUE(PeerCsv(entry.path().string(), tmp.File("raw.csv"), true, &raw)) << name;
    ASSERT_TRUE(PeerCsv(entry.path().string(), tmp.File("shown.csv"), false, &shown)) << name;

    Sheet sheet(kLotus);
    ASSERT_EQ(sheet.Open(entry.path().string()), 1) << name;
    auto ours = sheet.All();
    files++;
    const size_t differingBefore = differing.size();
    size_t compared = CompareSheet(name, ours, shown, raw, kPeerRecomputes, &differing);
    table += "\n" + name + "\t" + std::to_string(compared) + "\t" +
             std::to_string(differing.size() - differingBefore);
  }
  EXPECT_GE(files, 14);
  testenv::Report("sheet_lotus_vs_ssconvert", table);
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n"
                                 << FirstLines(differing);
}

TEST(LotusPeer, CoreWk1ShowsStringResults) {
  TESS_REQUIRE_CORPUS(corpus);
  std::string path = corpus + "/wks_wk1/CORE.WK1";
  Sheet sheet(kLotus);
  ASSERT_EQ(sheet.Open(path), 1);
  EXPECT_EQ(sheet.Cell(10, 1), "6am");  // K2: the string result of its formula
  uint16_t align = 99;
  EXPECT_EQ(sheet.Painted(10, 1, &align), "6am");
  EXPECT_EQ(align, ALIGN_LEFT);
}

TEST(LotusPeer, QuattroWq2FilesAreRefused) {
  TESS_REQUIRE_CORPUS(corpus);
  fs::path dir = fs::path(corpus) / "wks_wk1" / "doubtful";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    Sheet sheet(kLotus);
    TessClearRefusal();
    EXPECT_EQ(sheet.Open(entry.path().string()), 0) << entry.path();
    EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_UNSUPPORTED) << entry.path();
    seen++;
  }
  EXPECT_EQ(seen, 3);
}
