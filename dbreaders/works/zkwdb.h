// The Works database reader: the ten entry points of the database reader contract over plain
// Works database files, and the texts of their cells.
#pragma once

#include <dbview/dbdata.h>

#include <string>

#include "reader_api.h"
#include "wdbcore.h"

namespace zkwdb {

DB_READER_API

// The Format the entry points are bound to.
extern const wdb::Format kFormat;

}  // namespace zkwdb
