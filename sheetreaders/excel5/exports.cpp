// ZKXL5.so: the six entry points of the Excel 5 reader and the texts it shows.
#include "frame/frame.h"
#include "reader_exports.h"
#include "zkxl5.h"

SHEET_EXPORT_ENTRY_POINTS(zkxl5)

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_PROTECTED, TXT_PROTECTED},
    {0, nullptr},
};
