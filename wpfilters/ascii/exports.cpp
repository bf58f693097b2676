// ZKA.so's entry points, bound by the viewer by name. Nothing may escape them.
#include "filter_exports.h"
#include "zka.h"

WPF_EXPORT_ENTRY_POINTS(zka)

// The optional fast pass over whole lines; an exception answers -1 (the viewer then lays the
// lines out itself).
TESS_EXPORT int32_t PASSLINES(WPDataStruct* r, int32_t lines, uint64_t before, DWORD* marks,
                              uint32_t room, BOOL* ended) noexcept {
  try {
    return zka::PassLines(r, lines, before, marks, room, ended);
  } catch (...) {
    return -1;
  }
}
