// Comparing a reader's cells with gnumeric's ssconvert on the same file: the peer's CSV (raw
// values or values as formatted, one file per sheet when asked), and the rules by which a cell
// of ours equals the peer's: the same text, a number text equal to the raw value to the
// decimals it shows, a date or time of the same numbers and words, an error on both sides.
#pragma once

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostcore/host.h"

namespace sheetpeer {

using Rows = std::vector<std::vector<std::string>>;

inline std::string Slurp(const std::string& path) {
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
inline Rows ParseCsv(const std::string& text) {
  Rows rows;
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
inline bool PeerCsv(const std::string& file, const std::string& out, bool raw, Rows* rows) {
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
inline bool ParseShown(std::string s, double* value, int* decimals, bool* scientific) {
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

inline bool SameNumber(const std::string& ours, const std::string& peerRaw) {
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
inline std::vector<std::string> Tokens(const std::string& s) {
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

inline bool SameDate(const std::string& ours, const std::string& peer) {
  if (ours.find_first_of("/-:") == std::string::npos) return false;
  return !ours.empty() && Tokens(ours) == Tokens(peer);
}

inline std::string At(const Rows& rows, size_t r, size_t c) {
  return r < rows.size() && c < rows[r].size() ? rows[r][c] : std::string();
}

// Both sides show an error: ours as the formats name it, the peer's in its own words.
inline bool SameError(const std::string& ours, const std::string& peer) {
  return ours == "ERR" && peer.size() > 2 && peer.front() == '#';
}

// ssconvert's CSV of every sheet of `file` (out.0, out.1, ...): raw values or as formatted;
// read by the peer's importer `importer` ("Gnumeric_lotus:lotus") where it would not tell the
// format itself.
inline bool PeerSheets(const std::string& file, const std::string& out, bool raw,
                       std::vector<Rows>* sheets, const std::string& importer = "") {
  std::string cmd =
      "ssconvert -S " + (importer.empty() ? "" : "-I " + importer + " ") +
      "-T Gnumeric_stf:stf_assistant -O 'format=" + std::string(raw ? "raw" : "preserve") +
      " separator=, eol=unix' '" + file + "' '" + out + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  sheets->clear();
  for (int i = 0;; i++) {
    std::string part = out + "." + std::to_string(i);
    if (!std::filesystem::exists(part)) break;
    sheets->push_back(ParseCsv(Slurp(part)));
    std::filesystem::remove(part);
  }
  return !sheets->empty();
}

// A cell's name as the lists show it: "B7", "AA12".
inline std::string CellRef(size_t col, size_t row) {
  std::string letters;
  if (col >= 26) letters += static_cast<char>('A' + col / 26 - 1);
  letters += static_cast<char>('A' + col % 26);
  return letters + std::to_string(row + 1);
}

// The peer's text as our cells show it: control characters (a label's line ends) as blanks.
inline std::string Blanked(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return s;
}

// Whether our text `mine` (in the readers' character set) shows what the peer shows.
inline bool SameCell(const std::string& mine, const std::string& peer, const std::string& peerRaw) {
  std::string ours = hostcore::AnsiToUtf8(mine);
  return ours == peer || ours == peerRaw || ours == Blanked(peer) || SameNumber(ours, peerRaw) ||
         SameDate(ours, peer) || SameError(ours, peer);
}

// A reason the peer differs that holds for many cells: true when it explains ours and the
// peer's raw value.
using Explain = std::function<bool(const std::string& mine, const std::string& peerRaw)>;

// The peer writes a sheet from its first used row and column on: ours is cut the same way
// (its first row and column with a text).
inline Rows FromFirstUsed(const Rows& rows) {
  size_t top = rows.size(), left = SIZE_MAX;
  for (size_t r = 0; r < rows.size(); r++)
    for (size_t c = 0; c < rows[r].size(); c++)
      if (!rows[r][c].empty()) {
        top = std::min(top, r);
        left = std::min(left, c);
      }
  Rows out;
  for (size_t r = top; r < rows.size(); r++)
    out.emplace_back(rows[r].begin() + static_cast<long>(std::min(left, rows[r].size())),
                     rows[r].end());
  return out;
}

// Compares every cell of `ours` with the peer's sheet; each differing cell that neither
// `known` (keys "name!B7") nor `explain` accounts for goes to `differing`, the others are
// counted in `*explained`. Answers the count of cells compared.
inline size_t CompareSheet(const std::string& name, const Rows& ours, const Rows& shown,
                           const Rows& raw, const std::map<std::string, std::string>& known,
                           std::vector<std::string>* differing, const Explain& explain = nullptr,
                           size_t* explained = nullptr) {
  size_t compared = 0;
  size_t rows = std::max(ours.size(), raw.size());
  for (size_t r = 0; r < rows; r++) {
    size_t cols =
        std::max(r < ours.size() ? ours[r].size() : 0, r < raw.size() ? raw[r].size() : 0);
    for (size_t c = 0; c < cols; c++) {
      ++compared;
      std::string mine = At(ours, r, c);
      if (SameCell(mine, At(shown, r, c), At(raw, r, c))) continue;
      std::string where = name + "!" + CellRef(c, r);
      if (known.count(where) || (explain && explain(mine, At(raw, r, c)))) {
        if (explained != nullptr) ++*explained;
        continue;
      }
      differing->push_back(where + ": ours \"" + hostcore::AnsiToUtf8(mine) + "\", ssconvert \"" +
                           At(shown, r, c) + "\" (raw \"" + At(raw, r, c) + "\")");
    }
  }
  return compared;
}

// The first differing cells, one a line.
inline std::string FirstLines(const std::vector<std::string>& lines, size_t most = 60) {
  std::string list;
  for (size_t i = 0; i < lines.size() && i < most; i++) list += lines[i] + "\n";
  return list;
}

}  // namespace sheetpeer
