/*
 * Drives viewer windows by turning calls into window messages and Tess queries. The constructor
 * sets the screen size and depth before it asks for the frame window.
 */
#include "testhost/testhost.h"

namespace testhost {

TestHost::TestHost(HostOptions options, int screenWidth, int screenHeight, int depth)
    : Host(std::move(options)) {
  TessSetScreen(screenWidth, screenHeight, depth);
  Frame();
}

TestHost::~TestHost() = default;

LRESULT TestHost::Find(HWND v, const std::string& text, bool matchCase) {
  return Send(v, HM_FIND, matchCase ? 1 : 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int TestHost::Print(HWND v, const std::string& pdfPath, bool selection, int paper) {
  TessPrinterSetup setup{};
  // An empty path is passed as null, so the setup carries either a real path or none.
  setup.pdfPath = pdfPath.empty() ? nullptr : pdfPath.c_str();
  setup.paper = paper;
  HDC dc = TessCreatePrinterDC(&setup);
  if (!dc) return 0;
  // The job id is read before the view gets the DC, so it doesn't depend on what the view does
  // with it.
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = Frame();
  pd.hDC = dc;
  pd.nCopies = 1;
  Send(v, HM_PRINT, selection ? 0 : PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  Pump();
  return job;
}

std::string TestHost::ClipboardText() const {
  std::string text;
  hostcore::ClipboardText(&text);
  return text;
}

std::vector<std::string> TestHost::Runs(HWND v) const {
  std::vector<std::string> out;
  int n = TessGetTextRunCount(v);
  for (int i = 0; i < n; ++i) {
    TessTextRun run{};
    // Runs that fail or have no bytes are skipped, so positions in the result can differ from run
    // indexes.
    if (TessGetTextRun(v, i, &run) && run.bytes) out.emplace_back(run.bytes, run.length);
  }
  return out;
}

}  // namespace testhost
