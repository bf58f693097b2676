// ZKXL.so: the six entry points of the Excel 2, 3 and 4 reader and the texts it shows.
#include "frame/frame.h"
#include "reader_exports.h"
#include "zkxl.h"

SHEET_EXPORT_ENTRY_POINTS(zkxl)

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_PROTECTED, TXT_PROTECTED},
    {IDS_NOMEMORY, TXT_NOMEMORY_SHEET},
    {0, nullptr},
};
