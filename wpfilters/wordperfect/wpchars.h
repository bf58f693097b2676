// WordPerfect's extended characters (a character set and a number within it) as display codes
// of the Windows-1252 character set. Shared by the WordPerfect 5 and WordPerfect 6 filters.
#pragma once

#include <tess/types.h>
#include <wpview/wpdata.h>

namespace wpx {

// The display code of character `number` of WordPerfect character set `set`, or 0 when the
// character is undefined and shows nothing. A defined character without a Windows-1252 form is
// shown as its base letter (an accented letter) or '?': text is never dropped silently.
BYTE Wp5Extended(BYTE set, BYTE number);
BYTE Wp6Extended(BYTE set, BYTE number);

// Names in the record the Unicode characters of that character when `shown`, its display code,
// is only a stand-in for them (a character without a Windows-1252 form, a near form, a
// syllable of several characters); names nothing otherwise.
void NameWp5Extended(WPDataStruct* r, BYTE shown, BYTE set, BYTE number);
void NameWp6Extended(WPDataStruct* r, BYTE shown, BYTE set, BYTE number);

}  // namespace wpx
