// The control library: the family's message box, exported by name. It is the platform's
// message box, with the box marked as shown through MsgBox.
#include <tess/hooks.h>
#include <tess/win.h>

TESS_EXPORT int MsgBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return TessShowMessageBox(owner, text, caption, style, TESS_BOX_MSGBOX);
}
