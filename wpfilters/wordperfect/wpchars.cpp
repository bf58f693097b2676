#include "wpchars.h"

#include <tess/hooks.h>

namespace wpx {
namespace {

#include "wpchars_table.inc"
#include "wpchars_unicode.inc"

// Character set 1 (multinational), numbers 0..73: the diacritics 0..22 as the nearest ASCII
// mark (the comma above, 9, and the modifier apostrophe, 11, stand for apostrophes in text),
// then the accented Latin letters in WordPerfect's order (capital before small). From 74 on the
// order goes on with Ÿ ÿ Ã ã Đ đ Ø ø Õ õ Ý ý Ð ð Þ þ and the letters of Latin Extended-A, which
// the generated table holds.
constexpr BYTE kMultinational[74] = {
    0x60, 0x2E, 0x7E, 0x5E, 0x5F, 0x2F, 0x20, 0x20, 0x2D, 0x27, 0x20, 0x92, 0x2C, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xDF, 0x20, 0x20, 0xC1, 0xE1, 0xC2, 0xE2,
    0xC4, 0xE4, 0xC0, 0xE0, 0xC5, 0xE5, 0xC6, 0xE6, 0xC7, 0xE7, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB,
    0xEB, 0xC8, 0xE8, 0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF, 0xCC, 0xEC, 0xD1, 0xF1, 0xD3, 0xF3,
    0xD4, 0xF4, 0xD6, 0xF6, 0xD2, 0xF2, 0xDA, 0xFA, 0xDB, 0xFB, 0xDC, 0xFC, 0xD9, 0xF9,
};
constexpr BYTE kMultinationalSet = 1;
constexpr BYTE kMultinationalMarks = 23;                  // numbers 0..22 are diacritics
constexpr BYTE kCapitalDStroke = 78, kSmallDStroke = 79;  // shown as Ð and ð, their look-alikes

BYTE Lookup(const BYTE (&table)[16][256], BYTE set, BYTE number) {
  if (set == kMultinationalSet) {
    if (number < sizeof kMultinational) return kMultinational[number];
    if (number == kCapitalDStroke) return 0xD0;
    if (number == kSmallDStroke) return 0xF0;
  }
  if (set >= 16) return 0;
  return table[set][number];
}

constexpr uint32_t kSequence = 0x80000000u;

template <size_t N>
void Name(const uint32_t (&table)[16][256], const uint32_t (&sequences)[N][3], WPDataStruct* r,
          BYTE shown, BYTE set, BYTE number) {
  // The diacritics of the multinational set stay the ASCII marks they are shown as (9 and 11
  // are apostrophes in text).
  if (shown == 0 || set >= 16 || (set == kMultinationalSet && number < kMultinationalMarks)) return;
  const uint32_t u = table[set][number];
  if (u == 0) return;
  if ((u & kSequence) == 0) {
    if (TessCharToUnicode(ANSI_CHARSET, shown) != u) WPNameChar(r, u);
    return;
  }
  const uint32_t i = u & ~kSequence;
  if (i >= N) return;
  DWORD chars[3];
  int n = 0;
  for (uint32_t c : sequences[i])
    if (c != 0) chars[n++] = c;
  WPNameChars(r, chars, n);
}

}  // namespace

void NameWp5Extended(WPDataStruct* r, BYTE shown, BYTE set, BYTE number) {
  Name(kWp5Unicode, kWp5UnicodeSequences, r, shown, set, number);
}
void NameWp6Extended(WPDataStruct* r, BYTE shown, BYTE set, BYTE number) {
  Name(kWp6Unicode, kWp6UnicodeSequences, r, shown, set, number);
}

BYTE Wp5Extended(BYTE set, BYTE number) {
  return Lookup(kWp5Extended, set, number);
}
BYTE Wp6Extended(BYTE set, BYTE number) {
  return Lookup(kWp6Extended, set, number);
}

}  // namespace wpx
