// The clipboard: one opener at a time, an owner set by EmptyClipboard, data handed over as
// movable global blocks (CF_TEXT and other memory formats) or bitmaps (CF_BITMAP) that belong
// to the clipboard from then on. A host hook hears of every change when the clipboard is
// closed; test switches make it busy or make it refuse data.
#include <map>

#include "gdi/gdi_internal.h"

namespace {

struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;
  bool changed = false;
  bool busy = false;
  bool refuses = false;
  TessClipboardHook hook = nullptr;
  void* hookContext = nullptr;
};

Clipboard& C() {
  static Clipboard c;
  return c;
}

void SetBitmapOwned(HANDLE h, bool owned) {
  if (auto* b = tess::gdi::As<tess::gdi::BitmapObj>(h, OBJ_BITMAP)) b->clipboardOwned = owned;
}

void Release(UINT format, HANDLE h) {
  if (!h) return;
  if (format == CF_BITMAP) {
    SetBitmapOwned(h, false);
    DeleteObject(h);
  } else {
    GlobalFree(static_cast<HGLOBAL>(h));
  }
}

}  // namespace

TESS_API BOOL OpenClipboard(HWND hwnd) {
  Clipboard& c = C();
  if (c.busy) return FALSE;
  if (c.open) return c.opener == hwnd ? TRUE : FALSE;
  c.open = true;
  c.opener = hwnd;
  c.changed = false;
  return TRUE;
}

TESS_API BOOL CloseClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  c.open = false;
  c.opener = nullptr;
  if (c.changed && c.hook) {
    c.changed = false;
    if (c.data.empty()) c.hook(c.hookContext, 0, nullptr);
    for (const auto& [format, h] : c.data) c.hook(c.hookContext, format, h);
  }
  c.changed = false;
  return TRUE;
}

TESS_API BOOL EmptyClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  for (const auto& [format, h] : c.data) Release(format, h);
  c.data.clear();
  c.owner = c.opener;
  c.changed = true;
  return TRUE;
}

TESS_API HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& c = C();
  if (!c.open || c.refuses || format == 0) return nullptr;
  if (format == CF_BITMAP && !tess::gdi::As<tess::gdi::BitmapObj>(data, OBJ_BITMAP)) return nullptr;
  if (format != CF_BITMAP && data && GlobalSize(static_cast<HGLOBAL>(data)) == 0) return nullptr;
  auto it = c.data.find(format);
  if (it != c.data.end() && it->second != data) Release(format, it->second);
  c.data[format] = data;
  if (format == CF_BITMAP) SetBitmapOwned(data, true);
  c.changed = true;
  return data;
}

TESS_API HANDLE GetClipboardData(UINT format) {
  Clipboard& c = C();
  if (!c.open) return nullptr;
  auto it = c.data.find(format);
  return it == c.data.end() ? nullptr : it->second;
}

TESS_API BOOL IsClipboardFormatAvailable(UINT format) {
  auto it = C().data.find(format);
  return (it != C().data.end() && it->second) ? TRUE : FALSE;
}

TESS_API HWND GetClipboardOwner() {
  return C().owner;
}

TESS_API HWND GetOpenClipboardWindow() {
  return C().open ? C().opener : nullptr;
}

TESS_API void TessSetClipboardHook(TessClipboardHook hook, void* context) {
  C().hook = hook;
  C().hookContext = context;
}

TESS_API void TessSetClipboardBusy(BOOL busy) {
  C().busy = busy != FALSE;
}

TESS_API void TessSetClipboardRefuses(BOOL refuses) {
  C().refuses = refuses != FALSE;
}
