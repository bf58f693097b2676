// The control library: the family's message box, exported by name.
#include <tess/win.h>

TESS_EXPORT int MsgBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return MessageBox(owner, text, caption, style);
}
