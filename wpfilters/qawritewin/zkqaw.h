// The Q&A Write for Windows filter: a fixed header gives the text's offset and length; 7-bit
// text only, the byte 1 ends a line.
#pragma once

#include <wpview/wpdata.h>

namespace zkqaw {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

}  // namespace zkqaw
