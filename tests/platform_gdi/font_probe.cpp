// Resolves one face through the drawing engine and prints the family it got: a process of its
// own, so that the font configuration starts under the limits its parent sets.
#include <tess/hooks.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  LOGFONT lf{};
  lf.lfHeight = -13;
  lf.lfWeight = 400;
  std::strncpy(lf.lfFaceName, argc > 1 ? argv[1] : "Arial", LF_FACESIZE - 1);
  char family[128] = {};
  if (!TessGetResolvedFontFamily(&lf, family, sizeof family)) return 1;
  std::printf("%s\n", family);
  return 0;
}
