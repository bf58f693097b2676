// A viewer library that misbehaves on purpose, registered under the hex viewer's class and file
// name in a directory of its own: it crashes on a file whose name holds "crash", never returns
// for "hang" (after making a folder in $TMPDIR, as a viewer with work files would), eats
// memory for "hog", loses a block for "leak", and shows a file as the real viewers do otherwise.
// The batch tests point TESS_LIBDIR at it to see that one bad file costs only its own process.
#include <stdlib.h>
#include <tess/win.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The lost block, kept only as a disguised number: no pointer to it remains for a leak checker.
volatile uintptr_t gDisguised;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 4) {  // open
    const char* path = reinterpret_cast<const char*>(lParam);
    if (std::strstr(path, "crash")) std::raise(SIGSEGV);
    if (std::strstr(path, "hang")) {
      const char* tmp = getenv("TMPDIR");
      std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/viewer-work-XXXXXX";
      if (!mkdtemp(work.data())) return 0;
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (std::strstr(path, "leak")) {
      gDisguised = reinterpret_cast<uintptr_t>(new char[100]) ^ ~uintptr_t{0};
      return 1;
    }
    if (std::strstr(path, "hog")) {
      // Address space is what the batch limits; the blocks need not be touched. Bounded, so
      // that a run without the limit ends too (16 GB of untouched blocks).
      std::vector<char*> blocks;
      for (int i = 0; i < 256; ++i) blocks.push_back(new char[64 << 20]);
      return 1;
    }
    return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

TESS_EXPORT int LIBMAIN(HINSTANCE instance, WORD, WORD, LPSTR) {
  WNDCLASS wc{};
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = 6;
  wc.hInstance = instance;
  wc.lpszClassName = "ZOKHEX";
  return RegisterClass(&wc) ? 1 : 0;
}

TESS_EXPORT int WEP(int) {
  return 1;
}
