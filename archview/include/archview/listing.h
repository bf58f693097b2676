// The listing line of one archive member, as the viewer paints, copies and prints it:
//   "\t<name>\t<size>\t<date>   <hh>:<mm><A|P>   <method>\t<directory>\t"
// with the date in the order of the profile's "iDate" (0 month-day-year, 1 day-month-year,
// 2 year-month-day; any other value gives an empty line). The year prints as years since 1900.
#pragma once

#include <archview/arcdata.h>

#include <cstddef>

namespace arcview {

// The longest line: 5 tabs, a size of 10 digits, a date of 9, the time of 6 with 6 blanks
// around it, and the text fields at their full widths (13, 10 and 84 bytes, should a reader
// leave one without its NUL).
constexpr size_t kMaxLineChars = 143;
// Bytes a copied line may take in the clipboard block, CR LF included.
constexpr size_t kCopyBytesPerLine = 150;

// Writes the line of `e` into `out` (NUL-terminated) and answers its length. `sizeText`
// (at least 11 bytes) receives the size in decimal when not null.
size_t FormatListingLine(const ArcEntry& e, int dateOrder, char* out, size_t outSize,
                         char* sizeText = nullptr);

// The line without its leading tab and its trailing tab, as copied.
size_t TrimmedLine(const char* line, size_t length, const char** start);

}  // namespace arcview
