// Number format strings of the worksheet files that keep them as text ("#,##0.00",
// "d-mmm-yy", "[h]:mm:ss", "0.00%;[Red]-0.00%"): a format is classified once, when its record
// is read, into sections of tokens, and any number of values are then shown by it.
//
//   NumberFormat f = shc::ClassifyFormat("#,##0.00_);(#,##0.00)");
//   shc::FormatNumber(-1234.5, f)  -> "(1,234.50)"
//   f.kind                          -> FormatKind::Number, f.decimals 2, f.thousands true
//
// The sections are separated by ';': one section shows every value (a negative one with a
// leading '-'); with two the second shows negative values without their sign; with three the
// third shows zero; a fourth (for texts) is kept and not used for numbers. Conditions such as
// "[>=100]" choose the section where they stand. Colours, fill characters ('*x') and locale tags
// are dropped, '_x' leaves one blank, quoted texts and '\x' are shown as they are.
//
// Numbers are rounded half away from zero on their 15 significant digits, so 1.005 in "0.00"
// shows 1.01. Dates count day 1 as 1 January 1900 (with the formats' 29 February 1900), or from
// 1 January 1904 when the file says so; times are rounded to the second (or to the shown part
// of one), so 0.99999999 in "h:mm" is the next midnight; "AM/PM" shows noon as 12 PM; [h], [m]
// and [s] count elapsed hours, minutes and seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shc {

// What a format mainly shows, from its first section.
enum class FormatKind : uint8_t {
  General,     // "General": the shortest text of the value's digits
  Number,      // fixed decimals, with or without thousands separators
  Percent,     // "0.00%"
  Currency,    // a number with a currency sign ("$", "[$EUR]")
  Scientific,  // "0.00E+00"
  Fraction,    // "# ?/?"
  Date,        // day, month or year and no time of day
  Time,        // a time of day and no date
  DateTime,    // both
  Elapsed,     // [h], [m] or [s]: a duration
  Text,        // "@": numbers are shown as General
};

struct FormatToken {
  enum Type : uint8_t {
    Literal,   // `text` shown as it is
    Zero,      // digit placeholders: '0' a digit always,
    Hash,      // '#' a digit when there is one,
    Query,     // '?' a digit or a blank
    Point,     // the decimal point
    Comma,     // a thousands separator (between digits) or a scaling by 1,000 (after them)
    Percent,   // multiplies by 100 and shows '%'
    Exponent,  // "E+" / "E-": `count` 1 when the sign is always shown
    Slash,     // the bar of a fraction
    General,   // "General" inside a section
    At,        // '@': the text of a text cell
    Year,      // date and time parts; `count` is the letters' number
    Month,
    Day,
    Hour,
    Minute,
    Second,
    SubSecond,  // ".0", ".00", ".000" after seconds
    AmPm,       // "AM/PM" (`text` "AM"/"PM" or "am"/"pm") or "A/P"
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,
  };
  Type type;
  uint8_t count;
  std::string text;
};

struct FormatSection {
  std::vector<FormatToken> tokens;
  bool hasCondition = false;
  char op[3] = {0, 0, 0};  // "<", "<=", ">", ">=", "=", "<>"
  double operand = 0;
  bool isDate = false;      // any date or time part
  bool twelveHour = false;  // an AM/PM part
  bool thousands = false;
  int scale = 0;  // trailing commas: divide by 1,000 per comma
  int percents = 0;
  int intZeros = 0;      // '0' placeholders before the point
  int intQueries = 0;    // '?' placeholders before the point
  int intPlaces = 0;     // all placeholders before the point (or the exponent, or a fraction)
  int fracPlaces = 0;    // placeholders after the point
  int fracZeros = 0;     // places after the point up to the last '0'
  int fracRequired = 0;  // places after the point up to the last '0' or '?'
  int subSecondDigits = 0;
  bool scientific = false;
  bool fraction = false;
  int denominator = 0;  // a fixed denominator ("# ?/8"), 0 when the best one is sought
  int denominatorPlaces = 0;
  bool general = false;
  bool text = false;
};

struct NumberFormat {
  FormatKind kind = FormatKind::General;
  int decimals = 0;  // of the first section
  bool thousands = false;
  std::vector<FormatSection> sections;  // never empty
};

// Classifies a format string; "" and "General" are General. Never fails: what it does not know
// is shown as literal text.
NumberFormat ClassifyFormat(std::string_view text);

// The text of x in format f. `date1904`: day numbers count from 1 January 1904. `generalChars`:
// a General value is cut to fit so many characters (0: the whole value). A date format for a
// value outside the calendar, a non-finite x, shows as General (or "" for NaN and infinities).
std::string FormatNumber(double x, const NumberFormat& f, bool date1904 = false,
                         int generalChars = 0);

// A text shown by format f: its text section (the fourth, or a lone section with '@') puts the
// text where its '@' stands, among its literals ("\"  \"@" indents by two blanks); a format
// without one shows the text as it is.
std::string FormatText(std::string_view text, const NumberFormat& f);

// The built-in format strings by number (0 "General" .. 49 "@"); nullptr for the numbers that
// have none (23..36 are the locale's own and shown as General).
const char* BuiltinFormatText(int number);

}  // namespace shc
