// The Works word-processor filter: 7-bit text of a single-stream document (text from byte 256)
// or of a compound file (text located by its record); a line feed ends a line.
#pragma once

#include <wpview/wpdata.h>

namespace zkwps {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

}  // namespace zkwps
