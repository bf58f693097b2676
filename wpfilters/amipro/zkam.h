// The Ami Pro filter: the text follows the "[edoc]" section marker; tags in angle brackets and
// style names between two '@' are hidden, escapes give the characters above 127.
#pragma once

#include <wpview/wpdata.h>

namespace zkam {

int16_t ReadHeader(WPDataStruct* r);
void FirstPage(WPDataStruct* r);
int16_t NextChar(WPDataStruct* r);
int16_t WordWrap(WPDataStruct* r, int16_t* count);
int16_t LineLength(HDC dc, int16_t character, int16_t mode);

}  // namespace zkam
