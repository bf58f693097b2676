// The Word filter: Word 6 documents in compound files (found by the signature of their file
// information block), Word for Windows 1 and 2, and, for everything else, Word for DOS (and
// Windows Write, which shares its header). The text runs between two offsets; paragraph marks
// and line breaks end lines, field codes are hidden and their results shown. The entry points'
// logic, linked into ZKWD.so (which exports it) and into the tests.
#pragma once

#include <wpview/wpdata.h>

namespace zkwd {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

// The Word 6 search over a whole file held in memory (for the tests): the offset of the
// accepted file information block, or -1.
int64_t FindWord6Block(const BYTE* data, uint64_t size);

}  // namespace zkwd
