// The Q&A Write filter: the text follows a six-byte marker and ends 1000 bytes before the end
// of the file; 7-bit text only, a carriage return ends a line, 238 with a high byte ends the text.
#pragma once

#include <wpview/wpdata.h>

namespace zkqw {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

}  // namespace zkqw
