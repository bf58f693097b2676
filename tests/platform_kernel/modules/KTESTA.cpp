// A module with an initialiser, exit procedure, capitalised entry points, ordinals and texts.
#include <tess/win.h>

static int gLibMainCalls = 0;
static int gWepCalls = 0;

TESS_EXPORT int LIBMAIN(HINSTANCE, WORD, WORD, LPSTR) {
  return ++gLibMainCalls, 1;
}
TESS_EXPORT int WEP(int) {
  return ++gWepCalls, 1;
}
TESS_EXPORT int NEXTCHAR() {
  return 767;
}
// Packs both counters into one number: one LIBMAIN call and no WEP call give 100, and a WEP call
// would make it 101.
TESS_EXPORT int GETCOUNTS() {
  return gLibMainCalls * 100 + gWepCalls;
}
// The row with a null pointer ends the table, so new entries go before it.
TESS_EXPORT const TessOrdinalEntry TessOrdinals[] = {
    {6, "NEXTCHAR"}, {9, "GETCOUNTS"}, {0, nullptr}};
TESS_EXPORT const TessStringEntry TessStrings[] = {{414, "Error"},
                                                   {418, "Unable to open %s."},
                                                   {500, "A longer text for truncation"},
                                                   {0, nullptr}};
