// The corpus run: every file below the given directories goes through the viewer that serves
// its type, as a user would take it: open, every screen painted down to the end, Home, End,
// select all, copy, print to a PDF file. Each file runs in a child process of its own (this
// program again, with --one) under a time limit, so one bad file cannot stop the run; the
// parent prints one line per file (outcome, viewer answer, time, peak memory) and fails on any
// crash, sanitizer report, leak, time-out or memory bound exceeded.
//
//   corpus_run [--timeout S] [--max-rss MB] [--pdf-dir DIR] DIR_OR_FILE...
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hostcore/detect.h"
#include "hostcore/host.h"

namespace {

namespace fs = std::filesystem;

// Exit codes of the child.
constexpr int kShown = 0;
constexpr int kRefused = 10;    // the viewer answered 0 (a refusal, not a failure)
constexpr int kNoViewer = 11;   // no viewer is built for the type
constexpr int kUnknown = 12;    // detection found no type
constexpr int kSanitizer = 86;  // ASan/UBSan/LSan report (set through their options)
// The most screens painted per file: a document longer than this is still read to its end by
// End; the bound keeps one huge file from dominating the run.
constexpr int kMaxScreens = 400;

uint64_t WindowHash(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int w = rc.right, h = rc.bottom;
  if (w <= 0 || h <= 0) return 0;
  std::vector<DWORD> px(static_cast<size_t>(w) * h);
  if (!TessReadWindowPixels(hwnd, 0, 0, w, h, px.data())) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (DWORD p : px) hash = (hash ^ p) * 1099511628211ull;
  return hash;
}

// One file, in this process. Answers the exit code.
int RunOne(const std::string& path, const std::string& pdfDir) {
  hostcore::Detection d = hostcore::DetectFile(path);
  if (d.type == hostcore::kTypeUnknown) return kUnknown;
  const char* cls = hostcore::ClassForType(d.type);
  const char* lib = cls ? hostcore::ViewerLibraryFor(cls) : nullptr;
  if (lib == nullptr || !hostcore::LibraryAvailable(lib)) return kNoViewer;

  TessSetScreen(800, 600, 24);
  hostcore::Host host;
  host.onBox = [](const hostcore::BoxRecord&) { return IDOK; };
  if (host.Load(lib) == nullptr) return kNoViewer;
  HWND v = host.Create(cls, 640, 480);
  if (v == nullptr) return kRefused;
  std::string openPath = path;
  std::unique_ptr<hostcore::PicturePath> picture;
  if (d.type == FT_PICTURE) {
    picture = std::make_unique<hostcore::PicturePath>(path, d.pictureExtension);
    openPath = picture->Path();
  }
  LRESULT answer = host.Open(v, d.type, openPath);
  host.Pump();
  // A sound plays on its own: it is played to its end (at once on the disk driver the corpus
  // run uses), so that all of it is decoded.
  if (d.type == FT_WAV && answer != 0) TessWaitSound(60000);
  // The archive viewer answers 1 when shown; every other viewer answers nonzero.
  if (answer == 0 || (d.type == FT_ZIP || d.type == FT_LZH ? answer != 1 : false)) {
    host.Destroy(v);
    return kRefused;
  }
  // Every screen down to the end: page down until the window stops changing.
  uint64_t last = WindowHash(v);
  for (int i = 0; i < kMaxScreens; i++) {
    host.Send(v, WM_KEYDOWN, VK_NEXT, 0);
    host.Pump();
    uint64_t now = WindowHash(v);
    if (now == last) break;
    last = now;
  }
  host.Send(v, WM_KEYDOWN, VK_HOME, 0);
  host.Pump();
  host.Send(v, WM_KEYDOWN, VK_END, 0);
  host.Pump();
  host.Send(v, HM_FIND, 0, reinterpret_cast<LPARAM>("e"));
  host.Pump();
  host.Send(v, HM_SELECTALL);
  host.Pump();
  host.Send(v, HM_COPY);
  host.Pump();
  std::string pdf =
      pdfDir.empty() ? std::string() : pdfDir + "/" + fs::path(path).filename().string() + ".pdf";
  TessPrinterSetup setup{};
  setup.pdfPath = pdf.empty() ? nullptr : pdf.c_str();
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hDC = TessCreatePrinterDC(&setup);
  if (pd.hDC != nullptr) {
    host.Send(v, HM_PRINT, PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
    host.Pump();
  }
  host.Destroy(v);
  host.Pump();
  return kShown;
}

struct Outcome {
  std::string file;
  std::string result;
  double seconds = 0;
  long peakKb = 0;
  bool bad = false;
};

Outcome RunChild(const char* self, const std::string& file, int timeout, long maxRssMb,
                 const std::string& pdfDir) {
  Outcome o;
  o.file = file;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<const char*> args = {self, "--one", file.c_str()};
    if (!pdfDir.empty()) {
      args.push_back("--pdf-dir");
      args.push_back(pdfDir.c_str());
    }
    args.push_back(nullptr);
    execv(self, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  bool timedOut = false;
  for (;;) {
    pid_t r = wait4(pid, &status, WNOHANG, &ru);
    if (r == pid) break;
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > timeout && !timedOut) {
      kill(pid, SIGKILL);
      timedOut = true;
    }
    usleep(2000);
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.peakKb = ru.ru_maxrss;
  if (timedOut) {
    o.result = "timeout";
    o.bad = true;
  } else if (WIFSIGNALED(status)) {
    o.result = std::string("crash:") + strsignal(WTERMSIG(status));
    o.bad = true;
  } else {
    switch (WEXITSTATUS(status)) {
      case kShown: o.result = "shown"; break;
      case kRefused: o.result = "refused"; break;
      case kNoViewer: o.result = "no-viewer"; break;
      case kUnknown: o.result = "unknown-type"; break;
      case kSanitizer:
        o.result = "sanitizer-report";
        o.bad = true;
        break;
      default:
        o.result = "exit:" + std::to_string(WEXITSTATUS(status));
        o.bad = true;
        break;
    }
  }
  if (o.peakKb > maxRssMb * 1024) {
    o.result += ",memory-bound";
    o.bad = true;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  int timeout = 60;
  long maxRssMb = 2048;
  std::string pdfDir;
  std::vector<std::string> inputs;
  bool one = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--one")
      one = true;
    else if (a == "--timeout" && i + 1 < argc)
      timeout = std::atoi(argv[++i]);
    else if (a == "--max-rss" && i + 1 < argc)
      maxRssMb = std::atol(argv[++i]);
    else if (a == "--pdf-dir" && i + 1 < argc)
      pdfDir = argv[++i];
    else
      inputs.push_back(a);
  }
  if (one) return inputs.size() == 1 ? RunOne(inputs[0], pdfDir) : 2;

  std::vector<std::string> files;
  for (const std::string& in : inputs) {
    std::error_code ec;
    if (fs::is_regular_file(in, ec)) files.push_back(in);
    for (auto it = fs::recursive_directory_iterator(in, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (it->is_regular_file(ec) && name != "MANIFEST.tsv" && name != "README.md")
        files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = '\0';
  int bad = 0, shown = 0;
  std::printf("%-58s %-18s %8s %9s\n", "file", "outcome", "seconds", "peak MB");
  for (const std::string& f : files) {
    Outcome o = RunChild(self, f, timeout, maxRssMb, pdfDir);
    std::printf("%-58s %-18s %8.2f %9.1f\n", o.file.c_str(), o.result.c_str(), o.seconds,
                o.peakKb / 1024.0);
    std::fflush(stdout);
    bad += o.bad;
    shown += o.result == "shown";
  }
  std::printf("%zu files: %d shown, %d bad\n", files.size(), shown, bad);
  std::printf("%d passed, %d failed\n", static_cast<int>(files.size()) - bad, bad);
  return bad == 0 ? 0 : 1;
}
