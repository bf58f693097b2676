// What the WordPerfect 5 and 6 filters share about the file: the prefix that places the
// document area, the break characters of their WordWrap, and their FirstPage.
#pragma once

#include <wpview/wpdata.h>

namespace wpx {

// WordWrap's break characters of both WordPerfect filters, among the characters NextChar shows.
inline bool IsWpcBreak(BYTE c) {
  return c == ' ' || c == '-' || c == '\t';
}

// The file's prefix holds, in bytes 4..7, the little-endian offset of the document area.
//
//   0      4        8                 16
//   | FF 'W' 'P' 'C' | document offset | product, type, version, ... |
constexpr DWORD kWpcDocOffsetAt = 4;
constexpr UINT kWpcHeaderRead = 9;  // the part of the prefix that is read

// ReadHeader of both WordPerfect filters (`version` 5 or 6, for the refusal reason): sets
// dwFileLen, dwDocEnd (the end of the file) and dwDocStart. A file too short to hold the offset,
// or whose document area would begin past its end, holds nothing to show and is refused (0, no
// message, the reason set); a file that cannot be opened is refused after the file-open
// routine's message.
int16_t ReadWpcHeader(WPDataStruct* r, int version);

// FirstPage of both WordPerfect filters; the WordPerfect 6 filter leaves bFound alone.
void WpcFirstPage(WPDataStruct* r, bool clearFound);

}  // namespace wpx
