// ZKQPW.so: the six entry points of the Quattro Pro for Windows reader and the texts it shows.
#include "frame/frame.h"
#include "reader_exports.h"
#include "zkqpw.h"

SHEET_EXPORT_ENTRY_POINTS(zkqpw)

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_PROTECTED, TXT_PROTECTED},
    {0, nullptr},
};
