// ZKZP.so's one entry point, bound by the viewer as "ReadZipFile". Nothing may escape it: any
// exception, an allocation failure included, gives the answer for "not enough memory" or
// "not a readable archive" with the listing released.
#include <new>

#include "arcreader.h"
#include "zkzp.h"

TESS_EXPORT int16_t READZIPFILE(ArcDataStruct* r) noexcept {
  try {
    return zkzp::ReadZipFile(r);
  } catch (const std::bad_alloc&) {
    arc::FreeListing(r);
    arc::FreeWork(r);
    return ARC_READ_NOMEMORY;
  } catch (...) {
    arc::FreeListing(r);
    arc::FreeWork(r);
    return ARC_READ_BAD;
  }
}
