// Every Excel 5 workbook of the sample corpus, read by our reader and by xlrd: per worksheet the
// set of (cell, kind) must be xlrd's, texts, logical and error values must be xlrd's values, and
// numbers must show as gnumeric's ssconvert shows them by the cell's format (a General number
// may instead be xlrd's value to the digits shown, since ssconvert cuts it to the column). Any
// differing cell is listed in the run's log; every storage is released after each workbook.
#include <gtest/gtest.h>
#include <strings.h>
#include <tess/hooks.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "excel5_support.h"
#include "hostcore/host.h"
#include "peer_compare.h"
#include "sheet_fixture.h"
#include "testenv.h"

namespace fs = std::filesystem;
using namespace sheetfix;

namespace {

// Gives back what the command writes to standard output. A command that cannot be started and one
// that prints nothing both give an empty string, and the exit status is not kept.
std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Cuts a line at each separator and keeps empty fields. An empty line gives no field at all, which
// is why callers check the count before they touch the first field.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) out.push_back(field);
  // getline reports no empty field after a closing separator, so it is added here.
  // "0\t1\t2\tblank\t\t" gives five fields from the loop and the sixth, an empty format, from this
  // line; without it the cell would fail the count of six and be lost.
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

// One cell as the script prints it. The kind is compared as a string with KindName, so both sides
// must spell the kinds alike.
struct PeerCell {
  std::string kind, value, format;
};
// The position of a name in `sheets` is the sheet number used as the first part of each cell's
// key.
struct PeerBook {
  bool refused = false;
  std::vector<std::string> sheets;
  // (sheet, row, column) -> cell
  std::map<std::tuple<int, int, int>, PeerCell> cells;
};

// Runs the script and sorts its tab-separated lines by their first word and number of fields.
// Output that is empty leaves a book with no sheets that is not marked refused; the test then
// stops at its check of the page count as soon as our reader finds a page.
PeerBook ReadWithXlrd(const std::string& file) {
  PeerBook book;
  std::string out = Run("/usr/bin/python3 '" + std::string(TESS_SOURCE_DIR) +
                        "/tests/sheetreaders/excel5_xlrd.py' '" + file + "' 2>/dev/null");
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = Split(line, '\t');
    if (f.size() >= 1 && f[0] == "refused") {
      book.refused = true;
    } else if (f.size() == 2 && f[0] == "sheet") {
      book.sheets.push_back(f[1]);
    } else if (f.size() == 6) {
      // The fields are sheet, row, column, kind, value and format. A line for a cell already
      // stored replaces it.
      book.cells[{std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[2])}] = {f[3], f[4], f[5]};
    }
  }
  return book;
}

// The words are those the script prints. A kind without a case here becomes "none" and would turn
// up in the log as a differing kind.
std::string KindName(zkxl5::CellKind k) {
  switch (k) {
    case zkxl5::CellKind::Blank: return "blank";
    case zkxl5::CellKind::Number: return "number";
    case zkxl5::CellKind::Text: return "text";
    case zkxl5::CellKind::Boolean: return "boolean";
    case zkxl5::CellKind::Error: return "error";
    default: return "none";
  }
}

// A number's text with the habits of the two sides undone: the peer writes a minus sign as
// U+2212 and spreads a '*' fill over the column's width, where we fill nothing; blanks only pad.
std::string Unpadded(std::string s) {
  // Both characters take three bytes in UTF-8, hence the 3. Each pass searches from the start
  // again and ends because the replacement never holds what is sought.
  for (size_t at; (at = s.find("\u2212")) != std::string::npos;) s.replace(at, 3, "-");
  for (size_t at; (at = s.find("\u200a")) != std::string::npos;) s.erase(at, 3);  // hair space
  std::string out;
  // Blanks go from inside the text too, so "1 234" and "1234" count as equal.
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// True when the format shows a date or a time (a d, m, y, h or s outside quotes and brackets).
bool IsDateFormat(const std::string& format) {
  // Scans once with two states, inside quotes and inside brackets. "[Red]0.00" is no date although
  // it has a d, while "[h]:mm" is one because of the m after the bracket.
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < format.size(); i++) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    if (c == '\\') {
      // The escaped character is stepped over, so the d in "0\d" is shown as it stands and makes
      // no date.
      i++;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '[') {
      bracket = true;
    } else if (!quoted && c == ']') {
      bracket = false;
    } else if (!quoted && !bracket && std::strchr("dmyhs", c) != nullptr &&
               format.compare(i, 7, "General") != 0) {
      return true;
    }
  }
  return false;
}

// Where the peer shows a number otherwise for a known reason, the reason.
const char* PeerCause(const std::string& where, const std::string& mine, const std::string& peer,
                      const PeerCell& p) {
  // Cells whose every cause is the peer's.
  static const std::map<std::string, const char*> kCells = {
      {"Test_git_issue_283_TimeSpan.xls!Sheet1!C1", "the peer has no day 0 (0 January 1900)"},
      {"Test_git_issue_283_TimeSpan.xls!Sheet1!C6", "the peer has no 29 February 1900"},
      {"number_format.xls!2011!F11", "the peer rounds 123.45 as its binary value, 123.4"},
      {"number_format.xls!2011!F12", "the peer rounds 123.45 as its binary value, 123.4"},
      {"number_format.xls!2011!F13", "the peer rounds 123.45 as its binary value, 123.4"},
      {"number_format.xls!2011!F14", "the peer rounds 123.45 as its binary value, 123.4"},
      {"number_format.xls!2011!B64",
       "a whole number in a fraction of fixed denominator: the peer writes 0/10, we leave it out"},
      {"number_format.xls!2011!B65",
       "a whole number in a fraction of fixed denominator: the peer writes 0/10, we leave it out"},
      {"number_format.xls!SSF!F2", "the peer rounds 123.45 as its binary value, 123.4"},
      {"number_format.xls!SSF!F4", "the peer rounds 123.45 as its binary value, 123.4"},
  };
  // The caller asks only about numbers that have already failed to match. The causes are tried
  // from the narrowest to the widest: a single cell, then an exact format, then rules worked out
  // from the value and the two texts. The first that fits is counted.
  if (auto it = kCells.find(where); it != kCells.end()) return it->second;
  // Some keys are written as two adjacent literals because two question marks and a slash in a row
  // form the trigraph for a backslash. The compiler joins the halves again, and the lookup needs
  // the whole format string to be equal.
  static const std::map<std::string, const char*> kPeerFractions = {
      {"#\\ ?/2", "the peer takes the escaped blank of a fraction for a digit separator"},
      {"#\\ ?/4", "the peer takes the escaped blank of a fraction for a digit separator"},
      {"#\\ ?/8", "the peer takes the escaped blank of a fraction for a digit separator"},
      {"#\\ ?"
       "?/16",
       "the peer takes the escaped blank of a fraction for a digit separator"},
      {"#\\ ??"
       "?/???",
       "the peer takes the escaped blank of a fraction for a digit separator"},
      {"# ?/?", "the peer's fraction is not the nearest (0.456 as 1/2, not 4/9)"},
      {"# ?"
       "?/??",
       "the peer's fraction is not the nearest (0.456 as 26/57, not 31/68)"},
  };
  if (auto it = kPeerFractions.find(p.format); it != kPeerFractions.end()) return it->second;
  // Text that is no number gives 0 here and so never counts as a negative day.
  double value = std::strtod(p.value.c_str(), nullptr);
  if (value < 0 && IsDateFormat(p.format))
    return "a negative day number has no date; the peer counts back from 1900, we show the "
           "number";
  // The format alone is no excuse: our text must still pass as the number xlrd read, or the cell
  // is listed.
  if (p.format == "@" && sheetpeer::SameNumber(mine, p.value))
    return "the peer writes a number in the text format with 17 or more digits";
  // "yy" as four digits: "18-Oct-33" against "18-Oct-1933".
  if (mine.size() >= 2 && peer.size() == mine.size() + 2 &&
      peer.compare(0, mine.size() - 2, mine, 0, mine.size() - 2) == 0 &&
      peer.compare(peer.size() - 2, 2, mine, mine.size() - 2, 2) == 0)
    return "the peer shows the two-digit year of \"yy\" with four digits";
  // Reached when the year rule fails too. For "18-Oct-33" that rule wants 11 characters from the
  // peer, the first 7 being "18-Oct-" and the last 2 "33". The null makes the caller list the cell
  // as differing.
  return nullptr;
}

}  // namespace

// Differing cells are collected over all workbooks and judged at the end, so one run shows them
// all. The ASSERT lines leave the test at once, and then no table is reported.
TEST(Excel5Peer, EveryCorpusWorkbookMatchesXlrdAndSsconvert) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  TESS_REQUIRE_PYTHON_MODULE("xlrd", "python3-xlrd");
  excel5test::QuietBoxes quiet;
  TempDir tmp;
  int books = 0, refused = 0;
  std::vector<std::string> differing;
  std::map<std::string, int> causes;  // cells the peer shows otherwise for a reason of its own
  std::string table = "workbook\tsheets\tcells\tkinds differing\ttexts differing";
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "excel5")) {
    // The iterator does not go down into subfolders, so workbooks kept in one, such as doubtful,
    // take no part.
    if (!entry.is_regular_file()) continue;
    std::string file = entry.path().string();
    std::string name = entry.path().filename().string();
    PeerBook peer = ReadWithXlrd(file);
    Sheet sheet(excel5test::kExcel5);
    // Cleared before each file so that the refusal code read below can only come from this Open.
    TessClearRefusal();
    int opened = sheet.Open(file);
    if (peer.refused) {
      // The peer refuses the encrypted workbooks; so do we, saying why.
      EXPECT_EQ(opened, 0) << name;
      EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_ENCRYPTED) << name;
      refused++;
      // The Sheet is still in scope here, so the reader itself must have let go of its storages,
      // without help from the fixture's destructor.
      excel5test::ExpectStoragesReleased(name);
      continue;
    }
    ASSERT_EQ(opened, 1) << name;
    // From here on the page number also indexes peer.sheets, and after the next size check
    // `shown`, without further bounds tests.
    ASSERT_EQ(sheet.r()->NumPages, static_cast<int>(peer.sheets.size())) << name;
    std::vector<sheetpeer::Rows> shown;
    ASSERT_TRUE(sheetpeer::PeerSheets(file, tmp.File("shown.csv"), false, &shown)) << name;
    ASSERT_EQ(shown.size(), peer.sheets.size()) << name;
    books++;
    size_t cells = 0, kindsDiffer = 0, textsDiffer = 0;
    for (int page = 0; page < sheet.r()->NumPages; page++) {
      // Open has already filled the first page; later ones need the index built again.
      if (page > 0) excel5test::ShowPage(&sheet, page);
      const sheetpeer::Rows& csv = shown[static_cast<size_t>(page)];
      std::set<std::tuple<int, int, int>> seen;
      // The index gives (row, column), whereas KindOf and Cell take the column first.
      for (const auto& [row, col] : excel5test::IndexedCells(sheet.r())) {
        std::tuple<int, int, int> key{page, row, col};
        seen.insert(key);
        cells++;
        std::string where = name + "!" + peer.sheets[static_cast<size_t>(page)] + "!" +
                            sheetpeer::CellRef(static_cast<size_t>(col), static_cast<size_t>(row));
        std::string kind = KindName(zkxl5::KindOf(sheet.r(), col, row));
        auto it = peer.cells.find(key);
        if (it == peer.cells.end() || it->second.kind != kind) {
          kindsDiffer++;
          differing.push_back(where + ": ours " + kind + ", xlrd " +
                              (it == peer.cells.end() ? "nothing" : it->second.kind));
          // A cell of the wrong kind is counted once, as a kind, and its text is not compared as
          // well.
          continue;
        }
        const PeerCell& p = it->second;
        std::string mine = hostcore::AnsiToUtf8(sheet.Cell(col, row));
        // The CSV may have fewer rows or columns than our index; a cell outside it counts as empty
        // text.
        std::string peerShown =
            static_cast<size_t>(row) < csv.size() &&
                    static_cast<size_t>(col) < csv[static_cast<size_t>(row)].size()
                ? csv[static_cast<size_t>(row)][static_cast<size_t>(col)]
                : std::string();
        // A number is held against ssconvert's text first, and only a General one may fall back on
        // xlrd's value. Other kinds must equal xlrd's value byte for byte.
        bool same = kind == "number" ? Unpadded(mine) == Unpadded(peerShown) ||
                                           (strcasecmp(p.format.c_str(), "General") == 0 &&
                                            sheetpeer::SameNumber(mine, p.value))
                                     : mine == p.value;
        if (same) continue;
        // Only numbers can be excused; a differing text, logical or error value is always listed.
        if (const char* cause = kind == "number" ? PeerCause(where, mine, peerShown, p) : nullptr) {
          causes[cause]++;
          continue;
        }
        textsDiffer++;
        differing.push_back(where + ": ours \"" + mine + "\", ssconvert \"" + peerShown +
                            "\", xlrd " + p.value + " in \"" + p.format + "\"");
      }
      // What xlrd has and we do not.
      for (auto it = peer.cells.lower_bound({page, 0, 0});
           it != peer.cells.end() && std::get<0>(it->first) == page; ++it) {
        // The keys sort by sheet first, so the walk from (page, 0, 0) covers just this sheet.
        // Cells in `seen` were judged above, and skipping them keeps a wrong kind from counting
        // twice.
        if (seen.count(it->first)) continue;
        kindsDiffer++;
        differing.push_back(name + "!" + peer.sheets[static_cast<size_t>(page)] + "!" +
                            sheetpeer::CellRef(static_cast<size_t>(std::get<2>(it->first)),
                                               static_cast<size_t>(std::get<1>(it->first))) +
                            ": ours nothing, xlrd " + it->second.kind);
      }
    }
    table += "\n" + name + "\t" + std::to_string(peer.sheets.size()) + "\t" +
             std::to_string(cells) + "\t" + std::to_string(kindsDiffer) + "\t" +
             std::to_string(textsDiffer);
    excel5test::ExpectStoragesReleased(name);
  }
  // A lower bound, so the corpus can gain readable workbooks without a change here, while an empty
  // folder cannot pass. The number of refused ones is exact.
  EXPECT_GE(books, 14);
  EXPECT_EQ(refused, 2);
  table += "\n\ncells the peer shows otherwise\tcause";
  for (const auto& [cause, count] : causes) table += "\n" + std::to_string(count) + "\t" + cause;
  testenv::Report("sheet_excel5_vs_xlrd", table);
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n"
                                 << sheetpeer::FirstLines(differing, 200);
}
