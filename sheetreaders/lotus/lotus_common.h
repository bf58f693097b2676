// What the two Lotus readers (WKS/WK1 and WK3/WK4) share beyond the reader core: column widths
// as the files give them, and a label's prefix and what it makes of the text.
#pragma once

#include <sheetview/sheetdata.h>

#include <string>
#include <string_view>

namespace lotus {

// A column width from the file as an entry of Columns (the margin added, at most 255).
BYTE ColumnEntry(int width);

// The painted text of a label by its prefix: "'" left, '"' right, "^" centred, "\" (and "|"
// where `barFills`) the first character repeated over the column's width `width`; any other
// prefix shows nothing. Answers the alignment.
uint16_t LabelByPrefix(char prefix, std::string_view text, int width, bool barFills,
                       std::string* out);

}  // namespace lotus
