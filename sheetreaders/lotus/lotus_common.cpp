/*
 * Converts Lotus column widths and label prefixes into what the grid paints, keeping no state
 * between calls.
 */
#include "lotus_common.h"

namespace lotus {

BYTE ColumnEntry(int width) {
  int w = width + kColumnMargin;
  // Capped before the cast: a sum of 256 would wrap to 0 in a BYTE.
  return static_cast<BYTE>(w > 255 ? 255 : w);
}

uint16_t LabelByPrefix(char prefix, std::string_view text, int width, bool barFills,
                       std::string* out) {
  switch (prefix) {
    case '\'': *out = text; return ALIGN_LEFT;
    case '"': *out = text; return ALIGN_RIGHT;
    case '^': *out = text; return ALIGN_CENTRE;
    case '|':
      // *out stays as the caller passed it, as with an empty repeating label or an unknown prefix.
      if (!barFills) return ALIGN_LEFT;
      [[fallthrough]];
    case '\\':
      // A repeating label fills its cell with its first character.
      if (!text.empty()) *out = std::string(static_cast<size_t>(width), text[0]);
      return ALIGN_LEFT;
    default: return ALIGN_LEFT;
  }
}

}  // namespace lotus
