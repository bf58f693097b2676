// The logic every host shares: which library serves a viewer class, the parent window that
// answers the viewers' questions from a configuration and records what they tell it, loading a
// viewer library, creating its child window, and draining the message queue.
#pragma once

#include <frame/frame.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostcore/detect.h"

namespace hostcore {

// The library that registers a viewer class ("ZOKWPRO" -> "ZKWPPAR.DLL"); nullptr for a class
// no deliverable registers (ZOKICON, ZOKFILT, ZOKDWGVR) or an unknown name.
const char* ViewerLibraryFor(const char* className);
// The class that shows a file type code (0..27), from the viewers' own table; nullptr when the
// code is out of range.
const char* ClassForType(int type);

// The directory holding the viewer libraries: $TESS_LIBDIR when set, else
// <executable>/../lib/tessaline (an install), else <executable>/../lib, else the build's
// library directory.
std::string LibraryDirectory();
// The shared object a library name stands for in that directory ("ZKH.DLL" -> ".../ZKH.so").
std::string LibraryFile(const std::string& library);
// Whether the library exists (a viewer that is not built means "no viewer for the type").
bool LibraryAvailable(const std::string& library);
// Whether this build has the viewer (and reader) that files of a type need.
bool CanShow(int type);

// Whether an answer to 1028 means the file is shown: the archive viewer answers its reader's
// code, of which only ARC_SHOWN is; every other viewer answers nonzero.
bool OpenShown(const std::string& className, LRESULT answer);

// What the host answers the viewers.
struct HostOptions {
  std::string fontFace = "DejaVu Sans";
  int fontHeight = 16;  // lfHeight of the font handed out with 1039
  int fontWeight = FW_NORMAL;
  BYTE charSet = ANSI_CHARSET;  // OEM_CHARSET for type 26 (see FontForType)
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backgroundColour = RGB(255, 255, 255);
  bool allowHScroll = true;  // 1055
  bool allowVScroll = true;  // 1056
  bool allowSelect = true;   // 1058
};

// What the type needs: its class, the viewer library and the reader library, and whether they
// are built. Fills `why` when something is missing.
struct ViewerChoice {
  hostcore::Detection detection;
  std::string className;  // "" when the type has no class
  std::string viewerLibrary;
  std::string readerLibrary;  // "" when the viewer reads the format itself
  bool available = false;
  std::string why;
};
// Detects the file's type (or takes `typeOverride` >= 0; a picture's format still comes from its
// bytes) and checks that its viewer and reader are built.
ViewerChoice Choose(const std::string& path, int typeOverride);

// The LPARAM of 1032 from a host's text: "COL,ROW" for a spreadsheet cell, else a number (a
// file offset or a record number; 0x for hexadecimal). False for anything else.
bool ParseGoto(const std::string& text, LPARAM* out);

// Where a view stands (HM_GETPOSITION's answer) in a person's words: "line 120", "cell B3",
// "record 31 of 60", "offset 4096 (0x1000)", "page 2 of 3". Empty for a picture of one page
// and for anything else.
std::string PositionWords(const ViewPosition& p);

// The LOGFONT the options describe.
LOGFONT MakeLogFont(const HostOptions& options);
// The options a host answers for a file type: type 26 is plain text shown in the OEM character
// set, which the word-processing viewer gets by converting each line to OEM codes and drawing
// them with the host's font; the host therefore hands it a font of the OEM character set.
HostOptions OptionsForType(HostOptions options, int type);

// A message that reached the parent window.
struct SentMessage {
  HWND from;  // always the parent here; kept for hosts with several frames
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A message box as the platform showed it.
struct BoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
};

// One host: a parent frame window with its configuration, the viewer children inside it and the
// records of what came back. Several hosts may live in one process (tests); the message-box
// hook is process-wide and goes to the host created last that is still alive.
class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  HostOptions& Options() { return options_; }
  // Replaces the font answered to 1039 (the options' face and height no longer apply).
  void SetFont(const LOGFONT& font);
  const LOGFONT& Font() const { return font_; }
  // Rebuilds the font from the options after they changed.
  void RefreshFont();

  // Loads a viewer library by name ("ZKWPPAR.DLL") from the library directory, or by path
  // when the name holds a '/'. Loaded libraries stay loaded until the host ends. NULL when the
  // library is missing or fails to load.
  HINSTANCE Load(const std::string& library);

  // The parent frame (a top-level window of the screen's size, created on first use).
  HWND Frame();
  // Creates a child window of `className` filling `width` x `height` of the frame, with the
  // classic viewer styles. NULL when creation failed.
  HWND Create(const char* className, int width, int height,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL);
  void Destroy(HWND viewer);

  LRESULT Send(HWND viewer, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // 1028: the type in the low byte of wParam, an option byte in the high byte, the path. The
  // refusal reason is cleared before the message goes out.
  LRESULT Open(HWND viewer, int type, const std::string& path, int option = 0);
  // Why the last Open failed, in words a person understands: the reason the viewer or reader
  // gave, else the text of the first message box it showed during the open, else a plain
  // sentence.
  std::string RefusalReason() const;

  // Dispatches queued and pending messages (paints included) until the queue is idle or
  // `limit` messages were handled; answers how many were.
  int Pump(int limit = 100000);

  // Input, in the viewer's client coordinates. Each goes through the platform's input hooks
  // (button state, cursor position, queued message) and is then pumped.
  void Click(HWND v, int x, int y);
  // One mouse message (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, ...) at a client point.
  void Mouse(HWND v, UINT message, int x, int y);
  void MouseDown(HWND v, int x, int y) { Mouse(v, WM_LBUTTONDOWN, x, y); }
  void MouseMove(HWND v, int x, int y) { Mouse(v, WM_MOUSEMOVE, x, y); }
  void MouseUp(HWND v, int x, int y) { Mouse(v, WM_LBUTTONUP, x, y); }
  // A drag from one client point to another: press, a scripted pointer path for the viewer's
  // own drag loop (GetCursorPos/GetAsyncKeyState answer the path, then the release), release.
  void Drag(HWND v, int x0, int y0, int x1, int y1, int steps = 8);
  void Key(HWND v, int virtualKey);  // down and up, focus on `v`

  // The host's own event hook (PeekMessage and GetMessage call it, see hooks.h); Drag chains
  // to it while its script runs and puts it back afterwards.
  void SetEventHook(TessEventHook hook, void* context);

  // Where the viewer shows found text: the text run drawn with the host's colours swapped, or
  // else the last inverted or highlighted rectangle (client coordinates). False when neither is on screen.
  bool FoundRect(HWND viewer, RECT* out) const;

  // Everything sent to the frame, in order.
  const std::vector<SentMessage>& Sent() const { return sent_; }
  std::vector<SentMessage> Sent(UINT message) const;
  int Count(UINT message) const;
  void ClearSent() { sent_.clear(); }

  // Every message box since the host began (or the last ClearBoxes).
  const std::vector<BoxRecord>& Boxes() const { return boxes_; }
  void ClearBoxes() { boxes_.clear(); }
  // Called for every box as it is shown (a command-line host prints it, a desktop host shows
  // a dialog); the answer is the button pressed. Default: IDOK.
  std::function<int(const BoxRecord&)> onBox;
  // Called for every message that reaches the frame, after it is recorded (1046, 1050, 1051).
  std::function<void(const SentMessage&)> onMessage;

  // The frame's window procedure, public so that the registered class can reach it.
  LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  POINT ToScreen(HWND v, int x, int y) const;
  struct DragScript {
    std::vector<POINT> path;
    size_t next = 0;
    bool released = false;
  };
  static BOOL CursorScript(void* context, POINT* pt);
  static int KeyScript(void* context, int virtualKey);
  DragScript drag_;
  TessEventHook baseHook_ = nullptr;
  void* baseContext_ = nullptr;
  static int BoxHook(void* context, HWND owner, LPCSTR text, LPCSTR caption, UINT style);

  HostOptions options_;
  LOGFONT font_{};
  HWND frame_ = nullptr;
  std::vector<HINSTANCE> libraries_;
  std::vector<SentMessage> sent_;
  std::vector<BoxRecord> boxes_;
  size_t boxesAtOpen_ = 0;
  Host* previous_ = nullptr;  // the host that had the message-box hook before this one
};

// Windows-1252 bytes as UTF-8 (the clipboard's CF_TEXT, the viewers' strings).
std::string AnsiToUtf8(const std::string& ansi);
// Code page 437 bytes as UTF-8.
std::string OemToUtf8(const std::string& oem);
// The CF_TEXT on the platform clipboard (up to its NUL), or empty when there is none.
bool ClipboardText(std::string* out);
// UTF-16 units as UTF-8 (half a surrogate pair as U+FFFD).
std::string Utf16ToUtf8(const uint16_t* units, size_t count);
// The CF_UNICODETEXT on the platform clipboard (up to its 0 unit) as UTF-8; false when there is
// none. A viewer puts it beside CF_TEXT when the text holds characters CF_TEXT cannot.
bool ClipboardUnicodeText(std::string* utf8);
// The CF_BITMAP on the platform clipboard, saved as PNG.
bool ClipboardBitmapToPng(const std::string& path);

// A picture file the graphics viewer can open: it takes the format from the extension, so a
// file whose content says PCX but whose name ends otherwise is reached through a link named
// with the right extension in a private temporary directory. Answers the path to open
// (`path` itself when the name already fits); the link is removed by ~PicturePath.
class PicturePath {
 public:
  PicturePath(const std::string& path, const std::string& extension);
  ~PicturePath();
  const std::string& Path() const { return open_; }

 private:
  std::string open_;
  std::string dir_;
};

}  // namespace hostcore
