// A module whose initialiser refuses to load.
#include <tess/win.h>

TESS_EXPORT int LIBMAIN(HINSTANCE, WORD, WORD, LPSTR) {
  return 0;
}
