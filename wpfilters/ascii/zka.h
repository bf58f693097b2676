// The plain-text filter: every byte is text, line feeds end lines, carriage returns take no
// place, a NUL byte shows as a space. The entry points' logic, linked into ZKA.so (which
// exports it) and into the tests.
#pragma once

#include <wpview/wpdata.h>

namespace zka {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);
int32_t PassLines(WPDataStruct* r, int32_t lines, uint64_t before, DWORD* marks, uint32_t room,
                  BOOL* ended);

}  // namespace zka
