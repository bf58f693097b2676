// The tessaline tool on worksheets: copy, info, render, print and --page, on the corpus's
// CORE.WK1 and on a fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "sheet_fixture.h"
#include "testenv.h"

namespace fs = std::filesystem;
using namespace sheetfix;

namespace {

// CORE.WK1 of the sample corpus (the test fails with the corpus message without it).
std::string Core() {
  return testenv::Corpus() + "/wks_wk1/CORE.WK1";
}

using ToolRun = testenv::CommandRun;

// The arguments travel as one string, so callers put quotes around the corpus path themselves.
ToolRun Tool(const std::string& args) {
  return testenv::RunTool(TESSALINE_BIN, args);
}

// Undoes the tool's copy format: lines become rows and tabs part the cells. An empty line gives a
// row with one empty cell, and a final line end adds no row.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < text.size()) {
    // The tool ends copied lines in LF (CR LF with --crlf).
    size_t end = text.find('\n', at);
    // A last line without a line end still counts as a row.
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> cells;
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t b = 0;
    for (size_t tab; (tab = line.find('\t', b)) != std::string::npos; b = tab + 1)
      cells.push_back(line.substr(b, tab - b));
    // What follows the last tab is a cell even when empty, so a row has one cell more than it has
    // tabs.
    cells.push_back(line.substr(b));
    rows.push_back(cells);
    at = end + 1;
  }
  return rows;
}

}  // namespace

TEST(SheetCli, CopyInfoAndPages) {
  const std::string core = Core();
  ToolRun copy = Tool("copy '" + core + "'");
  ASSERT_EQ(copy.status, 0);
  auto rows = Rows(copy.out);
  // Rows and columns are one more than the last indexes that info reports below: 84 gives 85 and
  // 36 gives 37.
  ASSERT_EQ(rows.size(), 85u);
  ASSERT_EQ(rows[1].size(), 37u);
  EXPECT_EQ(rows[1][10], "6am");  // K2
  EXPECT_EQ(rows[0][0], "Tr,DC,FC");

  ToolRun info = Tool("info --json '" + core + "'");
  ASSERT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("\"extent\":{\"last_col\":36,\"last_row\":84}"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"pages\":0"), std::string::npos) << info.out;

  // Page 0 copies the same as no page at all; as the sheet has no pages, page 1 fails.
  EXPECT_EQ(Tool("copy --page 0 '" + core + "'").out, copy.out);
  EXPECT_EQ(Tool("copy --page 1 '" + core + "'").status, 1);
}

TEST(SheetCli, RenderShowsEveryStepAndPrintHoldsEveryLabel) {
  const std::string core = Core();
  TESS_REQUIRE_TOOL("pdftotext", "poppler-utils");
  TempDir dir;
  // Holds whole PNG files, so two steps that paint the same picture collapse into one entry and
  // the count below falls short of 4.
  std::set<std::string> pngs;
  for (const std::string& step :
       {std::string(""), std::string("--key end"), std::string("--key right --key right"),
        std::string("--goto 20,40")}) {
    std::string png = dir.File("r" + std::to_string(pngs.size()) + ".png");
    ToolRun r = Tool("render " + step + " '" + core + "' -o " + png);
    ASSERT_EQ(r.status, 0) << step;
    std::FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr) << step;
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    // The first byte of a PNG signature is not text, so the check starts at the second.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    pngs.insert(bytes);
  }
  EXPECT_EQ(pngs.size(), 4u);  // each step shows something else

  std::string pdf = dir.File("core.pdf");
  ASSERT_EQ(Tool("print '" + core + "' -o " + pdf).status, 0);
  std::string text = Tool("copy '" + core + "'").out;
  std::FILE* p = ::popen(("pdftotext '" + pdf + "' -").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string printed;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) printed.append(buf, n);
  ::pclose(p);
  // Text taken from a PDF does not keep the cell layout, so labels are looked up word by word,
  // wherever they were printed.
  std::set<std::string> words;
  std::istringstream in(printed);
  for (std::string w; in >> w;) words.insert(w);
  int labels = 0;
  for (const auto& row : Rows(text))
    for (const std::string& cell : row) {
      // Skips empty cells and those made up only of number characters, such as "1.5E+03"; "6am"
      // has letters and is checked.
      if (cell.find_first_not_of("0123456789.-+$,()%E ") == std::string::npos) continue;
      labels++;
      std::istringstream cw(cell);
      for (std::string w; cw >> w;)
        EXPECT_TRUE(words.count(w)) << "\"" << w << "\" of \"" << cell << "\"";
    }
  // Without this the loop would also pass on a copy that held no labels.
  EXPECT_GT(labels, 100);
}
