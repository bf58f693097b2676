// Format strings of the BIFF worksheets: what each kind of format shows, the sections chosen by
// sign, zero and condition, and the shared BIFF cell helpers.
#include "numfmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "biff.h"
#include "sheet_fixture.h"
#include "support/biff_writer.h"

namespace {

// One line of the table below: a format string, a value and the exact text expected, blanks
// included.
struct Case {
  const char* format;
  double value;
  const char* shown;
};

}  // namespace

// Each format is parsed and applied to one value. Some results show how the work is done. 1.005 is
// stored slightly below itself yet gives 1.01, so rounding acts on the decimal digits and not on
// the binary value. 12345.6789 in 00000\-0000 is first rounded to 12346, then its digits are dealt
// out from the right around the hyphen.
TEST(NumberFormats, ShowValuesAsTheirFormatStringsSay) {
  // Some question marks are written as \? because two of them before a slash form a trigraph,
  // which older compilers turn into a backslash. Times are rounded to the second first and then
  // cut to the units shown: 0.99999999 of a day becomes 86400 seconds and wraps to 0:00, while 45
  // seconds past noon remain 12:00. With [h], hours do not wrap, so 1.5 days are 36.
  const Case cases[] = {
      // General: the shortest text of the digits.
      {"General", 1234.5, "1234.5"},
      {"General", 0.1 + 0.2, "0.3"},
      {"General", -1e20, "-1E+20"},
      {"", 7, "7"},
      // Fixed decimals round half away from zero on the shown digits.
      {"0", 12.7, "13"},
      {"0", -0.4, "0"},
      {"0.00", 1.005, "1.01"},
      {"0.00", -1.5, "-1.50"},
      {"#.##", 0.5, ".5"},
      {"0.0#", 2.5, "2.5"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", 1234.567, "1,234.57"},
      {"#,##0,", 1234567, "1,235"},  // a trailing comma scales by 1,000
      {"0.000,", 1234.5678, "1.235"},
      {"??0", 5, "  5"},  // '?' places are blanks
      {"0.0?", 2.5, "2.5 "},
      {"#,##0_);\\(#,##0\\)", -1234, "(1,234)"},
      {"#,##0_);\\(#,##0\\)", 1234, "1,234 "},
      {"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", -5, "($5.00)"},
      {"[$\xE2\x82\xAC-407] #,##0.00", 3, "\xE2\x82\xAC 3.00"},
      {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 0, " - "},
      {"0%", 0.126, "13%"},
      {"0.00%", -0.126, "-12.60%"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012, "1.20E-04"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"##0.0E+0", 0.99999999, "1.0E+0"},  // rounding up moves to the next group
      {"# ?/?", 1.5, "1 1/2"},
      {"# ?\?/?\?", 0.75, "3/4"},
      {"# ?/?", 3, "3"},
      {"?/8", 0.25, "2/8"},
      {"#\\ ?/10", 12.3, "12 3/10"},  // a denominator with a '0' in it
      {"# ?\?/100", -12.34, "-12 34/100"},
      {"00000\\-0000", 12345.6789, "00001-2346"},  // text between the digits
      {"000\\-00\\-0000", 123456789, "123-45-6789"},
      {"###\\-####", 12345, "1-2345"},
      {"??\\-?", 5, "  -5"},
      {"@", 3.5, "3.5"},
      // Sections: negative without its sign, zero, hidden, conditions.
      {"0.00;[Red]-0.00;\"zero\"", 0, "zero"},
      {"0;(0)", -3, "(3)"},
      {"0;", -5, ""},
      {";;;", 5, ""},
      {"[>=100]\"big\";\"small\"", 150, "big"},
      {"[>=100]\"big\";\"small\"", 5, "small"},
      // Dates: day 60 is the formats' 29 February 1900.
      {"m/d/yy", 36526, "1/1/00"},
      {"d\\-mmm\\-yy", 60, "29-Feb-00"},
      {"mmmm d, yyyy", 45000, "March 15, 2023"},
      {"dddd dd/mm/yyyy", 1, "Sunday 01/01/1900"},
      {"m/d/yy h:mm", 36526.75, "1/1/00 18:00"},
      // Times: AM/PM with noon as PM, minutes padded, rounding to the second.
      {"h:mm AM/PM", 0.5, "12:00 PM"},
      {"h:mm AM/PM", 0, "12:00 AM"},
      {"h:mm:ss AM/PM", 0.75 + 5.0 / 86400, "6:00:05 PM"},
      {"hh:mm a/p", 0.25, "06:00 a"},
      {"h:mm", 0.99999999, "0:00"},
      {"h:mm", 0.5 + 45.0 / 86400, "12:00"},
      {"h:mm:ss", 0.5 + 1.0 / 86400, "12:00:01"},
      {"mm:ss.0", 61.25 / 86400, "01:01.3"},
      // Elapsed time counts past a day.
      {"[h]:mm:ss", 1.5, "36:00:00"},
      {"[mm]:ss", 1.0 / 24, "60:00"},
      {"[h]:mm", -1, "-1"},  // no negative durations: shown as General
  };
  for (const Case& c : cases) {
    // Parsing and formatting are separate steps: the classified format carries what FormatNumber
    // needs, so the string is not passed again.
    shc::NumberFormat f = shc::ClassifyFormat(c.format);
    EXPECT_EQ(shc::FormatNumber(c.value, f), c.shown) << c.format << " of " << c.value;
  }
}

// The kind and its details come from the first section, so the negative section of
// #,##0.00_);(#,##0.00) changes nothing. Date parts together with time parts make DateTime, and a
// bracketed hour makes Elapsed.
TEST(NumberFormats, ClassifyByTheFirstSection) {
  struct {
    const char* format;
    shc::FormatKind kind;
    // Places after the point, for number-like kinds; the date, time, fraction and text cases
    // expect 0.
    int decimals;
    bool thousands;
  } cases[] = {
      {"General", shc::FormatKind::General, 0, false},
      {"General_)", shc::FormatKind::General, 0, false},
      {"0.000", shc::FormatKind::Number, 3, false},
      {"#,##0.00_);(#,##0.00)", shc::FormatKind::Number, 2, true},
      {"0.0%", shc::FormatKind::Percent, 1, false},
      {"\"$\"#,##0", shc::FormatKind::Currency, 0, true},
      {"0.00E+00", shc::FormatKind::Scientific, 2, false},
      {"# ?/?", shc::FormatKind::Fraction, 0, false},
      {"d-mmm-yy", shc::FormatKind::Date, 0, false},
      {"h:mm AM/PM", shc::FormatKind::Time, 0, false},
      {"m/d/yy h:mm", shc::FormatKind::DateTime, 0, false},
      {"[h]:mm:ss", shc::FormatKind::Elapsed, 0, false},
      {"@", shc::FormatKind::Text, 0, false},
  };
  for (const auto& c : cases) {
    shc::NumberFormat f = shc::ClassifyFormat(c.format);
    EXPECT_EQ(f.kind, c.kind) << c.format;
    EXPECT_EQ(f.decimals, c.decimals) << c.format;
    EXPECT_EQ(f.thousands, c.thousands) << c.format;
  }
}

TEST(NumberFormats, DayNumbersOfThe1904SystemAndBuiltins) {
  shc::NumberFormat f = shc::ClassifyFormat("m/d/yyyy");
  EXPECT_EQ(shc::FormatNumber(0, f, true), "1/1/1904");
  // 1904 is a leap year of 366 days, so day 366 counted from 0 is the first of January 1905.
  EXPECT_EQ(shc::FormatNumber(366, f, true), "1/1/1905");
  // The built-in numbers the BIFF files refer to without a FORMAT record.
  EXPECT_STREQ(shc::BuiltinFormatText(0), "General");
  EXPECT_STREQ(shc::BuiltinFormatText(14), "m/d/yy");
  EXPECT_STREQ(shc::BuiltinFormatText(46), "[h]:mm:ss");
  EXPECT_STREQ(shc::BuiltinFormatText(49), "@");
  // A gap inside the table and, on the next line, a number past its end both give a null pointer,
  // so callers have to test for it.
  EXPECT_EQ(shc::BuiltinFormatText(23), nullptr);
  EXPECT_EQ(shc::BuiltinFormatText(50), nullptr);
  EXPECT_EQ(shc::FormatNumber(1234.5, shc::biff::BuiltinFormat(4)), "1,234.50");
  EXPECT_EQ(shc::FormatNumber(0.5, shc::biff::BuiltinFormat(18)), "12:00 PM");
  // BuiltinFormat covers such numbers itself and falls back to General, unlike the text lookup
  // above.
  EXPECT_EQ(shc::FormatNumber(2.5, shc::biff::BuiltinFormat(30)), "2.5");  // none: General
}

TEST(BiffCells, RkValuesBoolErrTextsAndFormulaResults) {
  // RK: an integer in the upper 30 bits, or the top of a double; bit 0 divides by 100.
  EXPECT_EQ(shc::biff::RkValue((101u << 2) | 3), 1.01);
  // Bit 1 marks an integer. The upper 30 bits are signed, so -7 must come back negative after the
  // two flag bits are shifted out.
  EXPECT_EQ(shc::biff::RkValue(static_cast<uint32_t>(-7 * 4) | 2), -7);
  // With both flag bits clear the word is the upper half of a double, and the lower half is zero:
  // 0x3FF00000 is 1.0. The next line sets bit 0 on the same word, which gives 1.0 / 100.
  EXPECT_EQ(shc::biff::RkValue(0x3FF00000u), 1.0);
  EXPECT_EQ(shc::biff::RkValue(0x3FF00001u), 0.01);
  EXPECT_STREQ(shc::biff::BoolErrText(1, false), "TRUE");
  EXPECT_STREQ(shc::biff::BoolErrText(0, false), "FALSE");
  // The code is read as the first byte of each string, so zero works as well. 0x63 is no known
  // error and yields an empty text.
  const char* errors[][2] = {{"\x00", "#NULL!"}, {"\x07", "#DIV/0!"}, {"\x0F", "#VALUE!"},
                             {"\x17", "#REF!"},  {"\x1D", "#NAME?"},  {"\x24", "#NUM!"},
                             {"\x2A", "#N/A"},   {"\x63", ""}};
  for (auto& e : errors)
    EXPECT_STREQ(shc::biff::BoolErrText(static_cast<uint8_t>(e[0][0]), true), e[1]);

  // Decodes eight literal bytes. The vector is a local that stays alive until the result has been
  // returned.
  auto result = [](std::initializer_list<uint8_t> b) {
    std::vector<uint8_t> bytes(b);
    return shc::biff::DecodeFormulaResult(tess::ByteCursor(bytes.data(), bytes.size()));
  };
  using R = shc::biff::FormulaResult;
  EXPECT_EQ(result({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}).kind, R::Number);
  EXPECT_EQ(result({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}).number, 1.0);
  // 0xFFFF in the last two bytes says the result is not a number. The first byte then names the
  // kind, 0 to 3 for string, boolean, error and empty, and the third byte carries the boolean or
  // the error code.
  EXPECT_EQ(result({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}).kind, R::String);
  R b = result({1, 0, 1, 0, 0, 0, 0xFF, 0xFF});
  EXPECT_EQ(b.kind, R::Boolean);
  EXPECT_EQ(b.value, 1);
  R e = result({2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF});
  EXPECT_EQ(e.kind, R::Error);
  EXPECT_EQ(e.value, 0x07);
  EXPECT_EQ(result({3, 0, 0, 0, 0, 0, 0xFF, 0xFF}).kind, R::Empty);
  EXPECT_EQ(result({0, 0, 0}).kind, R::Number);  // short: no result, read as nothing
}

TEST(BiffCells, MulRkIsBoundedByItsLengthAndTheLastColumn) {
  // Builds a record body by hand: row, first column, a pair of format index and RK word for each
  // cell, and the last column. Three pairs take 4 + 3 x 6 + 2 = 24 bytes, low byte first.
  auto body = [](uint16_t row, uint16_t first, int pairs) {
    std::string b;
    auto put16 = [&](uint16_t v) {
      b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8);
    };
    put16(row);
    put16(first);
    for (int i = 0; i < pairs; i++) {
      put16(15);
      // Sets the integer flag and stores i + 1, so each cell's value tells which pair it came
      // from.
      uint32_t rk = (static_cast<uint32_t>(i + 1) << 2) | 2;
      put16(static_cast<uint16_t>(rk & 0xFFFF));
      put16(static_cast<uint16_t>(rk >> 16));
    }
    put16(static_cast<uint16_t>(first + pairs - 1));
    return b;
  };
  shc::biff::MulRk m;
  std::string ok = body(3, 10, 3);
  ASSERT_TRUE(shc::biff::ReadMulRk(tess::ByteCursor(ok.data(), ok.size()), &m));
  EXPECT_EQ(m.row, 3);
  EXPECT_EQ(m.firstCol, 10);
  EXPECT_EQ(m.count, 3);
  uint16_t xf;
  double v;
  // Index 2 is the third pair, hence the value 3.
  ASSERT_TRUE(shc::biff::MulRkCell(tess::ByteCursor(ok.data(), ok.size()), 2, &xf, &v));
  EXPECT_EQ(xf, 15);
  EXPECT_EQ(v, 3);
  // Shorter than one pair, past the last column, or running over column 255.
  std::string shortBody = ok.substr(0, 11);
  // Eleven bytes are one short of the twelve that a body with a single pair takes.
  EXPECT_FALSE(shc::biff::ReadMulRk(tess::ByteCursor(shortBody.data(), shortBody.size()), &m));
  std::string far = body(0, 256, 2);
  EXPECT_FALSE(shc::biff::ReadMulRk(tess::ByteCursor(far.data(), far.size()), &m));
  std::string edge = body(0, 254, 5);
  ASSERT_TRUE(shc::biff::ReadMulRk(tess::ByteCursor(edge.data(), edge.size()), &m));
  // Five pairs from column 254 would reach 258. The count is cut to columns 254 and 255 and the
  // record is still accepted.
  EXPECT_EQ(m.count, 2);
}

namespace {

// The cell records of a written stream, decoded through the record window as a reader reads
// them.
std::vector<std::string> Decoded(const tesstest::BiffWriter& w) {
  sheetfix::TempDir dir;
  std::string path = dir.File("cells.xls");
  w.Save(path);
  auto rec = std::make_unique<WndDataStruct>();
  // The record points into this buffer, so it has to live as long as reading goes on. The window's
  // second half starts at kDZHalf.
  std::vector<BYTE> window(kDZBufCapacity);
  rec->DZBuf = rec->DZBufa = window.data();
  rec->DZBufb = window.data() + kDZHalf;
  std::snprintf(rec->ViewFile, sizeof rec->ViewFile, "%s", path.c_str());
  std::vector<std::string> out;
  // A file that cannot be opened gives an empty list, which then fails the caller's comparison.
  if (!shc::OpenWindow(rec.get())) return out;
  shc::Record r;
  // Ends at the first result other than Ok, whether the stream is finished or damaged.
  while (shc::ReadRecord(rec.get(), &r) == shc::ReadResult::Ok) {
    shc::biff::CellValue v;
    // Records that hold no cell, such as the dimensions, decode to false and are passed over.
    if (shc::biff::DecodeCell(r, w.biff(), &v)) {
      std::string text;
      if (v.kind == shc::biff::CellValue::FormulaString) {
        // The text of a string formula is in a later record, so it is looked up from r before the
        // loop advances. The marker text makes a missing one visible in the comparison.
        if (!shc::biff::FollowingString(rec.get(), r, &text)) text = "(no STRING)";
      } else {
        // BIFF2 cells bring their own format number. The later versions are shown here with
        // built-in format 2, two decimals, whatever their style index says.
        text = shc::biff::ValueText(v, shc::biff::BuiltinFormat(v.biff2 ? v.format : 2), false);
      }
      // An equals sign marks a formula's result and a colon a constant: A3=2.25 against A1:1.50.
      out.push_back(shc::CellName(v.col, v.row) + (v.formula ? "=" : ":") + text);
    }
    // The move to the next record is made here, for cells and other records alike.
    shc::Advance(rec.get(), r);
  }
  return out;
}

}  // namespace

// Writes the same cells in each version and compares them as text in stream order. The versions
// differ in the label's length and in the last cell.
TEST(BiffCells, EveryCellKindOfEachVersionDecodes) {
  for (int biff : {2, 3, 4, 5}) {
    tesstest::BiffWriter w(biff);
    uint16_t style = biff == 2 ? tesstest::Biff2Style(2) : 0;  // "0.00" in BIFF2 cells
    w.Bof().Dimensions(0, 300, 0, 255);
    // 16-bit label lengths after BIFF2 are used whole.
    std::string label = biff == 2 ? std::string(200, 'x') : std::string(300, 'x');
    // The 300 characters used after BIFF2 do not fit a one-byte length, which would leave 300 -
    // 256 = 44 of them.
    w.Number(0, 0, 1.5, style).Label(0, 1, label, style);
    w.Bool(1, 0, true, style).Error(1, 1, 0x07, style).Blank(1, 2, style);
    w.FormulaNumber(2, 0, 2.25, style).FormulaString(2, 1, "ab", style);
    w.FormulaBool(2, 2, false, style).FormulaError(2, 3, 0x2A, style);
    // Column 255 is IV and row 300 is shown as 301. Read as a signed byte, the column would be -1.
    w.Number(300, 255, -4, style);  // rows and columns unsigned
    // 65535 is the largest value of this unsigned record; a signed read would show -1.00.
    if (biff == 2) w.Integer(3, 0, 65535, style);
    if (biff >= 3) w.RkCell(3, 0, tesstest::BiffWriter::Rk(101, true), style);
    w.Eof();
    std::vector<std::string> want = {"A1:1.50", "B1:" + label, "A2:TRUE", "B2:#DIV/0!",
                                     "C2:",     "A3=2.25",     "B3=ab",   "C3=FALSE",
                                     "D3=#N/A", "IV301:-4.00"};
    // Appended last because this cell is written after IV301, and the order of the list counts.
    want.push_back(biff == 2 ? "A4:65535.00" : "A4:1.01");
    EXPECT_EQ(Decoded(w), want) << "BIFF" << biff;
  }
}
