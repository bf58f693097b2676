/*
 * Reads spreadsheet number format strings into sections of tokens and shows numbers, dates and
 * text through them. ClassifyFormat runs ReadSection, which turns characters into tokens, and then
 * Settle, which rewrites those tokens by their neighbours and fills in the counts the writers rely
 * on. FormatNumber lets Choose pick a section by value, then goes to DateText or NumberSection;
 * the latter rounds in decimal and has Emit place the pieces among the literals. The output code
 * depends on Settle having run, since an unsettled comma or slash token would write nothing.
 */
#include "numfmt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sheetcore.h"

namespace shc {
namespace {

using Tok = FormatToken;

// Compares ASCII letters without regard to case. `at` must not lie past the end of s, or the
// unsigned subtraction would wrap and the loop could read outside the text.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); i++) {
    char a = s[at + i], b = word[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Joins text that follows text into one token, so characters read one at a time end up whole: the
// "1" and "6" of "?/16" reach Settle as the single literal "16". Empty text adds no token.
void AddLiteral(FormatSection* s, std::string_view text) {
  if (text.empty()) return;
  if (!s->tokens.empty() && s->tokens.back().type == Tok::Literal) {
    s->tokens.back().text.append(text);
    return;
  }
  s->tokens.push_back({Tok::Literal, 0, std::string(text)});
}

void AddToken(FormatSection* s, Tok::Type type, int count = 0, std::string text = {}) {
  s->tokens.push_back({type, static_cast<uint8_t>(count > 255 ? 255 : count), std::move(text)});
}

bool IsPlaceholder(Tok::Type t) {
  return t == Tok::Zero || t == Tok::Hash || t == Tok::Query;
}

bool IsDatePart(Tok::Type t) {
  return t == Tok::Year || t == Tok::Month || t == Tok::Day || t == Tok::Hour || t == Tok::Minute ||
         t == Tok::Second || t == Tok::SubSecond || t == Tok::AmPm || t == Tok::ElapsedHours ||
         t == Tok::ElapsedMinutes || t == Tok::ElapsedSeconds;
}

// A bracketed part: a condition, an elapsed-time part, a currency tag or a colour.
void Bracket(FormatSection* s, std::string_view inner) {
  if (inner.empty()) return;
  char c0 = inner[0];
  if (c0 == '<' || c0 == '>' || c0 == '=') {
    size_t n = 1;
    // n is the operator's length, two characters for "<=", ">=", "==" and "<>", else one.
    // "[<=100]" thus gives op "<=" and operand 100.
    if (inner.size() > 1 && (inner[1] == '=' || (c0 == '<' && inner[1] == '>'))) n = 2;
    std::string number(inner.substr(n));
    char* end = nullptr;
    double v = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return;
    s->hasCondition = true;
    s->op[0] = c0;
    s->op[1] = n == 2 ? inner[1] : '\0';
    s->operand = v;
    return;
  }
  if (c0 == '$') {  // [$sign-locale]: the sign is shown
    std::string_view sign = inner.substr(1);
    size_t dash = sign.find('-');
    AddLiteral(s, sign.substr(0, dash));
    return;
  }
  char u = Upper(c0);
  bool allSame = true;
  for (char c : inner) allSame = allSame && Upper(c) == u;
  // Only a run of one letter counts, its length giving the least number of digits: "[hh]" pads to
  // two, "[hm]" is passed over.
  if (allSame && (u == 'H' || u == 'M' || u == 'S')) {
    Tok::Type t = u == 'H'   ? Tok::ElapsedHours
                  : u == 'M' ? Tok::ElapsedMinutes
                             : Tok::ElapsedSeconds;
    AddToken(s, t, static_cast<int>(inner.size()));
  }
  // Anything else ([Red], [Color10], [DBNum1]) only changes how the text looks.
}

// The text from *at + 1 up to the next `close` (or the end); *at moves past the closing one.
std::string_view Enclosed(std::string_view text, char close, size_t* at) {
  // With no closing character the rest of the text is taken and *at ends one past its size, so
  // callers must test it with < and not with !=.
  size_t end = text.find(close, *at + 1);
  if (end == std::string_view::npos) end = text.size();
  std::string_view inner = text.substr(*at + 1, end - *at - 1);
  *at = end + 1;
  return inner;
}

// Reads one section of `text` from `*at` up to the next unquoted ';'.
FormatSection ReadSection(std::string_view text, size_t* at) {
  FormatSection s;
  size_t i = *at;
  while (i < text.size()) {
    char c = text[i];
    if (c == ';') {
      i++;
      break;
    }
    switch (c) {
      case '"': AddLiteral(&s, Enclosed(text, '"', &i)); continue;
      case '\\':
        if (i + 1 < text.size()) AddLiteral(&s, text.substr(i + 1, 1));
        i += 2;
        continue;
      // '_' asks for a gap as wide as the next character; one blank stands for it and that
      // character is skipped.
      case '_':
        AddLiteral(&s, " ");
        i += 2;
        continue;
      case '*': i += 2; continue;
      case '[': Bracket(&s, Enclosed(text, ']', &i)); continue;
      case '0': AddToken(&s, Tok::Zero); break;
      case '#': AddToken(&s, Tok::Hash); break;
      case '?': AddToken(&s, Tok::Query); break;
      case '.': {
        // After seconds, ".0" to ".000" are parts of a second.
        bool afterSeconds = false;
        // Looks back over literals to the last real token. In "ss.00" that is Second, so the point
        // and both zeros become one SubSecond of count 2; in "0.00" it is Zero and the point stays
        // a decimal point.
        for (auto it = s.tokens.rbegin(); it != s.tokens.rend(); ++it) {
          if (it->type == Tok::Literal) continue;
          afterSeconds = it->type == Tok::Second || it->type == Tok::ElapsedSeconds;
          break;
        }
        if (afterSeconds && i + 1 < text.size() && text[i + 1] == '0') {
          size_t n = 0;
          while (i + 1 + n < text.size() && text[i + 1 + n] == '0' && n < 3) n++;
          AddToken(&s, Tok::SubSecond, static_cast<int>(n));
          i += 1 + n;
          continue;
        }
        AddToken(&s, Tok::Point);
        break;
      }
      case ',': AddToken(&s, Tok::Comma); break;
      case '%': AddToken(&s, Tok::Percent); break;
      case '@': AddToken(&s, Tok::At); break;
      case '/': AddToken(&s, Tok::Slash); break;
      case 'E':
      case 'e':
        // Only an 'E' with a sign is an exponent. The count records whether a plus was written,
        // which NumberSection reads back to decide if positive exponents show "+".
        if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
          AddToken(&s, Tok::Exponent, text[i + 1] == '+' ? 1 : 0);
          i += 2;
          continue;
        }
        AddToken(&s, Tok::Year, 4);  // 'e' is the year in some locales' formats
        i++;
        while (i < text.size() && (text[i] == 'e' || text[i] == 'E')) i++;
        continue;
      default: {
        // Whole words must be tried before single letters. Otherwise the "M" of "AM/PM" would be
        // read as a month.
        if (StartsWithNoCase(text, i, "GENERAL")) {
          AddToken(&s, Tok::General);
          i += 7;
          continue;
        }
        if (StartsWithNoCase(text, i, "AM/PM")) {
          bool lower = c == 'a';
          AddToken(&s, Tok::AmPm, 2, lower ? "am" : "AM");
          i += 5;
          continue;
        }
        if (StartsWithNoCase(text, i, "A/P")) {
          AddToken(&s, Tok::AmPm, 1, c == 'a' ? "a" : "A");
          i += 3;
          continue;
        }
        char u = Upper(c);
        if (u == 'Y' || u == 'M' || u == 'D' || u == 'H' || u == 'S') {
          // One token stands for the whole run and its count picks the form later: "mmmm" is one
          // Month of count 4, shown as the full month name.
          size_t n = 0;
          while (i + n < text.size() && Upper(text[i + n]) == u) n++;
          Tok::Type t = u == 'Y'   ? Tok::Year
                        : u == 'M' ? Tok::Month
                        : u == 'D' ? Tok::Day
                        : u == 'H' ? Tok::Hour
                                   : Tok::Second;
          AddToken(&s, t, static_cast<int>(n));
          i += n;
          continue;
        }
        AddLiteral(&s, text.substr(i, 1));
        break;
      }
    }
    i++;
  }
  *at = i;
  return s;
}

// Works out what a section's tokens mean together: months that are minutes, commas that are
// thousands separators or scalings, the places before and after the point, a fraction's parts.
void Settle(FormatSection* s) {
  // Months must turn into minutes before anything else looks at the types. Date and fraction
  // sections then return early, so for them the place counts, percents and scale stay at their
  // initial values.
  std::vector<Tok>& t = s->tokens;
  // "m" and "mm" next to hours or seconds are minutes.
  auto prevPart = [&](size_t i) -> int {
    for (size_t k = i; k-- > 0;)
      if (IsDatePart(t[k].type) && t[k].type != Tok::AmPm) return static_cast<int>(k);
    return -1;
  };
  auto nextPart = [&](size_t i) -> int {
    for (size_t k = i + 1; k < t.size(); k++)
      if (IsDatePart(t[k].type) && t[k].type != Tok::AmPm) return static_cast<int>(k);
    return -1;
  };
  for (size_t i = 0; i < t.size(); i++) {
    // In "m/d/yy h:mm" the first "m" has no part before it and a Day after it, so it stays a
    // month; "mm" follows an Hour and becomes minutes. Three or more letters are never minutes.
    if (t[i].type != Tok::Month || t[i].count > 2) continue;
    int p = prevPart(i), n = nextPart(i);
    if ((p >= 0 && (t[p].type == Tok::Hour || t[p].type == Tok::ElapsedHours)) ||
        (n >= 0 && (t[n].type == Tok::Second || t[n].type == Tok::ElapsedSeconds)))
      t[i].type = Tok::Minute;
  }
  for (const Tok& k : t) {
    if (IsDatePart(k.type)) s->isDate = true;
    if (k.type == Tok::AmPm) s->twelveHour = true;
    if (k.type == Tok::SubSecond) s->subSecondDigits = k.count;
    if (k.type == Tok::General) s->general = true;
    if (k.type == Tok::At) s->text = true;
  }
  if (s->isDate) {
    // Date sections have no digit placeholders: '0', '#', ',' and '/' there are text.
    for (Tok& k : t) {
      // DateText writes literals and date tokens and ignores the rest, so the slashes of "m/d/yy"
      // would vanish if they were not turned into text here.
      switch (k.type) {
        case Tok::Zero: k = {Tok::Literal, 0, "0"}; break;
        case Tok::Hash: k = {Tok::Literal, 0, "#"}; break;
        case Tok::Query: k = {Tok::Literal, 0, "?"}; break;
        case Tok::Comma: k = {Tok::Literal, 0, ","}; break;
        case Tok::Slash: k = {Tok::Literal, 0, "/"}; break;
        case Tok::Point: k = {Tok::Literal, 0, "."}; break;
        case Tok::Percent: k = {Tok::Literal, 0, "%"}; break;
        default: break;
      }
    }
    return;
  }
  // Parts of a number: integer placeholders, then after the point the decimals, after an
  // exponent its digits; a slash makes the placeholders next to it a fraction.
  int slash = -1;
  for (size_t i = 0; i < t.size(); i++)
    if (t[i].type == Tok::Slash) {
      // A slash is a fraction bar only with a placeholder somewhere before it and, after it, a
      // placeholder or a literal starting with 1 to 9; the first that fits wins. The slash of "0/"
      // has nothing after it and becomes text.
      bool before = false, after = false;
      for (size_t k = 0; k < i; k++) before = before || IsPlaceholder(t[k].type);
      for (size_t k = i + 1; k < t.size(); k++)
        after = after || IsPlaceholder(t[k].type) ||
                (t[k].type == Tok::Literal && !t[k].text.empty() && t[k].text[0] >= '1' &&
                 t[k].text[0] <= '9');
      if (before && after) {
        slash = static_cast<int>(i);
        break;
      }
      t[i] = {Tok::Literal, 0, "/"};
    }
  if (slash >= 0) {
    s->fraction = true;
    // A fixed denominator: digits written after the bar.
    for (size_t k = static_cast<size_t>(slash) + 1; k < t.size(); k++) {
      if (IsPlaceholder(t[k].type)) {
        s->denominatorPlaces++;
      } else if (t[k].type == Tok::Literal && s->denominatorPlaces == 0 && s->denominator == 0) {
        // Its digits run on through the '0' placeholders the reading made of them ("/10" is the
        // text "1" and a '0'); the rest of a literal stays text after the fraction.
        int d = 0;
        bool any = false;
        // For "?/100" the literal gives d = 1 and the two Zero tokens make it 10 and 100, each
        // emptied so that it is not shown again. For "?/8 in" d is 8 and " in" stays as text. The
        // tests against 10,000 keep d to five digits at most, far from overflow.
        for (size_t j = k; j < t.size(); j++) {
          if (t[j].type == Tok::Zero && any && d < 10000) {
            d *= 10;
            t[j] = {Tok::Literal, 0, ""};
            continue;
          }
          if (t[j].type != Tok::Literal) break;
          size_t n = 0;
          while (n < t[j].text.size() && t[j].text[n] >= '0' && t[j].text[n] <= '9' && d < 10000) {
            d = d * 10 + (t[j].text[n] - '0');
            n++;
            any = true;
          }
          if (!any) break;
          std::string rest = t[j].text.substr(n);
          t[j] = {Tok::Literal, 0, rest};
          if (!rest.empty()) break;
        }
        if (d > 0) s->denominator = d;
        break;
      } else {
        break;
      }
    }
    return;
  }
  bool afterPoint = false, afterExp = false;
  for (size_t i = 0; i < t.size(); i++) {
    switch (t[i].type) {
      case Tok::Zero:
      case Tok::Hash:
      case Tok::Query:
        if (afterExp) break;
        if (afterPoint) {
          s->fracPlaces++;
          // These two are positions, not counts: zeros are kept up to the last '0' place, and the
          // width is kept up to the last '0' or '?' place. "0.0#?" gives fracPlaces 3, fracZeros 1
          // and fracRequired 3.
          if (t[i].type == Tok::Zero) s->fracZeros = s->fracPlaces;
          if (t[i].type != Tok::Hash) s->fracRequired = s->fracPlaces;
        } else {
          s->intPlaces++;
          if (t[i].type == Tok::Zero) s->intZeros++;
          if (t[i].type == Tok::Query) s->intQueries++;
        }
        break;
      case Tok::Point:
        if (afterPoint || afterExp) t[i] = {Tok::Literal, 0, "."};
        afterPoint = true;
        break;
      case Tok::Exponent:
        if (afterExp) t[i] = {Tok::Literal, 0, "E"};
        s->scientific = true;
        afterExp = true;
        break;
      case Tok::Percent: s->percents++; break;
      default: break;
    }
  }
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i].type != Tok::Comma) continue;
    bool digitBefore = false, digitAfterInInt = false;
    for (size_t k = 0; k < i; k++) digitBefore = digitBefore || IsPlaceholder(t[k].type);
    for (size_t k = i + 1; k < t.size(); k++) {
      if (t[k].type == Tok::Point || t[k].type == Tok::Exponent) break;
      if (IsPlaceholder(t[k].type)) {
        digitAfterInInt = true;
        break;
      }
    }
    bool beforePoint = true, digitAfter = false;
    for (size_t k = 0; k < i; k++) beforePoint = beforePoint && t[k].type != Tok::Point;
    for (size_t k = i + 1; k < t.size() && t[k].type != Tok::Exponent; k++)
      digitAfter = digitAfter || IsPlaceholder(t[k].type);
    // In "#,##0" the comma has digits on both sides before the point and turns on grouping. In
    // "0.000," no digit follows and the value is divided by 1,000, twice for "0.0,,". In "0.0,0"
    // the comma lies between decimals and stays text.
    if (digitBefore && digitAfterInInt && beforePoint) {
      s->thousands = true;
      // Emptied and not erased, which keeps the indices of this loop valid. SplitWhole passes over
      // empty text, so a former comma does not split the digits.
      t[i] = {Tok::Literal, 0, ""};
    } else if (digitBefore && !digitAfter) {
      // After the last digit ("0,", "0.000,"): a scaling by 1,000.
      s->scale++;
      t[i] = {Tok::Literal, 0, ""};
    } else {
      t[i] = {Tok::Literal, 0, ","};
    }
  }
}

// |x| rounded half away from zero to `decimals` places, on its 15 significant digits: the
// integer digits (at least "0") and exactly `decimals` digits after the point.
void RoundDecimal(double ax, int decimals, std::string* whole, std::string* frac) {
  *whole = "0";
  frac->assign(static_cast<size_t>(decimals), '0');
  if (!(ax > 0) || !std::isfinite(ax)) return;
  char buf[64];
  // Working on printed digits and not on the binary value makes 1.005 to two places give 1.01,
  // although the stored double lies just below 1.005: the 15 digits read 1.00500000000000, and the
  // 5 rounds up.
  std::snprintf(buf, sizeof buf, "%.14e", ax);
  const char* e = std::strchr(buf, 'e');
  if (e == nullptr) return;
  int exp = std::atoi(e + 1);
  // The leading "0" leaves room for a carry. For 9.99 to one place s begins "0999", keep is 3, and
  // rounding turns "099" into "100", read as 10 and 0.
  std::string s = "0";
  for (const char* p = buf; p < e; p++)
    if (*p >= '0' && *p <= '9') s += *p;
  // s[i] weighs 10^(exp + 1 - i); the places kept run down to 10^-decimals.
  long keep = static_cast<long>(exp) + 2 + decimals;
  // The value is too small to round up into the last place kept, as with 0.0004 to two places,
  // where exp is -4 and keep is 0; the zeros set above stand.
  if (keep <= 0) return;
  auto k = static_cast<size_t>(keep);
  if (k < s.size()) {
    bool up = s[k] >= '5';
    s.resize(k);
    for (size_t i = k; up && i-- > 0;) {
      if (s[i] == '9') {
        s[i] = '0';
      } else {
        s[i]++;
        up = false;
      }
    }
  } else {
    s.append(k - s.size(), '0');
  }
  long intDigits = keep - decimals;  // = exp + 2
  std::string w, f;
  if (intDigits <= 0) {
    // The kept digits begin after the point, so zeros fill the gap: 0.006 to two places has exp
    // -3, keep 1 and intDigits -1, s rounds from "0" to "1", and f becomes "01".
    f = std::string(static_cast<size_t>(-intDigits), '0') + s;
  } else {
    w = s.substr(0, static_cast<size_t>(intDigits));
    f = s.substr(static_cast<size_t>(intDigits));
  }
  size_t nz = w.find_first_not_of('0');
  *whole = nz == std::string::npos ? "0" : w.substr(nz);
  if (f.size() > static_cast<size_t>(decimals)) f.resize(static_cast<size_t>(decimals));
  *frac = f;
}

bool Matches(const FormatSection& s, double x) {
  double v = s.operand;
  switch (s.op[0]) {
    case '<': return s.op[1] == '=' ? x <= v : s.op[1] == '>' ? x != v : x < v;
    case '>': return s.op[1] == '=' ? x >= v : x > v;
    default: return x == v;
  }
}

// The section that shows x, and whether x is shown without its sign.
const FormatSection* Choose(const NumberFormat& f, double x, bool* dropSign) {
  const auto& sec = f.sections;
  *dropSign = false;
  size_t numeric = sec.size() > 3 ? 3 : sec.size();
  bool conditions = false;
  for (size_t i = 0; i < numeric; i++) conditions = conditions || sec[i].hasCondition;
  if (conditions) {
    for (size_t i = 0; i < numeric; i++) {
      if (sec[i].hasCondition && Matches(sec[i], x)) {
        // A section for values below something shows them without a sign.
        *dropSign = sec[i].op[0] == '<' && sec[i].operand <= 0;
        return &sec[i];
      }
      if (!sec[i].hasCondition) {
        // The section without a condition shows the rest.
        *dropSign = i == 1 && x < 0;
        return &sec[i];
      }
    }
    return &sec[0];
  }
  if (numeric >= 3 && x == 0) return &sec[2];
  // The second section is expected to mark negatives itself: -5 under "0;(0)" is passed on as 5
  // and shown as "(5)". With only two sections zero stays in the first.
  if (numeric >= 2 && x < 0) {
    *dropSign = true;
    return &sec[1];
  }
  return &sec[0];
}

// v in decimal, with leading zeros to `width` digits.
std::string Digits(int64_t v, int width) {
  std::string t = std::to_string(v);
  if (static_cast<int>(t.size()) < width) t.insert(0, static_cast<size_t>(width) - t.size(), '0');
  return t;
}

constexpr const char* kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongMonths[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// A date or time section; false when x lies outside the calendar.
bool DateText(double x, const FormatSection& s, bool date1904, std::string* out) {
  // False sends the caller to the General text instead, which is how a negative value that keeps
  // its sign is shown under a date format.
  if (!std::isfinite(x) || x < 0) return false;
  if (date1904) x += 1462;  // 1 January 1904 is day 1,462 of the 1900 count
  if (x >= 2958466) return false;
  // Rounded to the part of a second shown.
  double unitsPerSecond = std::pow(10.0, s.subSecondDigits);
  // Rounding the whole value before it is split lets a carry reach every part: 0.999999 under
  // "h:mm:ss" is 86399.9 seconds, rounds to 86400 and gives day 1 at 0:00:00 rather than 23:59:60.
  double units = std::round(x * 86400.0 * unitsPerSecond);
  auto perDay = static_cast<int64_t>(86400 * unitsPerSecond);
  auto total = static_cast<int64_t>(units);
  int64_t day = total / perDay;
  int64_t inDay = total % perDay;
  int64_t secs = inDay / static_cast<int64_t>(unitsPerSecond);
  int64_t sub = inDay % static_cast<int64_t>(unitsPerSecond);
  int hours = static_cast<int>(secs / 3600), mins = static_cast<int>(secs % 3600 / 60),
      sec = static_cast<int>(secs % 60);
  // The calendar is asked only when a year, month or day is shown, so plain times and elapsed
  // hours do not depend on it.
  bool needDate = false;
  for (const Tok& k : s.tokens)
    needDate = needDate || k.type == Tok::Year || k.type == Tok::Month || k.type == Tok::Day;
  DateStruct d{0, 0, 1, "Jan"};
  if (needDate) {
    if (day == 0) {
      d = DateStruct{0, 0, 1, "Jan"};  // day 0 is shown as 0 January 1900
    } else if (!FillDateStruct(static_cast<double>(day), &d)) {
      return false;
    }
  }
  // Index into the day names, 0 for Sunday: day 1 gives 7 % 7 = 0, and day 7 gives 13 % 7 = 6,
  // Saturday.
  int weekday = static_cast<int>((day + 6) % 7);
  // Keeps the days, unlike secs: 1.5 under "[h]:mm" is 129600 seconds and shows 36:00.
  int64_t totalSecs = total / static_cast<int64_t>(unitsPerSecond);
  // An elapsed part takes the whole count; the smaller parts after it what is left.
  bool elapsedH = false, elapsedM = false;
  for (const Tok& k : s.tokens) {
    elapsedH = elapsedH || k.type == Tok::ElapsedHours;
    elapsedM = elapsedM || k.type == Tok::ElapsedMinutes;
  }
  std::string o;
  for (const Tok& k : s.tokens) {
    switch (k.type) {
      case Tok::Literal: o += k.text; break;
      case Tok::Year: {
        int year = d.year + 1900;
        o += k.count <= 2 ? Digits(year % 100, 2) : std::to_string(year);
        break;
      }
      case Tok::Month:
        // One or two letters give the number, three the short name, five the first letter alone,
        // and four or more than five the full name.
        if (k.count <= 2)
          o += Digits(d.mon, k.count);
        else if (k.count == 3)
          o += d.month;
        else if (k.count == 5)
          o += kLongMonths[d.mon - 1][0];
        else
          o += kLongMonths[d.mon - 1];
        break;
      case Tok::Day:
        if (k.count <= 2)
          o += Digits(d.day, k.count);
        else
          o += (k.count == 3 ? kShortDays : kLongDays)[weekday];
        break;
      case Tok::Hour: {
        int h = hours;
        // Maps 0 and 12 to 12, and 13 to 1; without an AM/PM part the 24-hour value stays.
        if (s.twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        o += Digits(h, k.count >= 2 ? 2 : 1);
        break;
      }
      case Tok::Minute: o += Digits(mins, k.count >= 2 ? 2 : 1); break;
      case Tok::Second: o += Digits(sec, k.count >= 2 ? 2 : 1); break;
      case Tok::SubSecond: {
        char b[24];
        std::snprintf(b, sizeof b, ".%0*lld", k.count > 3 ? 3 : static_cast<int>(k.count),
                      static_cast<long long>(sub));
        o += b;
        break;
      }
      case Tok::AmPm:
        if (k.count == 1)
          o += hours < 12 ? k.text : (k.text == "a" ? "p" : "P");
        else
          o += hours < 12 ? k.text : (k.text == "am" ? "pm" : "PM");
        break;
      case Tok::ElapsedHours: o += Digits(totalSecs / 3600, k.count); break;
      case Tok::ElapsedMinutes:
        o += Digits(elapsedH ? (totalSecs / 60) % 60 : totalSecs / 60, k.count);
        break;
      case Tok::ElapsedSeconds:
        o += Digits((elapsedH || elapsedM) ? totalSecs % 60 : totalSecs, k.count);
        break;
      default: break;
    }
  }
  *out = o;
  return true;
}

// Integer digits placed in a section's integer placeholders: at least the '0' places, blanks
// for the '?' places, thousands separators when asked for.
std::string WholeText(std::string digits, const FormatSection& s) {
  if (digits == "0" && s.intZeros == 0) digits.clear();  // "#.##" shows ".5"
  if (static_cast<int>(digits.size()) < s.intZeros)
    digits.insert(0, static_cast<size_t>(s.intZeros) - digits.size(), '0');
  if (s.thousands) digits = AddCommas(digits, 0);
  // '?' places left of the digits are blanks.
  int width = s.intZeros + s.intQueries;
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  return digits;
}

// Places after the point: '#' places drop their trailing zeros, '?' places show blanks.
std::string FracText(std::string frac, const FormatSection& s) {
  size_t keep = frac.size();
  while (keep > static_cast<size_t>(s.fracZeros) && frac[keep - 1] == '0') keep--;
  frac.resize(keep);
  if (frac.size() < static_cast<size_t>(s.fracRequired))
    frac.append(static_cast<size_t>(s.fracRequired) - frac.size(), ' ');
  return frac;
}

// The integer digits one integer placeholder each, when literal text stands between those
// placeholders ("000\-00\-0000", "###\-####"): from the right, the first placeholder taking
// any digits left over, a placeholder without a digit showing a blank for '?' and nothing for
// '#' (the '0' places have their zeros already). Empty when no text splits them, or when
// thousands separators are shown (the digits then stay whole at the first placeholder).
std::vector<std::string> SplitWhole(const FormatSection& s, const std::string& whole) {
  std::vector<const Tok*> places;
  bool gap = false, split = false;
  for (const Tok& k : s.tokens) {
    if (k.type == Tok::Point || k.type == Tok::Exponent) break;
    if (IsPlaceholder(k.type)) {
      // Text splits the digits only when placeholders stand on both sides of it; text before the
      // first or after the last one does not count.
      split = split || (gap && !places.empty());
      places.push_back(&k);
      gap = false;
    } else if (k.type == Tok::Literal && !k.text.empty()) {
      gap = true;
    }
  }
  if (!split || s.thousands) return {};
  std::vector<std::string> parts(places.size());
  size_t n = places.size();
  // "000-00-0000" has nine places: for 1234567890 the first takes "12" and the others one digit
  // each, which shows 1234-56-7890.
  if (whole.size() >= n) {
    parts[0] = whole.substr(0, whole.size() - n + 1);
    for (size_t i = 1; i < n; i++) parts[i] = whole.substr(whole.size() - n + i, 1);
  } else {
    size_t empty = n - whole.size();
    for (size_t i = 0; i < n; i++)
      parts[i] = i >= empty ? whole.substr(i - empty, 1)
                            : (places[i]->type == Tok::Query ? std::string(" ") : std::string());
  }
  return parts;
}

// Emits the tokens of a number section with the parts computed: whole, fraction and exponent
// texts are written at their first placeholder.
std::string Emit(const FormatSection& s, const std::string& whole, const std::string& frac,
                 const std::string& exponent, const std::string& general) {
  std::vector<std::string> parts = SplitWhole(s, whole);
  size_t part = 0;
  std::string o;
  bool wroteWhole = false, wroteFrac = false, afterPoint = false, afterExp = false;
  for (const Tok& k : s.tokens) {
    switch (k.type) {
      case Tok::Literal: o += k.text; break;
      case Tok::Zero:
      case Tok::Hash:
      case Tok::Query:
        if (afterExp) break;
        if (afterPoint) {
          if (!wroteFrac) o += frac;
          wroteFrac = true;
        } else if (!parts.empty()) {
          if (part < parts.size()) o += parts[part++];
          wroteWhole = true;
        } else {
          if (!wroteWhole) o += whole;
          wroteWhole = true;
        }
        break;
      case Tok::Point:
        // A format such as ".00" has no integer placeholder before the point, so the whole digits
        // must go out here: 12.5 gives "12.50", while 0.5 gives ".50" because WholeText emptied
        // its "0".
        if (!wroteWhole) o += whole;
        wroteWhole = true;
        o += '.';
        afterPoint = true;
        break;
      case Tok::Percent: o += '%'; break;
      case Tok::Exponent:
        if (!wroteWhole) o += whole;
        wroteWhole = true;
        o += exponent;
        afterExp = true;
        break;
      case Tok::General:
      case Tok::At: o += general; break;
      default: break;
    }
  }
  return o;
}

// The nearest fraction to f (0 <= f < 1) with a denominator of at most maxDen.
void BestFraction(double f, int maxDen, long* num, long* den) {
  *num = 0;
  *den = 1;
  double best = f;
  for (long d = 1; d <= maxDen; d++) {
    long n = std::lround(f * static_cast<double>(d));
    double err = std::fabs(f - static_cast<double>(n) / static_cast<double>(d));
    // The margin keeps the smallest denominator when later ones are equally close: 0.5 takes 1/2,
    // and 2/4 does not replace it.
    if (err < best - 1e-12) {
      best = err;
      *num = n;
      *den = d;
    }
  }
}

std::string FractionText(double ax, const FormatSection& s) {
  // The placeholders before the numerator's group show the whole number, when there are any;
  // without them the fraction is improper (7/4).
  const auto& t = s.tokens;
  size_t slash = 0;
  while (slash < t.size() && t[slash].type != Tok::Slash) slash++;
  // Steps back over the numerator's placeholders. In "# ?/?" numStart lands on the '?', and the
  // '#' before the blank makes hasWhole true; in "?/?" nothing is left before it and 1.75 is shown
  // as 7/4.
  size_t numStart = slash;
  while (numStart > 0 && IsPlaceholder(t[numStart - 1].type)) numStart--;
  bool hasWhole = false;
  for (size_t k = 0; k < numStart; k++) hasWhole = hasWhole || IsPlaceholder(t[k].type);
  double whole = hasWhole ? std::floor(ax) : 0;
  double f = ax - whole;
  long num, den;
  if (s.denominator > 0) {
    den = s.denominator;
    num = std::lround(f * static_cast<double>(den));
  } else {
    int maxDen = 1;
    // One place allows denominators up to 9, two up to 99, and the count is cut at four, or 9999,
    // which bounds the search loop.
    for (int i = 0; i < s.denominatorPlaces && i < 4; i++) maxDen *= 10;
    BestFraction(f, maxDen > 1 ? maxDen - 1 : 9, &num, &den);
  }
  // Rounding filled the fraction: 1.97 under "# ?/?" comes back as 1/1 and is carried to 2.
  if (hasWhole && num == den && num != 0) {
    whole += 1;
    num = 0;
  }
  // The whole number is left out when it is zero and a fraction follows, so 0.75 shows "3/4"; zero
  // itself still shows "0".
  std::string wholeText = hasWhole && (whole != 0 || num == 0) ? FixedText(whole, 0) : "";
  std::string o;
  bool wrote = false;
  for (size_t k = 0; k < numStart; k++) {
    if (IsPlaceholder(t[k].type)) {
      if (!wrote) o += wholeText;
      wrote = true;
    } else if (t[k].type == Tok::Literal) {
      // The blank between the whole number and the fraction goes with both shown.
      if (k + 1 == numStart && hasWhole && (num == 0 || wholeText.empty())) continue;
      o += t[k].text;
    }
  }
  if (num == 0) {
    if (!hasWhole) o += "0";
  } else {
    o += std::to_string(num) + "/" + std::to_string(den);
  }
  bool pastDenominator = false;
  for (size_t k = slash + 1; k < t.size(); k++) {
    if (IsPlaceholder(t[k].type)) continue;
    if (t[k].type == Tok::Literal && (pastDenominator || s.denominator > 0 || k > slash + 1)) {
      o += t[k].text;
      pastDenominator = true;
    }
  }
  return o;
}

std::string NumberSection(double x, const FormatSection& s, bool dropSign, int generalChars) {
  bool negative = x < 0 && !dropSign;
  double ax = std::fabs(x);
  std::string sign = negative ? "-" : "";
  if (s.general || s.text) {
    // GeneralText gets the size without the sign, which goes in front of the whole section. For
    // the empty format string there are no tokens, and the number is then the entire text.
    std::string g = GeneralText(ax, generalChars);
    return sign + (s.tokens.empty() ? g : Emit(s, "", "", "", g));
  }
  // A fraction leaves intPlaces and fracPlaces at 0, so it has to be asked for by itself.
  bool anyPlaceholder = s.intPlaces + s.fracPlaces > 0 || s.fraction;
  if (!anyPlaceholder) return Emit(s, "", "", "", "");  // literal text alone
  // Percent and scaling come before rounding, so that the places shown are those of the final
  // number: 0.12345 under "0.0%" is 12.345 and shows 12.3%.
  for (int i = 0; i < s.percents; i++) ax *= 100;
  for (int i = 0; i < s.scale; i++) ax /= 1000;
  if (s.fraction) return sign + FractionText(ax, s);
  std::string whole, frac, exponent;
  if (s.scientific) {
    int places = s.intPlaces > 0 ? s.intPlaces : 1;
    // More than one integer place, not all of them '0', asks for exponents in steps of that many.
    // "##0.0E+0" has three: 12345 has e = 4, shift gives 3 and 12.3E+3 is shown. For a negative
    // exponent the step goes down, -4 to -6, which keeps at least one digit before the point.
    bool grouped = places > 1 && s.intZeros < places;
    int e = ax > 0 ? static_cast<int>(std::floor(std::log10(ax))) : 0;
    auto shift = [&](int exp10) {
      if (grouped) {
        int g = exp10 >= 0 ? exp10 / places * places : -((-exp10 + places - 1) / places) * places;
        return g;
      }
      return exp10 - (places - 1);
    };
    int ex = shift(e);
    RoundDecimal(ax / std::pow(10.0, ex), s.fracPlaces, &whole, &frac);
    // Rounding can add a digit: 9.996 under "0.00E+00" first gives 10.00. The exponent then moves
    // up and the rounding is done again, giving 1.00E+01.
    if (static_cast<int>(whole.size()) > places && ax > 0) {
      ex += grouped ? places : 1;
      RoundDecimal(ax / std::pow(10.0, ex), s.fracPlaces, &whole, &frac);
    }
    int expDigits = 0;
    bool plus = false;
    bool afterExp = false;
    for (const Tok& k : s.tokens) {
      if (k.type == Tok::Exponent) {
        afterExp = true;
        plus = k.count == 1;
      } else if (afterExp && IsPlaceholder(k.type)) {
        expDigits++;
      }
    }
    std::string digits = std::to_string(ex < 0 ? -ex : ex);
    if (static_cast<int>(digits.size()) < expDigits)
      digits.insert(0, static_cast<size_t>(expDigits) - digits.size(), '0');
    exponent = std::string("E") + (ex < 0 ? "-" : (plus ? "+" : "")) + digits;
  } else {
    RoundDecimal(ax, s.fracPlaces, &whole, &frac);
  }
  // whole and frac are left as rounded, because the sign test below needs the plain digits: -0.001
  // under "0.00" rounds to 0.00 and loses its sign.
  std::string w = WholeText(whole, s);
  std::string fr = FracText(frac, s);
  // A value that rounds to zero shows no sign.
  if (negative && whole == "0" && frac.find_first_not_of('0') == std::string::npos) sign.clear();
  return sign + Emit(s, w, fr, exponent, "");
}

}  // namespace

NumberFormat ClassifyFormat(std::string_view text) {
  NumberFormat f;
  size_t at = 0;
  // The body runs before the test, so an empty string still yields one section and sections[0]
  // below is valid.
  do {
    f.sections.push_back(ReadSection(text, &at));
    Settle(&f.sections.back());
  } while (at < text.size());
  // The loop stops at the end of the text and would miss the empty section after a last ';'. "0;"
  // thus has two, and negatives are hidden.
  if (!text.empty() && text.back() == ';') f.sections.push_back(FormatSection{});
  const FormatSection& s = f.sections[0];
  f.decimals = s.fracPlaces;
  f.thousands = s.thousands;
  // A dollar sign or any byte outside ASCII in the literal text marks currency, which takes in the
  // euro sign but also any other such character.
  bool currency = false;
  for (const Tok& k : s.tokens)
    if (k.type == Tok::Literal)
      for (char c : k.text)
        currency = currency || c == '$' || static_cast<unsigned char>(c) >= 0x80;
  bool date = false, time = false, elapsed = false;
  for (const Tok& k : s.tokens) {
    date = date || k.type == Tok::Year || k.type == Tok::Month || k.type == Tok::Day;
    time = time || k.type == Tok::Hour || k.type == Tok::Minute || k.type == Tok::Second;
    elapsed = elapsed || k.type == Tok::ElapsedHours || k.type == Tok::ElapsedMinutes ||
              k.type == Tok::ElapsedSeconds;
  }
  // The order settles mixed formats: "[h]:mm" has a time part too but is Elapsed, and "$0%" is
  // Percent, not Currency.
  if (elapsed)
    f.kind = FormatKind::Elapsed;
  else if (date && time)
    f.kind = FormatKind::DateTime;
  else if (date)
    f.kind = FormatKind::Date;
  else if (time)
    f.kind = FormatKind::Time;
  else if (s.text && s.intPlaces == 0)
    f.kind = FormatKind::Text;
  else if (s.general || (s.intPlaces + s.fracPlaces == 0 && !s.fraction))
    f.kind = FormatKind::General;
  else if (s.fraction)
    f.kind = FormatKind::Fraction;
  else if (s.scientific)
    f.kind = FormatKind::Scientific;
  else if (s.percents > 0)
    f.kind = FormatKind::Percent;
  else if (currency)
    f.kind = FormatKind::Currency;
  else
    f.kind = FormatKind::Number;
  // "" and literal-only first sections with no placeholder read as General when the whole
  // string is empty; a literal-only format keeps its text.
  if (text.empty()) f.sections[0].general = true;
  return f;
}

std::string FormatNumber(double x, const NumberFormat& f, bool date1904, int generalChars) {
  if (std::isnan(x) || std::isinf(x)) return {};
  bool dropSign;
  const FormatSection* s = Choose(f, x, &dropSign);
  if (s->isDate) {
    std::string out;
    // A section that drops the sign gets the size of x, as DateText refuses negative values. When
    // it refuses, x itself is shown as a General number.
    if (DateText(dropSign ? std::fabs(x) : x, *s, date1904, &out)) return out;
    return GeneralText(x, generalChars);
  }
  if (s->tokens.empty() && !s->general) return {};  // an empty section hides its values
  return NumberSection(x, *s, dropSign, generalChars);
}

std::string FormatText(std::string_view text, const NumberFormat& f) {
  const FormatSection* s = nullptr;
  // Text uses the fourth section, or a lone section with '@'; under other formats it passes
  // unchanged. With "0;0;0;" the fourth section is empty and the text is hidden.
  if (f.sections.size() >= 4)
    s = &f.sections[3];
  else if (f.sections.size() == 1 && f.sections[0].text)
    s = &f.sections[0];
  if (s == nullptr) return std::string(text);
  std::string o;
  for (const Tok& k : s->tokens) {
    if (k.type == Tok::Literal)
      o += k.text;
    else if (k.type == Tok::At)
      o += text;
  }
  return o;
}

const char* BuiltinFormatText(int number) {
  static constexpr const char* kFirst[23] = {
      "General",
      "0",
      "0.00",
      "#,##0",
      "#,##0.00",
      "\"$\"#,##0_);\\(\"$\"#,##0\\)",
      "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
      "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
      "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
      "0%",
      "0.00%",
      "0.00E+00",
      "# ?/?",
      "# ?\?/?\?",
      "m/d/yy",
      "d-mmm-yy",
      "d-mmm",
      "mmm-yy",
      "h:mm AM/PM",
      "h:mm:ss AM/PM",
      "h:mm",
      "h:mm:ss",
      "m/d/yy h:mm",
  };
  // 23..36 are the locale's own.
  static constexpr const char* kLater[13] = {
      "#,##0_);\\(#,##0\\)",
      "#,##0_);[Red]\\(#,##0\\)",
      "#,##0.00_);\\(#,##0.00\\)",
      "#,##0.00_);[Red]\\(#,##0.00\\)",
      "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
      "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
      "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)",
      "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)",
      "mm:ss",
      "[h]:mm:ss",
      "mm:ss.0",
      "##0.0E+0",
      "@",
  };
  // Numbers from 23 to 36 and those outside 0 to 49 give nullptr, which a caller must test for
  // before using the result as a string.
  if (number >= 0 && number < 23) return kFirst[number];
  if (number >= 37 && number < 50) return kLater[number - 37];
  return nullptr;
}

}  // namespace shc
