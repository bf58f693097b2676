#include "wpchars.h"

namespace wpx {
namespace {

#include "wpchars_table.inc"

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

}  // namespace

BYTE Wp5Extended(BYTE set, BYTE number) {
  return Lookup(kWp5Extended, set, number);
}
BYTE Wp6Extended(BYTE set, BYTE number) {
  return Lookup(kWp6Extended, set, number);
}

}  // namespace wpx
