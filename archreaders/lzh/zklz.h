// ZKLZ: the LZH directory reader. Walks the chain of member headers (levels 0, 1 and 2) of a
// plain or self-extracting archive and fills one ArcEntry per member.
#pragma once

#include <archview/arcdata.h>

namespace zklz {

// The entry point: 1 listed (also an archive that ends at once, with no members), 0 not a
// readable LZH archive, 3 cannot be opened (message shown), 4 not enough memory.
int16_t ReadZipFile(ArcDataStruct* r);

// Where the first header of a self-extracting archive is looked for first.
constexpr uint32_t kSfxHeaderOffset = 1945;
// How far into a self-extracting archive the first header is searched for otherwise.
constexpr uint32_t kSfxSearchBytes = 65536;

}  // namespace zklz
