// Every Excel 2, 3 and 4 worksheet of the sample corpus read by our reader and by xlrd: per
// sheet the set of (cell address, type) must equal xlrd's, and each cell's displayed value
// must equal xlrd's value shown by the format string xlrd finds for the cell, or the text
// gnumeric's ssconvert shows for it. Any differing cell is listed.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "biff.h"
#include "peer_compare.h"
#include "sheet_fixture.h"
#include "support/biff_writer.h"
#include "testenv.h"
#include "zkxl.h"

namespace fs = std::filesystem;
using namespace sheetfix;
using namespace sheetpeer;
using tesstest::BiffWriter;

namespace {

// Both tests open their sheets through this table of the reader's functions, handed to the Sheet
// fixture.
const ReaderOps kExcel = {zkxl::Initialize,        zkxl::GetFormat, zkxl::FillCells,
                          zkxl::GetFormattedCells, zkxl::GetCell,   zkxl::DispCellInfo};

// Cells where both peers show something else, by "file!cell".
const std::map<std::string, std::string> kKnown = {
    {"Test_git_issue_368_label_xf.xls!A1",
     "a BIFF3 label in a BIFF2 sheet names XF 60, whose format is \\A@\\B (\"A\", the text, "
     "\"B\"): xlrd finds no format for it, ssconvert shows the text alone"},
};

// xlrd's cell types.
enum PeerType { kText = 1, kNumber = 2, kDate = 3, kBoolean = 4, kError = 5, kBlank = 6 };

// One cell as xlrd reports it. `type` holds a PeerType number, and PeerShown reads `value`
// according to it: a decimal number, "1" for a true boolean, the decimal code of an error, or the
// text itself.
struct PeerCell {
  int type;
  std::string value;   // texts unescaped, numbers as xlrd writes them
  std::string format;  // the format string of the cell's XF
};
// What XlrdBook gathers from the script's output. Cells are keyed (row, column), the same order as
// OurTypes uses, so the two maps can be searched with one address; the fixture's Cell and CellRef
// take the column first.
struct PeerBook {
  std::string error;  // xlrd's refusal
  std::vector<std::map<std::pair<int, int>, PeerCell>> sheets;
};

// Undoes the script's backslash escapes, which let a value hold tabs and line ends although these
// separate the fields and lines. A backslash before a character other than t, n or r yields that
// character, so two backslashes give one.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

// Cuts a line at its tabs and keeps empty fields, so n tabs give n + 1 fields. "4\t0\t6\t\t" gives
// five, the last two empty, and a blank cell still passes the five-field test in XlrdBook. Even an
// empty line gives one field, so f[0] can be read there without a check.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return f;
    start = tab + 1;
  }
}

// xlrd's cells of `path`, by the helper script beside this test.
bool XlrdBook(const std::string& path, PeerBook* book) {
  // The encoding is set so that the script writes UTF-8 whatever the locale; the test converts our
  // texts to UTF-8 to match. Its error output is dropped and only the exit status tells of a
  // failure.
  std::string cmd = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" TESS_SOURCE_DIR
                    "/tests/sheetreaders/xlrd_cells.py' '" +
                    path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // pclose waits for the script and returns its status, so the pipe is read to its end first.
  int status = pclose(p);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts.
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> f = Split(text.substr(start, end - start));
    start = end + 1;
    // The first field tells the lines apart: "E" carries a refusal, "S" starts a new sheet, and a
    // line of five fields is a cell of the sheet started last. "3\t1\t2\t12.5\t0.00" puts the
    // number 12.5 with format "0.00" at row 3, column 1, which is B4.
    if (f[0] == "E" && f.size() > 1) book->error = Unescape(f[1]);
    if (f[0] == "S") book->sheets.emplace_back();
    if (f.size() == 5 && !book->sheets.empty())
      book->sheets.back()[{std::stoi(f[0]), std::stoi(f[1])}] =
          PeerCell{std::stoi(f[2]), Unescape(f[3]), Unescape(f[4])};
  }
  // Exit status 2 is accepted along with 0, leaving the caller to look at book->error. Any other
  // status, or an end by a signal, means there is no usable answer.
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
}

// Our cells of the open sheet: address to xlrd's type for its record.
std::map<std::pair<int, int>, int> OurTypes(WndDataStruct* r) {
  std::map<std::pair<int, int>, int> out;
  const shc::biff::FileFormats* formats = shc::biff::FileFormatsOf(r);
  // The decoder wants the BIFF version, while the reader's Version field holds 0 for BIFF2 and 2
  // for BIFF3; other values are taken as BIFF4.
  int biff = r->Version == 0 ? 2 : r->Version == 2 ? 3 : 4;
  for (int32_t row = 0; row <= r->LastRow; row++) {
    // A row's first cell lies in CellArray itself and the rest hang on Next. A negative Offset
    // marks an entry with no cell record, which is left out of the result.
    for (Cell* c = &r->CellArray[row]; c != nullptr; c = c->Next) {
      shc::Record rec;
      shc::biff::CellValue v;
      if (c->Offset < 0 || !shc::PositionOnCell(r, c, &rec) ||
          !shc::biff::DecodeCell(rec, biff, &v)) {
        // -1 is none of xlrd's types, so an indexed cell that cannot be decoded is listed as
        // differing instead of dropping out of sight.
        if (c->Offset >= 0) out[{row, c->Col}] = -1;
        continue;
      }
      int type = kText;
      switch (v.kind) {
        case shc::biff::CellValue::Number: {
          // The choice goes by the cell, not by the file: a BIFF2 style cell carries its format
          // number itself, the others name an XF that holds it. An XF that is not found counts as
          // format 0.
          uint16_t number = v.format;
          if (!v.biff2) {
            const shc::biff::XfInfo* xf = formats ? formats->Xf(v.xf) : nullptr;
            number = xf ? xf->format : 0;
          }
          // The file stores dates as plain numbers, so only the format separates xlrd's types 2
          // and 3. The same 36526 is a number under "0.00" and a date under "d-mmm-yy".
          shc::FormatKind k = formats ? formats->Format(number).kind : shc::FormatKind::General;
          bool date = k == shc::FormatKind::Date || k == shc::FormatKind::Time ||
                      k == shc::FormatKind::DateTime || k == shc::FormatKind::Elapsed;
          type = date ? kDate : kNumber;
          break;
        }
        case shc::biff::CellValue::Boolean: type = kBoolean; break;
        case shc::biff::CellValue::Error: type = kError; break;
        case shc::biff::CellValue::Blank: type = kBlank; break;
        default: type = kText; break;
      }
      out[{row, c->Col}] = type;
    }
  }
  return out;
}

// xlrd's value as the cell shows it by the format string xlrd gives it.
std::string PeerShown(const PeerCell& p, bool date1904) {
  switch (p.type) {
    case kNumber:
    case kDate:
      // xlrd's value goes through our own FormatNumber, so this text checks the decoded value and
      // the format chosen for the cell. How a format string is shown is checked against ssconvert.
      return shc::FormatNumber(std::strtod(p.value.c_str(), nullptr), shc::ClassifyFormat(p.format),
                               date1904);
    case kBoolean: return shc::biff::BoolErrText(p.value == "1", false);
    case kError:
      // The code arrives in decimal: "7" shows as #DIV/0! and "42", which is 0x2A, as #N/A.
      return shc::biff::BoolErrText(static_cast<uint8_t>(std::atoi(p.value.c_str())), true);
    case kBlank: return {};
    default: return Blanked(shc::FormatText(p.value, shc::ClassifyFormat(p.format)));
  }
}

}  // namespace

TEST(ExcelPeer, EveryCorpusWorksheetMatchesXlrd) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  TESS_REQUIRE_PYTHON_MODULE("xlrd", "python3-xlrd");
  TempDir tmp;
  int files = 0;
  std::vector<std::string> differing;
  std::string table =
      "file\tcells\tsame type\tshown as xlrd's value by its format\tonly as ssconvert shows it\t"
      "ssconvert shows the same\tknown differences\tdiffering";
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "excel234")) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    PeerBook peer;
    ASSERT_TRUE(XlrdBook(path, &peer)) << name;
    ASSERT_TRUE(peer.error.empty()) << name << ": " << peer.error;
    // These formats hold a single worksheet per file here, and the comparison below uses sheet 0
    // alone.
    ASSERT_EQ(peer.sheets.size(), 1u) << name;
    Rows shown;
    std::vector<Rows> sheets;
    // A failure of ssconvert is not fatal: `shown` stays empty and xlrd's value by its format can
    // still confirm a cell.
    if (PeerSheets(path, tmp.File("shown.csv"), false, &sheets)) shown = sheets[0];

    Sheet sheet(kExcel);
    TessClearRefusal();
    char why[256] = "";
    // The comma expression fills `why` before it is printed, and the earlier TessClearRefusal
    // keeps a previous file's reason out of it.
    ASSERT_EQ(sheet.Open(path), 1) << name << ": " << (TessGetRefusal(why, sizeof why), why);
    files++;
    const size_t before = differing.size();
    auto ours = OurTypes(sheet.r());
    const auto& theirs = peer.sheets[0];
    // PeerBook carries no date system, so our reader's flag is used to show xlrd's day numbers
    // too.
    bool date1904 = false;
    if (const auto* f = shc::biff::FileFormatsOf(sheet.r())) date1904 = f->date1904;
    // ssconvert's sheet starts at the first row and column with a value.
    int top = INT32_MAX, left = INT32_MAX;
    for (const auto& [at, cell] : theirs)
      if (cell.type != kBlank && !(cell.type == kText && cell.value.empty())) {
        // With the first value in B3, top is 2 and left is 1, so B4 at (3, 1) is found at row 1,
        // column 0 of ssconvert's table.
        top = std::min(top, at.first);
        left = std::min(left, at.second);
      }
    size_t sameType = 0, byFormat = 0, known = 0, bySsconvert = 0, ssconvertAgrees = 0;
    // The union of both address sets, so that a cell only one reader finds is visited and reported
    // as "none" for the other.
    std::set<std::pair<int, int>> all;
    for (const auto& [at, type] : ours) all.insert(at);
    for (const auto& [at, cell] : theirs) all.insert(at);
    for (const auto& at : all) {
      std::string where =
          name + "!" + CellRef(static_cast<size_t>(at.second), static_cast<size_t>(at.first));
      auto o = ours.find(at);
      auto t = theirs.find(at);
      if (o == ours.end() || t == theirs.end() || o->second != t->second.type) {
        differing.push_back(where + ": type ours " +
                            (o == ours.end() ? "none" : std::to_string(o->second)) + ", xlrd " +
                            (t == theirs.end() ? "none" : std::to_string(t->second.type)));
        // Without equal types the texts are not compared, so a cell is listed at most once. kKnown
        // does not excuse a difference of type.
        continue;
      }
      sameType++;
      std::string mine = hostcore::AnsiToUtf8(sheet.Cell(at.second, at.first));
      std::string viaFormat = PeerShown(t->second, date1904);
      std::string viaSsconvert = Blanked(
          At(shown, static_cast<size_t>(at.first - top), static_cast<size_t>(at.second - left)));
      // Counted apart from the branches below, so it overlaps them. The branches exclude each
      // other: byFormat, bySsconvert, known and the listed text differences add up to sameType.
      if (mine == viaSsconvert) ssconvertAgrees++;
      if (mine == viaFormat) {
        byFormat++;
      } else if (mine == viaSsconvert) {
        bySsconvert++;
      } else if (kKnown.count(where)) {
        known++;
      } else {
        differing.push_back(where + ": ours \"" + mine + "\", xlrd's value by \"" +
                            t->second.format + "\" \"" + viaFormat + "\", ssconvert \"" +
                            viaSsconvert + "\"");
      }
    }
    // The columns must keep the order of the heading in `table`. The last one counts this file's
    // entries in `differing`, of type and of text alike.
    table += "\n" + name + "\t" + std::to_string(all.size()) + "\t" + std::to_string(sameType) +
             "\t" + std::to_string(byFormat) + "\t" + std::to_string(bySsconvert) + "\t" +
             std::to_string(ssconvertAgrees) + "\t" + std::to_string(known) + "\t" +
             std::to_string(differing.size() - before);
  }
  // Keeps the test from passing on an empty or partly filled corpus folder, where nothing would
  // differ.
  EXPECT_GE(files, 11);
  testenv::Report("sheet_excel234_vs_xlrd", table);
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n"
                                 << FirstLines(differing, 80);
}

// The format strings the files use, shown by our reader and by ssconvert on one written BIFF4
// sheet: a row of values under each format. The values keep clear of the places where the
// peers are known to part: half-way decimals (we round the shown digits, ssconvert the binary
// value), dates of negative day numbers; and dates before 1 March 1900 are not compared (the
// formats count a 29 February 1900 and a day 0, the peer a 31 December 1899).
TEST(ExcelPeer, FormatStringsShowAsSsconvertShowsThem) {
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  const std::vector<std::string> formats = {"0",
                                            "0.00",
                                            "#,##0",
                                            "#,##0.00",
                                            "\"$\"#,##0_);\\(\"$\"#,##0\\)",
                                            "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
                                            "0%",
                                            "0.00%",
                                            "0.00E+00",
                                            "##0.0E+0",
                                            "# ?/?",
                                            "m/d/yy",
                                            "d-mmm-yy",
                                            "d-mmm",
                                            "mmm-yy",
                                            "h:mm AM/PM",
                                            "h:mm:ss AM/PM",
                                            "h:mm",
                                            "h:mm:ss",
                                            "m/d/yy h:mm",
                                            "mm:ss",
                                            "[h]:mm:ss",
                                            "mm:ss.0",
                                            "#,##0_);(#,##0)",
                                            "0.0#",
                                            "yyyy-mm-dd",
                                            "dddd, mmmm d, yyyy",
                                            "[mm]:ss",
                                            "0.000,",
                                            "\"x\"0\"y\"",
                                            "0;-0;\"zero\"",
                                            "[>=100]\"big\";\"small\"",
                                            "0.00;[Red](0.00)"};
  const std::vector<double> values = {0.25, 1234.5678, 36526.75, 0.6, 45000.123,
                                      100,  12,        0.004,    61,  2958465.5};
  // FORMAT records are numbered by their order. "General" takes 0, so formats[i] is format i + 1,
  // and XF i + 1 names it. "0.00", at index 1, is format 2 and XF 2, and is used by the cells of
  // column 1.
  BiffWriter w(4);
  w.Bof().Format("General");
  for (const std::string& f : formats) w.Format(f);
  w.Xf(0);
  for (size_t i = 0; i < formats.size(); i++) w.Xf(static_cast<uint16_t>(i + 1));
  // 40 characters for all 256 columns; the record counts in 1/256 of a character.
  w.ColInfo(0, 255, 40 * 256);
  for (size_t r = 0; r < values.size(); r++)
    for (size_t c = 0; c < formats.size(); c++)
      w.Number(static_cast<uint16_t>(r), static_cast<uint16_t>(c), values[r],
               static_cast<uint16_t>(c + 1));
  TempDir tmp;
  std::string path = tmp.File("formats.xls");
  w.Eof().Save(path);
  std::vector<Rows> sheets;
  // ssconvert is the only peer here, so its failure ends the test. Every cell from A1 on holds a
  // number, so its table needs no shift by a first used row and column.
  ASSERT_TRUE(PeerSheets(path, tmp.File("shown.csv"), false, &sheets));
  Sheet sheet(kExcel);
  ASSERT_EQ(sheet.Open(path), 1);
  // The peer writes its own minus sign and pads fractions with blanks.
  auto plain = [](std::string s) {
    // The three bytes are the UTF-8 form of U+2212, the minus sign, replaced by the ASCII hyphen
    // our reader writes.
    for (size_t at; (at = s.find("\xE2\x88\x92")) != std::string::npos;) s.replace(at, 3, "-");
    std::string out;
    // Drops leading blanks and shortens each run to one; the loop after it drops a trailing one. "
    // 12  1/4 " becomes "12 1/4". Both sides pass through this, so differences in blanks alone do
    // not count.
    for (char ch : s)
      if (ch != ' ' || (!out.empty() && out.back() != ' ')) out += ch;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  std::vector<std::string> differing;
  for (size_t r = 0; r < values.size(); r++)
    for (size_t c = 0; c < formats.size(); c++) {
      shc::FormatKind kind = shc::ClassifyFormat(formats[c]).kind;
      // Day 61 is 1 March 1900, the first date compared. The smaller values are skipped under date
      // formats only and still compared under the other kinds.
      if (values[r] < 61 && (kind == shc::FormatKind::Date || kind == shc::FormatKind::DateTime))
        continue;
      // Cell takes the column first, At the row first.
      std::string mine = plain(sheet.Cell(static_cast<int>(c), static_cast<int>(r)));
      std::string peer = plain(At(sheets[0], r, c));
      if (mine != peer)
        differing.push_back(formats[c] + " of " + std::to_string(values[r]) + ": ours \"" + mine +
                            "\", ssconvert \"" + peer + "\"");
    }
  EXPECT_TRUE(differing.empty()) << differing.size() << " differing cells:\n"
                                 << FirstLines(differing, 80);
}
