/*
 * Picks the viewer library that fits a file, loads it and runs its window under a frame window
 * that answers the viewer's messages. The usual path goes from Choose, which turns a path into a
 * class and library names, through Load and Create to Open; when the answer is a refusal,
 * RefusalReason looks for the cause. Messages that reach the frame pass from FrameWndProc to the
 * owning Host, which records them and answers from its options. Two process-wide variables are
 * shared between hosts: the map of frames and the host that currently receives message boxes. The
 * rest drives viewers with scripted mouse and key input, finds highlighted text, converts text to
 * UTF-8 and reads the clipboard.
 */
#include "hostcore/host.h"

#include <frame/frame.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

// The host executable carries the frame's tables (class names, message names) but registers no
// viewer class of its own.
int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace hostcore {

namespace {

// By the file type whose ViewerClass row names the class.
struct ClassLibrary {
  FileType row;
  const char* library;
};

// Searched by class name, not by type, so one row also serves other types whose ViewerClass entry
// names the same class.
constexpr ClassLibrary kClassLibraries[] = {
    {FT_WORD, "ZKWPPAR.DLL"},    {FT_HEX, "ZKH.DLL"},       {FT_PICTURE, "ZKBMP.DLL"},
    {FT_ZIP, "ZKCOMP.DLL"},      {FT_LOTUS, "ZKSPPAR.DLL"}, {FT_DBASE, "ZKDBPAR.DLL"},
    {FT_METAFILE, "ZKWMFM.DLL"}, {FT_WAV, "ZKWAV.DLL"},
};

constexpr char kFrameClass[] = "TessHostFrame";

// Frames by handle: the one registered procedure finds its host here.
std::map<HWND, Host*>& Frames() {
  // Holds plain pointers and owns no host: Frame adds the entry and the destructor must take it
  // out, or a later message would reach a dead object.
  static std::map<HWND, Host*> frames;
  return frames;
}

// The newest live host, top of a chain linked through previous_. BoxHook finds its receiver here
// and not through the hook's context.
Host*& CurrentBoxHost() {
  static Host* current = nullptr;
  return current;
}

LRESULT FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = Frames().find(hwnd);
  if (it == Frames().end()) return DefWindowProc(hwnd, message, wParam, lParam);
  return it->second->FrameProc(hwnd, message, wParam, lParam);
}

// A failed registration leaves the flag false, so the next call tries again; after a success the
// class is not registered twice.
bool RegisterFrameClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kFrameClass;
  registered = RegisterClass(&wc) != 0;
  return registered;
}

std::string ExecutableDirectory() {
  char buf[4096];
  // readlink writes no terminating NUL, so one byte of the buffer is kept back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string s(buf);
  auto slash = s.rfind('/');
  return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

}  // namespace

// Gives null for a null or unknown class, so the result of ClassForType can be passed straight in.
const char* ViewerLibraryFor(const char* className) {
  if (!className) return nullptr;
  // Two builds serve ZOKWMF, one of them installed: TESS_WMF_VIEWER=ZKWMF picks the imaging
  // library's build instead of the plain one.
  if (lstrcmpi(className, ViewerClass[FT_METAFILE]) == 0) {
    // Tested before the table, so the variable wins over the FT_METAFILE row; unset or with
    // another value, the search below finds ZKWMFM.DLL.
    const char* pick = std::getenv("TESS_WMF_VIEWER");
    if (pick != nullptr && lstrcmpi(pick, "ZKWMF") == 0) return "ZKWMF.DLL";
  }
  for (const auto& row : kClassLibraries)
    if (lstrcmpi(ViewerClass[row.row], className) == 0) return row.library;
  return nullptr;
}

const char* ClassForType(int type) {
  // Negative numbers do arrive here, since detection uses them for a file with no viewer; the
  // check keeps them from indexing the table.
  if (type < 0 || type >= kFileTypeCount) return nullptr;
  return ViewerClass[type];
}

// The first match wins: the environment, the installed layout, the build layout, then the
// fallback. The environment's value is returned without looking inside the directory.
std::string LibraryDirectory() {
  if (const char* env = std::getenv("TESS_LIBDIR"); env && *env) return env;
  // Installed: <prefix>/bin/tessaline beside <prefix>/lib/tessaline.
  std::string installed = ExecutableDirectory() + "/../lib/tessaline";
  struct stat st {};
  if (stat((installed + "/libtessplat.so").c_str(), &st) == 0) return installed;
  std::string beside = ExecutableDirectory() + "/../lib";
  if (stat((beside + "/libtessplat.so").c_str(), &st) == 0) return beside;
#ifdef TESS_HOST_LIBDIR
  return TESS_HOST_LIBDIR;
#else
  // Returned although the library was not found there, so callers get a path in any case and
  // LibraryAvailable reports what is missing.
  return beside;
#endif
}

// Maps a classic library name to a file on disk. "ZKBMP.DLL" becomes "ZKBMP.so" in
// LibraryDirectory(), "/opt/v/foo" becomes "/opt/v/foo.so", and a name with some other extension
// keeps it. A directory given by the caller is kept.
std::string LibraryFile(const std::string& library) {
  std::string name = library;
  auto slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? LibraryDirectory() : name.substr(0, slash);
  if (slash != std::string::npos) name = name.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string::npos && lstrcmpi(name.c_str() + dot, ".DLL") == 0)
    name = name.substr(0, dot) + ".so";
  else if (dot == std::string::npos)
    name += ".so";
  return dir + "/" + name;
}

bool LibraryAvailable(const std::string& library) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts and a directory does not.
  // Whether the library loads is not tested.
  return stat(LibraryFile(library).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// "a" or "an" before a kind of file.
const char* ArticleFor(const std::string& words) {
  return !words.empty() && std::strchr("aeiouAEIOU", words[0]) ? "an" : "a";
}
}  // namespace

// A type needs its viewer library and, when it has one, its reader library. Choose applies the
// same test, so the two must change together.
bool CanShow(int type) {
  const char* cls = ClassForType(type);
  const char* lib = ViewerLibraryFor(cls);
  const char* reader = ReaderLibraryFor(type);
  return lib && LibraryAvailable(lib) && (!reader || LibraryAvailable(reader));
}

// A negative typeOverride means that the type is detected from the file. Each early return fills
// in why, and available is set to true only once all checks have passed.
ViewerChoice Choose(const std::string& path, int typeOverride) {
  ViewerChoice c;
  // No viewer's path field holds a longer path: refused before anything reads the file.
  if (path.size() >= TESS_MAX_PATH) {
    c.detection.readable = false;
    c.why = "cannot read " + path + ": path too long (" + std::to_string(path.size()) +
            " bytes; at most " + std::to_string(TESS_MAX_PATH - 1) + ")";
    return c;
  }
  if (typeOverride >= 0) {
    c.detection = hostcore::DescribeType(typeOverride);
    // The type is given, but the file must still be one that can be read.
    hostcore::FileSource probe(path);
    // The probe's error is either kNotRegular, which strerror cannot put into words, or an errno
    // value.
    if (!probe.ok()) {
      c.detection.readable = false;
      c.detection.reason = probe.error() == hostcore::FileSource::kNotRegular
                               ? "not a regular file"
                               : std::strerror(probe.error());
    }
    // A picture's format still comes from its bytes: the graphics viewer needs it.
    if (typeOverride == FT_PICTURE) {
      hostcore::Detection d = hostcore::DetectFile(path);
      if (d.type == FT_PICTURE) c.detection = d;
    }
  } else {
    c.detection = hostcore::DetectFile(path);
  }
  const hostcore::Detection& d = c.detection;
  // Readability comes before the type, so that a file that cannot be opened is reported as such
  // and not as one without a viewer.
  if (!d.readable) {
    c.why = "cannot read " + path + ": " + d.reason;
    return c;
  }
  if (d.type < 0) {
    c.why = "no viewer for " + path + ": " + d.description + " (" + d.reason +
            "); use --type 1 to see it in hexadecimal";
    return c;
  }
  const char* cls = hostcore::ClassForType(d.type);
  // The names are filled in before the availability test, so a caller can still see which class
  // and libraries were wanted when available is false.
  c.className = cls ? cls : "";
  const char* lib = hostcore::ViewerLibraryFor(cls);
  const char* reader = hostcore::ReaderLibraryFor(d.type);
  c.viewerLibrary = lib ? lib : "";
  c.readerLibrary = reader ? reader : "";
  // A kind of file this build has no viewer for is named in words, not by its libraries.
  const std::string cannot = path + " is " + ArticleFor(hostcore::TypeName(d.type)) + " " +
                             hostcore::TypeName(d.type) +
                             ", which this build of tessaline cannot show yet";
  if (!lib || !hostcore::LibraryAvailable(lib) || (reader && !hostcore::LibraryAvailable(reader))) {
    c.why = cannot;
    return c;
  }
  c.available = true;
  return c;
}

// Accepts one number of up to 32 bits, or two 16-bit numbers with a comma between them, the first
// going into the low word: "3,2" gives 0x00020003. On failure *out is left alone.
bool ParseGoto(const std::string& text, LPARAM* out) {
  auto number = [](const std::string& s, unsigned long long max, unsigned long long* v) {
    // strtoull would accept a leading minus and wrap the value round to a large positive one.
    if (s.empty() || s[0] == '-') return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    *v = std::strtoull(s.c_str(), &end, 0);
    // Anything left after the digits refuses the text, so "12x" fails, and so does "1,2,3", whose
    // second half stops at a comma. Base 0 above also reads "0x10" as 16 and "010" as 8.
    return !errno && !*end && *v <= max;
  };
  auto comma = text.find(',');
  unsigned long long a = 0, b = 0;
  if (comma != std::string::npos) {
    if (!number(text.substr(0, comma), 0xFFFF, &a) || !number(text.substr(comma + 1), 0xFFFF, &b))
      return false;
    *out = static_cast<LPARAM>(MAKELONG(a, b));
    return true;
  }
  if (!number(text, 0xFFFFFFFFull, &a)) return false;
  *out = static_cast<LPARAM>(a);
  return true;
}

// Cell positions count from 0 and are shown from 1; lines, records and pages are shown as stored.
// A single page yields an empty string.
std::string PositionWords(const ViewPosition& p) {
  auto n = [](uint64_t v) { return std::to_string(v); };
  switch (p.kind) {
    case POS_LINE: return "line " + n(p.at);
    case POS_CELL: {
      // Columns A to Z, then AA, AB, ...
      std::string column;
      // There is no zero digit in column names, hence the c - 1 in both steps. For p.at = 27, c is
      // 28: 27 % 26 gives B, c becomes 27 / 26 = 1, which puts A in front, and the loop ends with
      // "AB".
      for (uint64_t c = p.at + 1; c > 0; c = (c - 1) / 26)
        column.insert(column.begin(), static_cast<char>('A' + (c - 1) % 26));
      return "cell " + column + n(p.row + 1);
    }
    case POS_RECORD: return "record " + n(p.at) + " of " + n(p.count);
    case POS_OFFSET: {
      char hex[24];
      std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(p.at));
      return "offset " + n(p.at) + " (" + hex + ")";
    }
    case POS_PAGE: return p.count > 1 ? "page " + n(p.at) + " of " + n(p.count) : std::string();
    default: return {};
  }
}

LOGFONT MakeLogFont(const HostOptions& options) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(options.fontHeight);
  lf.lfWeight = static_cast<int16_t>(options.fontWeight);
  lf.lfCharSet = options.charSet;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  // Cuts a long face name to LF_FACESIZE - 1 characters and still terminates it.
  lstrcpyn(lf.lfFaceName, options.fontFace.c_str(), LF_FACESIZE);
  return lf;
}

// Works on its own copy and overrides whatever character set the caller had chosen; types other
// than FT_OEMTEXT get ANSI_CHARSET.
HostOptions OptionsForType(HostOptions options, int type) {
  options.charSet = type == FT_OEMTEXT ? OEM_CHARSET : ANSI_CHARSET;
  return options;
}

// ---- Host ------------------------------------------------------------------------------------

Host::Host(HostOptions options) : options_(std::move(options)) {
  font_ = MakeLogFont(options_);
  // Must be read before the next line replaces it, or the host would name itself as its
  // predecessor.
  previous_ = CurrentBoxHost();
  CurrentBoxHost() = this;
  TessSetMessageBoxHook(&Host::BoxHook, nullptr);
}

Host::~Host() {
  // Takes the viewers under the frame down with it, which has to happen while their libraries are
  // still loaded. The map entry goes afterwards, so closing messages still reach FrameProc.
  if (frame_ && IsWindow(frame_)) DestroyWindow(frame_);
  Frames().erase(frame_);
  // Pass the hook back to the host that had it, skipping none: hosts end in reverse order of
  // creation in every use here (nested scopes).
  if (CurrentBoxHost() == this) CurrentBoxHost() = previous_;
  if (!CurrentBoxHost()) TessSetMessageBoxHook(nullptr, nullptr);
  for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) FreeLibrary(*it);
}

// HM_GETFONT hands out the address of font_, so the new font is there the next time a viewer reads
// it; nothing tells viewers about the change. RefreshFont discards it again.
void Host::SetFont(const LOGFONT& font) {
  font_ = font;
}

void Host::RefreshFont() {
  font_ = MakeLogFont(options_);
}

HINSTANCE Host::Load(const std::string& library) {
  if (!LibraryAvailable(library)) return nullptr;
  std::string file = LibraryFile(library);
  // The platform maps ".DLL" to ".so" itself; hand it the library's classic name in its
  // directory so that what the viewers see (GetModuleFileName) is the real file.
  HINSTANCE h = LoadLibrary(file.c_str());
  // One entry for each successful load, repeats included, so that the destructor's FreeLibrary
  // calls balance the loads.
  if (h) libraries_.push_back(h);
  return h;
}

// Creates the frame on first use and again if its window has since been destroyed; otherwise the
// same handle is returned.
HWND Host::Frame() {
  if (frame_ && IsWindow(frame_)) return frame_;
  if (!RegisterFrameClass()) return nullptr;
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0) w = 1024;
  if (h <= 0) h = 768;
  // Creation sends messages to the frame before CreateWindow returns; the procedure records
  // them only once the handle is known, which is fine: nothing a host needs comes then.
  frame_ = CreateWindow(kFrameClass, "Tessaline", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w,
                        h, nullptr, nullptr, nullptr, nullptr);
  if (frame_) Frames()[frame_] = this;
  return frame_;
}

// The class must already be registered, or CreateWindow returns null. The viewer sits at the
// frame's origin.
HWND Host::Create(const char* className, int width, int height, DWORD style) {
  HWND parent = Frame();
  if (!parent) return nullptr;
  return CreateWindow(className, "", style, 0, 0, width, height, parent, nullptr, nullptr, nullptr);
}

void Host::Destroy(HWND viewer) {
  if (viewer && IsWindow(viewer)) DestroyWindow(viewer);
}

LRESULT Host::Send(HWND viewer, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(viewer, message, wParam, lParam);
}

LRESULT Host::Open(HWND viewer, int type, const std::string& path, int option) {
  // The type goes into the low byte and the option into the next: type 3 with option 2 gives
  // 0x0203. Higher bits of both are dropped.
  WPARAM w = static_cast<WPARAM>((type & 0xFF) | ((option & 0xFF) << 8));
  TessClearRefusal();
  // Marks where this attempt's boxes begin. Together with the cleared refusal it keeps
  // RefusalReason from reporting an earlier file's trouble, so both must come before the send.
  boxesAtOpen_ = boxes_.size();
  return SendMessage(viewer, HM_OPEN, w, reinterpret_cast<LPARAM>(path.c_str()));
}

// Prefers the refusal text, then the first box shown since Open, then a general sentence. It
// describes the latest Open and is meant to be called after one has failed.
std::string Host::RefusalReason() const {
  char text[512];
  if (TessGetRefusal(text, sizeof text) != TESS_REFUSE_NONE && text[0] != '\0') return text;
  if (boxes_.size() > boxesAtOpen_) return boxes_[boxesAtOpen_].text;
  return "the viewer could not show this file";
}

bool OpenShown(const std::string& className, LRESULT answer) {
  // For the archive class a nonzero answer other than ARC_SHOWN is not a success, so the plain
  // nonzero test would not do.
  return className == ViewerClass[FT_ZIP] ? answer == ARC_SHOWN : answer != 0;
}

int Host::Pump(int limit) {
  int handled = 0;
  MSG msg;
  // The limit stops a window that keeps posting to itself from holding the caller for ever. It is
  // tested first, so a message beyond it stays in the queue.
  while (handled < limit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT has already left the queue by now; it ends this call, is not counted and is not
    // posted again.
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++handled;
  }
  return handled;
}

std::vector<SentMessage> Host::Sent(UINT message) const {
  std::vector<SentMessage> out;
  for (const auto& m : sent_)
    if (m.message == message) out.push_back(m);
  return out;
}

int Host::Count(UINT message) const {
  int n = 0;
  for (const auto& m : sent_) n += m.message == message;
  return n;
}

// Records the message, chooses an answer, then calls onMessage. The callback cannot replace the
// result, but it can change font_ before the viewer reads it through the returned pointer.
LRESULT Host::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  SentMessage m{hwnd, message, wParam, lParam};
  sent_.push_back(m);
  LRESULT result = 0;
  bool handled = true;
  switch (message) {
    case HM_GETFONT: result = reinterpret_cast<LRESULT>(&font_); break;
    case HM_GETTEXTCOLOR: result = static_cast<LRESULT>(options_.textColour); break;
    case HM_GETBKCOLOR: result = static_cast<LRESULT>(options_.backgroundColour); break;
    case HM_ALLOWHSCROLL: result = options_.allowHScroll; break;
    case HM_ALLOWVSCROLL: result = options_.allowVScroll; break;
    case HM_ALLOWSELECT: result = options_.allowSelect; break;
    case HM_SELCHANGED:
    case HM_SOUNDTAKEN: result = 0; break;
    case HM_PAGEINFO: result = 1; break;
    default: handled = false;
  }
  // Passes the local copy: the callback may cause more messages, and growing sent_ can move its
  // elements.
  if (onMessage) onMessage(m);
  return handled ? result : DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- Input -----------------------------------------------------------------------------------

POINT Host::ToScreen(HWND v, int x, int y) const {
  POINT pt{x, y};
  ClientToScreen(v, &pt);
  return pt;
}

void Host::Mouse(HWND v, UINT message, int x, int y) {
  POINT p = ToScreen(v, x, y);
  TessMouseEvent(message, p.x, p.y);
  Pump();
}

void Host::Click(HWND v, int x, int y) {
  POINT p = ToScreen(v, x, y);
  TessMouseEvent(WM_LBUTTONDOWN, p.x, p.y);
  TessMouseEvent(WM_LBUTTONUP, p.x, p.y);
  Pump();
}

// Gives the next point of the drag on each call and repeats the last one from then on: a path of
// three points yields 0, 1, 2, 2 and so on. When next equals the path's size the walk is over,
// which KeyScript and the hook in Drag both test.
BOOL Host::CursorScript(void* context, POINT* pt) {
  auto* self = static_cast<Host*>(context);
  DragScript& d = self->drag_;
  if (d.path.empty()) return FALSE;
  *pt = d.path[d.next < d.path.size() ? d.next : d.path.size() - 1];
  if (d.next < d.path.size()) ++d.next;
  return TRUE;
}

int Host::KeyScript(void* context, int virtualKey) {
  auto* self = static_cast<Host*>(context);
  if (virtualKey != VK_LBUTTON) return -1;
  // The button stays down until the pointer has walked its whole path.
  return self->drag_.next < self->drag_.path.size() ? 1 : 0;
}

// Walks the pointer in a straight line through steps + 1 points. Integer division rounds the
// points between, but the last is exact: 10 to 20 in 4 steps gives 10, 12, 15, 17, 20.
void Host::Drag(HWND v, int x0, int y0, int x1, int y1, int steps) {
  if (steps < 1) steps = 1;
  drag_ = DragScript{};
  for (int i = 0; i <= steps; ++i)
    drag_.path.push_back(ToScreen(v, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
  POINT start = drag_.path.front(), end = drag_.path.back();
  TessSetInputScript(&Host::CursorScript, &Host::KeyScript, this);
  // A drag loop that waits for WM_LBUTTONUP gets it once the pointer has walked its path; the
  // event hook runs inside the loop's PeekMessage.
  TessSetEventHook(
      [](void* context, BOOL) -> BOOL {
        auto* self = static_cast<Host*>(context);
        DragScript& d = self->drag_;
        if (!d.released && d.next >= d.path.size()) {
          // Set before the event is sent, so that a nested call of this hook cannot release the
          // button twice.
          d.released = true;
          POINT e = d.path.back();
          TessMouseEvent(WM_LBUTTONUP, e.x, e.y);
        }
        return self->baseHook_ ? self->baseHook_(self->baseContext_, FALSE) : FALSE;
      },
      this);
  TessMouseEvent(WM_LBUTTONDOWN, start.x, start.y);
  Pump();
  // The walk was not completed by a loop reading the cursor, so it is declared finished, KeyScript
  // reports the button as up, and the release is sent from here.
  if (!drag_.released) {
    drag_.next = drag_.path.size();
    drag_.released = true;
    TessMouseEvent(WM_LBUTTONUP, end.x, end.y);
    Pump();
  }
  // The scripts and the hook hold this host's address, so they must not outlive the drag. The
  // caller's own hook goes back in place.
  TessSetInputScript(nullptr, nullptr, nullptr);
  TessSetEventHook(baseHook_, baseContext_);
  TessSetKeyState(VK_LBUTTON, FALSE);
}

void Host::Key(HWND v, int virtualKey) {
  // TessKeyEvent names no window; the keys go to the one with the focus.
  SetFocus(v);
  TessKeyEvent(virtualKey, TRUE);
  TessKeyEvent(virtualKey, FALSE);
  Pump();
}

void Host::SetEventHook(TessEventHook hook, void* context) {
  // Remembered because Drag puts its own hook in front, calls this one from it and installs it
  // again at the end.
  baseHook_ = hook;
  baseContext_ = context;
  TessSetEventHook(hook, context);
}

// Looks for a highlighted match, taking the highest-numbered record first. A text run counts when
// it is opaque and drawn with the host's two colours swapped. *out is written only when something
// is found.
bool Host::FoundRect(HWND viewer, RECT* out) const {
  int n = TessGetTextRunCount(viewer);
  for (int i = n - 1; i >= 0; --i) {
    TessTextRun r{};
    if (TessGetTextRun(viewer, i, &r) && r.textColour == options_.backgroundColour &&
        r.bkColour == options_.textColour && r.bkMode == OPAQUE && r.length > 0) {
      *out = r.bounds;
      return true;
    }
  }
  // Viewers that highlight by inverting or filling an area leave no run with swapped colours, so
  // their fills are searched next.
  for (int i = TessGetFillCount(viewer) - 1; i >= 0; --i) {
    TessFillRecord f{};
    if (TessGetFill(viewer, i, &f) &&
        (f.kind == TESS_FILL_INVERTRECT || f.kind == TESS_FILL_HIGHLIGHT)) {
      *out = f.deviceRect;
      return true;
    }
  }
  return false;
}

int Host::BoxHook(void*, HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  Host* host = CurrentBoxHost();
  BoxRecord box{owner, text ? text : "", caption ? caption : "", style};
  if (!host) return IDOK;
  // Stored before onBox runs, so RefusalReason can quote the box whatever the callback answers.
  // Without a callback the answer is IDOK.
  host->boxes_.push_back(box);
  return host->onBox ? host->onBox(box) : IDOK;
}

// ---- Character sets and the clipboard ---------------------------------------------------------

namespace {

// Writes one code point in one to four bytes: U+20AC becomes E2 82 AC. It checks nothing, so
// surrogate halves must be replaced beforehand, as Utf16ToUtf8 does.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) {
    // The platform's table; the five codes Windows-1252 leaves undefined become U+FFFD.
    uint32_t cp = c < 0x80 ? c : TessCharToUnicode(ANSI_CHARSET, c);
    // Windows-1252 has no character between U+0080 and U+009F, so a result that low marks an
    // undefined byte. Byte 0x80 itself is U+20AC and passes.
    if (c >= 0x80 && cp < 0xA0) cp = 0xFFFD;
    PutUtf8(out, cp);
  }
  return out;
}

std::string OemToUtf8(const std::string& oem) {
  std::string out;
  out.reserve(oem.size());
  // Below 128 the bytes stay themselves (line ends and tabs are text here, not glyphs).
  for (unsigned char c : oem) PutUtf8(out, c < 0x80 ? c : TessCharToUnicode(OEM_CHARSET, c));
  return out;
}

// True means that a text block was read, even an empty one; on failure *out is empty. The block
// belongs to the clipboard, so it is copied before CloseClipboard and not freed.
bool ClipboardText(std::string* out) {
  out->clear();
  if (!OpenClipboard(nullptr)) return false;
  HANDLE h = GetClipboardData(CF_TEXT);
  bool ok = false;
  if (h) {
    DWORD size = GlobalSize(static_cast<HGLOBAL>(h));
    const char* p = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(h)));
    if (p) {
      // The text ends at its NUL, or at the block's end when the block holds none.
      const void* nul = size ? std::memchr(p, 0, size) : nullptr;
      out->assign(p, nul ? static_cast<const char*>(nul) - p : size);
      GlobalUnlock(static_cast<HGLOBAL>(h));
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

std::string Utf16ToUtf8(const uint16_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; i++) {
    uint32_t cp = units[i];
    // Joins a high and a low half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i
    // below consumes the second unit, and the count test keeps a high half at the end from reading
    // past the buffer.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;  // half a pair
    PutUtf8(out, cp);
  }
  return out;
}

bool ClipboardUnicodeText(std::string* utf8) {
  utf8->clear();
  if (!OpenClipboard(nullptr)) return false;
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  bool ok = false;
  if (h) {
    // GlobalSize counts bytes; halving gives whole units and drops an odd last byte.
    const size_t units = GlobalSize(static_cast<HGLOBAL>(h)) / 2;
    const auto* p = static_cast<const uint16_t*>(GlobalLock(static_cast<HGLOBAL>(h)));
    if (p) {
      size_t n = 0;  // up to its 0 unit, or the block's end when it holds none
      while (n < units && p[n] != 0) n++;
      *utf8 = Utf16ToUtf8(p, n);
      GlobalUnlock(static_cast<HGLOBAL>(h));
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

bool ClipboardBitmapToPng(const std::string& path) {
  if (!OpenClipboard(nullptr)) return false;
  HANDLE h = GetClipboardData(CF_BITMAP);
  // The bitmap stays the clipboard's property, so it is saved while the clipboard is open and not
  // deleted here.
  bool ok = h && TessSaveBitmapPNG(static_cast<HBITMAP>(h), path.c_str());
  CloseClipboard();
  return ok;
}

// ---- Picture paths ----------------------------------------------------------------------------

PicturePath::PicturePath(const std::string& path, const std::string& extension) : open_(path) {
  namespace fs = std::filesystem;
  // Gives a file the extension a reader expects without touching the file, through a link in a
  // fresh directory: "/data/photo" with "bmp" is opened as ".../picture.bmp". A name that already
  // has the extension, in either case, is used as it is. open_ starts as the original path, so any
  // failure falls back to it.
  std::string name = fs::path(path).filename().string();
  auto dot = name.rfind('.');
  if (extension.empty() ||
      (dot != std::string::npos && lstrcmpi(name.c_str() + dot + 1, extension.c_str()) == 0))
    return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-picture-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. dir_ is set only
  // then, which tells the destructor that there is something to remove.
  if (!mkdtemp(pattern.data())) return;
  dir_ = pattern;
  std::error_code ec;
  // A relative link target would be resolved from the link's own directory, not from the current
  // one.
  std::string target = fs::absolute(path, ec).string();
  std::string link = dir_ + "/picture." + extension;
  if (symlink(target.c_str(), link.c_str()) == 0) open_ = link;
}

PicturePath::~PicturePath() {
  if (dir_.empty()) return;
  std::error_code ec;
  // Removes the link, not the picture it points to. The error_code form reports failure without
  // throwing, which a destructor must not do.
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace hostcore
