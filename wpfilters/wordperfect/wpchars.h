// WordPerfect's extended characters (a character set and a number within it) as display codes
// of the Windows-1252 character set. Shared by the WordPerfect 5 and WordPerfect 6 filters.
#pragma once

#include <tess/types.h>

namespace wpx {

// The display code of character `number` of WordPerfect character set `set`, or 0 when the
// character is undefined and shows nothing. A defined character without a Windows-1252 form is
// shown as its base letter (an accented letter) or '?': text is never dropped silently.
BYTE Wp5Extended(BYTE set, BYTE number);
BYTE Wp6Extended(BYTE set, BYTE number);

}  // namespace wpx
