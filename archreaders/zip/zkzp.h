// ZKZP: the ZIP directory reader. Reads the end-of-central-directory record and the central
// directory (never the member data) and fills one ArcEntry per member.
#pragma once

#include <archview/arcdata.h>

#include <string>

namespace zkzp {

// The entry point: 1 listed, 0 not a readable ZIP, 3 cannot be opened (message shown),
// 4 not enough memory.
int16_t ReadZipFile(ArcDataStruct* r);

// The method text for a ZIP method number ("Stored", "Deflated", ..., "Unknown").
std::string MethodText(unsigned method);

}  // namespace zkzp
