// ZKWDB.so: the ten entry points of the Works database reader and the texts it shows.
#include <dbview/reader_exports.h>

#include "frame/frame.h"
#include "zkwdb.h"

DB_EXPORT_ENTRY_POINTS(zkwdb)

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTREADDB},
    {IDS_NOMEMORY, TXT_NOMEMORY_VIEWER},
    {0, nullptr},
};
