// Pure layout and arithmetic of the hex viewer: nothing here reads a file or a window.
#include <algorithm>
#include <cstring>

#include "hexview.h"

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

void FormatHexText(char line[kHexLineChars], DWORD offset, const BYTE* bytes, int count) {
  std::memset(line, ' ', kHexLineChars);
  for (int d = 0; d < kHexOffsetDigits; ++d)
    line[d] = kHexDigits[(offset >> (4 * (kHexOffsetDigits - 1 - d))) & 0xF];
  count = std::clamp(count, 0, kHexLineBytes);
  for (int i = 0; i < count; ++i) {
    BYTE b = bytes[i];
    line[kHexFirstByteCol + 3 * i] = kHexDigits[b >> 4];
    line[kHexFirstByteCol + 3 * i + 1] = kHexDigits[b & 0xF];
    // Every byte value is drawn as the font's own character for it, control codes included.
    line[kHexCharCol + i] = static_cast<char>(b);
  }
}

int HexDigitPairValue(char high, char low) {
  auto value = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') ? u - '0' : static_cast<int>(u) - 55;
  };
  // Kept as an int: a pair with a character outside 0-9, A-F gives a value outside 0..255,
  // which must never be taken for a byte.
  return value(high) * 16 + value(low);
}

int HexNormalizeFindText(const char* text, char out[kHexFindChars]) {
  out[0] = '\0';
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  size_t stored = n + (n % 2);
  if (stored > static_cast<size_t>(kHexFindDigitsMax)) return -1;
  std::memcpy(out, text, n);
  if (n % 2) out[n++] = '0';
  out[n] = '\0';
  return static_cast<int>(n);
}

int HexMatchRects(const HexMatchGeometry& g, DWORD lineOffset, int row, RECT out[2]) {
  if (g.n <= 0 || g.CharWidth <= 0) return 0;
  const int64_t cw = g.CharWidth;
  const int64_t hs = g.HScrollPos;
  const int64_t start = g.dwFindStart;
  const int64_t line = lineOffset;
  const int64_t n = g.n;
  const int y = row * g.CharHeight;
  const int bottom = y + g.CharHeight - 1;
  int64_t hexLeft, hexRight, chrLeft, chrRight;
  if (start >= line && start < line + kHexLineBytes) {
    // The match starts on this line at byte k.
    const int64_t k = start - line;
    hexLeft = (3 * k - hs) * cw + (21 * cw) / 2;
    chrLeft = (kHexCharCol + k - hs) * cw + cw / 2;
    if (3 * k + 3 * n < 3 * kHexLineBytes) {
      hexRight = hexLeft + 3 * n * cw - cw;
      chrRight = chrLeft + n * cw;
    } else {
      hexRight = (57 - hs) * cw + cw / 2;
      chrRight = (75 - hs) * cw + cw / 2;
    }
  } else if (start < line && start + n > line) {
    // The match began on an earlier line; its remaining n - m bytes start at byte 0.
    const int64_t rest = n - (line - start);
    hexLeft = (21 * cw) / 2 - hs * cw;
    hexRight = hexLeft + 3 * rest * cw - cw;
    chrLeft = (kHexCharCol - hs) * cw + cw / 2;
    chrRight = chrLeft + rest * cw;
  } else {
    return 0;
  }
  // The hexadecimal rectangle never reaches into the margin left of the text; scrolled out of
  // sight altogether it is not inverted at all (an inverted rectangle with its edges crossed
  // would invert the wrong pixels).
  hexLeft = std::max<int64_t>(hexLeft, cw / 2);
  int count = 0;
  if (hexRight > hexLeft)
    out[count++] = RECT{static_cast<int>(hexLeft), y, static_cast<int>(hexRight), bottom};
  if (chrRight > chrLeft)
    out[count++] = RECT{static_cast<int>(chrLeft), y, static_cast<int>(chrRight), bottom};
  return count;
}

int HexVScrollMax(DWORD fileLen, int linesPerWindow) {
  int64_t lines = static_cast<int64_t>(fileLen / kHexLineBytes);
  int64_t max = lines - linesPerWindow;
  if (max <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(max, kHexVScrollLimit));
}

int HexHScrollMax(int clientWidth, int vBarWidth, int frameWidth, int charWidth) {
  if (charWidth <= 0) return 0;
  int64_t width =
      static_cast<int64_t>(clientWidth) + vBarWidth + 2 * static_cast<int64_t>(frameWidth);
  int64_t max = kHexHScrollColumns - width / charWidth;
  return static_cast<int>(std::clamp<int64_t>(max, 0, kHexHScrollColumns));
}

int HexThumbPos(DWORD top, int vmax, int64_t divisor) {
  if (divisor <= 0 || vmax <= 0) return 0;
  int64_t pos = static_cast<int64_t>(top) * vmax / divisor;
  return static_cast<int>(std::clamp<int64_t>(pos, 0, vmax));
}
