// The sound player's window: creation and destruction of the record, the prompt, and the
// host's open (1028) and play-again (1040) messages. Sounds belong to the platform's player:
// the window never stops one, so a sound that is playing when the window goes plays on.
#include <cstring>

#include "frame/frame.h"
#include "frame/view.h"
#include "wavplay.h"

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_PLAYPROMPT, TXT_PLAYPROMPT},
    {0, nullptr},
};

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Sound, &VIEWWNDPROC);
}

namespace {

// The host's font, one copy for every window of the library, refreshed at each paint of the
// prompt. A host that answers 1039 with no font leaves the previous copy in use.
LOGFONT gFont;

LRESULT OnCreate(HWND hwnd, void* record) {
  auto* wd = static_cast<WaveDataStruct*>(record);
  wd->hWndView = hwnd;
  wd->bFileSet = FALSE;
  frame::Publish(hwnd, wd);
  // Equal limits hide the bars, also for a window created with scroll-bar styles.
  SetScrollRange(hwnd, SB_HORZ, 0, 0, TRUE);
  SetScrollRange(hwnd, SB_VERT, 0, 0, TRUE);
  return DefWindowProc(hwnd, WM_CREATE, 0, 0);
}

void OnPaint(HWND hwnd, const WaveDataStruct* wd) {
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc != nullptr && wd->bFileSet) {
    char prompt[kPromptChars];
    const int length = LoadString(hInst, IDS_PLAYPROMPT, prompt, sizeof prompt);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    frame::FetchHostFont(hwnd, &gFont);
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    HFONT font = CreateFontIndirect(&gFont);
    HGDIOBJ previous = font != nullptr ? SelectObject(hdc, font) : nullptr;
    ExtTextOut(hdc, kPromptX, kPromptY, ETO_OPAQUE | ETO_CLIPPED, &rc, prompt,
               static_cast<UINT>(length), nullptr);
    if (font != nullptr) {
      SelectObject(hdc, previous);
      DeleteObject(font);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT Play(const WaveDataStruct* wd) {
  return static_cast<LRESULT>(sndPlaySound(wd->ViewFile, kPlayFlags));
}

// The path is taken whole or not at all: one that does not fit the record is refused, and the
// window stays as it was (no 1050, nothing played).
LRESULT OnOpen(HWND hwnd, WaveDataStruct* wd, LPARAM lParam) {
  if (!frame::TakePath(wd->ViewFile, reinterpret_cast<const char*>(lParam))) return 0;
  wd->bFileSet = TRUE;
  SendMessage(GetParent(hwnd), HM_SOUNDTAKEN, 0, 0);
  // The record outlives a destruction inside the host's answer, and so does the sound.
  return Play(wd);
}

LRESULT Handle(HWND hwnd, void* record, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* wd = static_cast<WaveDataStruct*>(record);
  switch (msg) {
    case WM_PAINT: OnPaint(hwnd, wd); return 1;
    case HM_OPEN: return OnOpen(hwnd, wd, lParam);
    // Before any file the path is unset, and no unset path goes to the platform.
    case HM_PLAYAGAIN: return wd->bFileSet ? Play(wd) : 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

const frame::ViewerOps kOps = {sizeof(WaveDataStruct), OnCreate, Handle, nullptr, nullptr};

}  // namespace

LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}
