// The reporting sequence shared by every library that shows errors through the control library.
#include <cstring>
#include <new>

#include "frame/frame.h"

void FrameReportEx(HWND owner, UINT id, UINT captionId, UINT style, LPCSTR path) {
  char caption[kCaptionChars + 1];
  char text[kMessageChars];
  LoadString(hInst, captionId, caption, kCaptionChars);
  LoadString(hInst, id, text, sizeof text);
  if (path != nullptr && std::strstr(text, "%s") != nullptr) {
    // The formatted text holds the whole path: size the buffer from the path.
    size_t need = std::strlen(text) + std::strlen(path) + 1;
    char* formatted = new (std::nothrow) char[need];
    if (formatted != nullptr) {
      wsprintfn(formatted, need, text, path);
      MsgBox(owner, formatted, caption, style);
      delete[] formatted;
      return;
    }
  }
  MsgBox(owner, text, caption, style);
}

void FrameReport(HWND owner, UINT id, LPCSTR path) {
  FrameReportEx(owner, id, IDS_ERROR, MB_ICONSTOP, path);
}
