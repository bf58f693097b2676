// The WordPerfect 5 filter: the document area (from the offset in the file's prefix to the end
// of the file) as text, with WordPerfect's own line ends; function codes are passed over, tab
// and indent codes show as a tab, extended characters as their Windows-1252 form. The entry
// points' logic, linked into ZKWP.so (which exports it) and into the tests.
#pragma once

#include <wpview/wpdata.h>

namespace zkwp {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

}  // namespace zkwp
