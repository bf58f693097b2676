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

#include "hostcore/host.h"
#include "sheet_fixture.h"
#include "testenv.h"
#include "zkwk.h"

namespace fs = std::filesystem;
using namespace sheetfix;

namespace {

const ReaderOps kLotus = {zkwk::Initialize,        zkwk::GetFormat, zkwk::FillCells,
                          zkwk::GetFormattedCells, zkwk::GetCell,   zkwk::DispCellInfo};

std::string Slurp(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Comma-separated rows with double-quoted fields ("" inside a quoted field is one quote).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i++;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
    any = true;
  }
  if (any && (!field.empty() || !row.empty())) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// ssconvert's CSV of `file`: the raw values or the values as formatted.
bool PeerCsv(const std::string& file, const std::string& out, bool raw,
             std::vector<std::vector<std::string>>* rows) {
  std::string cmd = "ssconvert -I Gnumeric_lotus:lotus -T Gnumeric_stf:stf_assistant -O 'format=" +
                    std::string(raw ? "raw" : "preserve") + " separator=, eol=unix' '" + file +
                    "' '" + out + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  *rows = ParseCsv(Slurp(out));
  return true;
}

// Our number text as a value and the decimals it shows: "$1,234.50" is 1234.5 to 2 places,
// "(12)" is -12, "5.0%" is 0.05 to 3 places, "1.5E+03" is 1500 to 1 significant place past
// the point. False when the text is not a number.
bool ParseShown(std::string s, double* value, int* decimals, bool* scientific) {
  bool negative = false;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    negative = true;
    s = s.substr(1, s.size() - 2);
  }
  bool percent = !s.empty() && s.back() == '%';
  if (percent) s.pop_back();
  std::string digits;
  for (char c : s)
    if (c != '$' && c != ',') digits += c;
  if (digits.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(digits.c_str(), &end);
  if (end == digits.c_str() || *end != '\0') return false;
  size_t e = digits.find_first_of("eE");
  *scientific = e != std::string::npos;
  std::string mantissa = digits.substr(0, e);
  size_t dot = mantissa.find('.');
  *decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  if (percent) {
    v /= 100;
    *decimals += 2;
  }
  *value = negative ? -v : v;
  return true;
}

bool SameNumber(const std::string& ours, const std::string& peerRaw) {
  double shown, raw;
  int decimals;
  bool scientific;
  if (!ParseShown(ours, &shown, &decimals, &scientific)) return false;
  char* end = nullptr;
  raw = std::strtod(peerRaw.c_str(), &end);
  if (peerRaw.empty() || *end != '\0') return false;
  if (scientific) {
    double scale = std::pow(10.0, std::floor(std::log10(std::fabs(raw == 0 ? 1 : raw))));
    return std::fabs(shown - raw) <= 0.5 * scale * std::pow(10.0, -decimals) * (1 + 1e-9);
  }
  return std::fabs(shown - raw) <= 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::fabs(raw);
}

// Dates and times as the two sides write them may differ in leading zeros only ("06/03/96"
// and "6/3/96"): the same numbers and words in the same order.
std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (cur.empty()) return;
    if (cur[0] >= '0' && cur[0] <= '9') cur = std::to_string(std::stol(cur));
    out.push_back(cur);
    cur.clear();
  };
  for (char c : s) {
    bool digit = c >= '0' && c <= '9';
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit && !alpha) {
      flush();
    } else {
      if (!cur.empty() && ((cur[0] >= '0' && cur[0] <= '9') != digit)) flush();
      cur += c;
    }
  }
  flush();
  return out;
}

bool SameDate(const std::string& ours, const std::string& peer) {
  if (ours.find_first_of("/-:") == std::string::npos) return false;
  return !ours.empty() && Tokens(ours) == Tokens(peer);
}

std::string At(const std::vector<std::vector<std::string>>& rows, size_t r, size_t c) {
  return r < rows.size() && c < rows[r].size() ? rows[r][c] : std::string();
}

// Cells where the peer shows something else for a reason of its own: it computes formulas
// again instead of showing their stored results.
const std::map<std::string, std::string> kPeerRecomputes = {
    {"FARM.WK1!A33", "@NOW: the peer shows today's date and time"},
    {"FARM1.WK1!A33", "@NOW: the peer shows today's date and time"},
    {"crlfq9.wk1!B2", "the peer fails to compute the formula; its stored result is text"},
};

// Both sides show an error: ours as the formats name it, the peer's in its own words.
bool SameError(const std::string& ours, const std::string& peer) {
  return ours == "ERR" && peer.size() > 2 && peer.front() == '#';
}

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
    size_t compared = 0;
    size_t rows = std::max(ours.size(), raw.size());
    for (size_t r = 0; r < rows; r++) {
      size_t cols =
          std::max(r < ours.size() ? ours[r].size() : 0, r < raw.size() ? raw[r].size() : 0);
      for (size_t c = 0; c < cols; c++) {
        ++compared;
        std::string mine = hostcore::AnsiToUtf8(At(ours, r, c));
        std::string peer = At(shown, r, c);
        std::string peerRaw = At(raw, r, c);
        if (mine == peer || mine == peerRaw || SameNumber(mine, peerRaw) || SameDate(mine, peer) ||
            SameError(mine, peer))
          continue;
        std::string where = name + "!" + std::string(1, static_cast<char>('A' + c / 26 - 1)) +
                            std::string(1, static_cast<char>('A' + c % 26)) + std::to_string(r + 1);
        if (c < 26)
          where = name + "!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
        if (kPeerRecomputes.count(where)) continue;
        differing.push_back(where + ": ours \"" + mine + "\", ssconvert \"" + peer + "\" (raw \"" +
                            peerRaw + "\")");
      }
    }
    table += "\n" + name + "\t" + std::to_string(compared) + "\t" +
             std::to_string(differing.size() - differingBefore);
  }
  EXPECT_GE(files, 14);
  testenv::Report("sheet_lotus_vs_ssconvert", table);
  std::string list;
  for (size_t i = 0; i < differing.size() && i < 60; i++) list += differing[i] + "\n";
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n" << list;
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
