// Metafile playback under arbitrary bytes: the input (less a placeable header, when it has one)
// is played into a memory bitmap twice, once with a scaling mapping set by the caller and a pixel
// scale of 3 (as the metafile viewer draws its smoothed picture), and once in MM_TEXT, where the
// metafile's own mapping and viewport records act.
#include <tess/hooks.h>
#include <tess/win.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC mem = [] {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    SelectObject(dc, CreateCompatibleBitmap(screen, 128, 96));
    ReleaseDC(nullptr, screen);
    return dc;
  }();
  size_t skip = size >= 22 && std::memcmp(data, "\xD7\xCD\xC6\x9A", 4) == 0 ? 22 : 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size - skip));
  if (block == nullptr) return 0;
  if (size > skip) std::memcpy(GlobalLock(block), data + skip, size - skip), GlobalUnlock(block);
  HMETAFILE mf = SetMetaFileBits(block);
  for (int scaled = 0; scaled < 2; ++scaled) {
    SaveDC(mem);
    if (scaled) {
      SetMapMode(mem, MM_ANISOTROPIC);
      SetWindowExtEx(mem, 1000, 1000, nullptr);
      SetViewportExtEx(mem, 128, 96, nullptr);
      TessSetPixelScale(mem, 3);
    }
    PlayMetaFile(mem, mf);
    RestoreDC(mem, -1);
  }
  DeleteMetaFile(mf);
  return 0;
}
