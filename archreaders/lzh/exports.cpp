// ZKLZ.so's one entry point, bound by the viewer as "ReadZipFile". Nothing escapes it.
#include "arcreader.h"
#include "zklz.h"

TESS_EXPORT int16_t READZIPFILE(ArcDataStruct* r) noexcept {
  return arc::GuardedRead(r, &zklz::ReadZipFile);
}
