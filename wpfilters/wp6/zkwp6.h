// The WordPerfect 6 filter: the document area (from the offset in the file's prefix to the end
// of the file) as text, with WordPerfect's own line ends; functions are passed over, the soft
// and hard spaces and hyphens and the default international characters are shown, extended
// characters as their Windows-1252 form. The entry points' logic, linked into ZKWP6.so (which
// exports it) and into the tests.
#pragma once

#include <wpview/wpdata.h>

namespace zkwp6 {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

}  // namespace zkwp6
