// Weak stand-ins for the window manager's side of the seam, so that the drawing engine links
// and runs (with no windows on screen) while the window manager is built; its real definitions
// replace these.
#include "internal.h"

namespace tess {

__attribute__((weak)) bool WindowClientOnScreen(HWND hwnd, RECT* clientOnScreen,
                                                RECT* visibleOnScreen) {
  if (clientOnScreen) *clientOnScreen = RECT{0, 0, 0, 0};
  if (visibleOnScreen) *visibleOnScreen = RECT{0, 0, 0, 0};
  return false;
}

__attribute__((weak)) HBRUSH WindowClassBrush(HWND hwnd) { return nullptr; }

}  // namespace tess
