// ZKWDB3.so: the ten entry points of the Works 3 database reader and the texts it shows.
#include <dbview/reader_exports.h>

#include "frame/frame.h"
#include "zkwdb3.h"

DB_EXPORT_ENTRY_POINTS(zkwdb3)

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTREADDB},
    {IDS_NOMEMORY, TXT_NOMEMORY_VIEWER},
    {0, nullptr},
};
