// The Works 3 database reader: the ten entry points of the database reader contract over the
// record stream "MN0" of a compound file, and the texts of its cells.
#pragma once

#include <dbview/dbdata.h>

#include "reader_api.h"
#include "wdbcore.h"

namespace zkwdb3 {

DB_READER_API

extern const wdb::Format kFormat;

// The value of a compact number: bit 1 set, a signed 30-bit integer in the upper bits; else the
// upper half of a double (the two low bits cleared). Bit 0 set: divided by 100.
double CompactValue(uint32_t v);

}  // namespace zkwdb3
