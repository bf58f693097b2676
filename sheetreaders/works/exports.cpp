// ZKMW3.so: the six entry points of the Works spreadsheet reader and the texts it shows.
#include "frame/frame.h"
#include "reader_exports.h"
#include "zkmw3.h"

SHEET_EXPORT_ENTRY_POINTS(zkmw3)

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_PROTECTED, TXT_PROTECTED},
    {0, nullptr},
};
