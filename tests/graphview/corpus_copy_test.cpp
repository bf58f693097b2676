// Every sample picture the readers open, opened in the window on a 24-bit display, selected
// whole and copied: the clipboard bitmap must hold ImageMagick's pixels, shifted one column
// right (at zoom 1 the picture is drawn one pixel in from the window's left edge, and the
// selection starts at the edge). Skipped when ImageMagick is absent.
#include <gtest/gtest.h>

#include <tess/hooks.h>
#include <tess/win.h>

#include <filesystem>
#include <map>
#include <set>

#include "fixtures.h"
#include "frame/frame.h"
#include "corpus_lists.h"
#include "ppm.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

LRESULT AnswerYes(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == HM_ALLOWHSCROLL || msg == HM_ALLOWVSCROLL || msg == HM_ALLOWSELECT) return 1;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(CorpusCopy, ClipboardBitmapsAtDepth24MatchImageMagick) {
  if (!ImageMagickPresent()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TessSetScreen(1400, 1000, 24);
  ASSERT_NE(LoadLibrary(TESS_LIBDIR "/ZKBMP.DLL"), nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = AnswerYes;
  wc.lpszClassName = "GRAPHCOPYHOST";
  RegisterClass(&wc);
  HWND parent = CreateWindow("GRAPHCOPYHOST", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1400, 1000,
                             nullptr, nullptr, nullptr, nullptr);
  HWND view = CreateWindow("ZOKGRAPH", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL |
                           WS_VSCROLL, 0, 0, 1300, 950, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(view, nullptr);

  const fs::path root = TESS_CORPUS;
  const std::map<std::string, std::string> extension = {
      {"bmp", "BMP"}, {"pcx", "PCX"}, {"tiff", "TIF"}, {"gif", "GIF"}};
  const fs::path link = fs::temp_directory_path() / "tess_graph_copy";
  int compared = 0;
  for (const auto& [folder, ext] : extension) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), root).string();
      SCOPED_TRACE(rel);
      // The window picks the reader by extension; a link gives every file its folder's.
      fs::path named = link;
      named += "." + ext;
      fs::remove(named);
      fs::create_symlink(e.path(), named);
      const std::string path = named.string();
      if (SendMessage(view, HM_OPEN, FT_PICTURE, reinterpret_cast<LPARAM>(path.c_str())) == 0)
        continue;
      Ppm ref;
      auto substitute = kReferenceFile.find(rel);
      fs::path reference = substitute != kReferenceFile.end() ? root / substitute->second : e.path();
      if (!ConvertToPpm(reference.string(), &ref)) continue;
      RECT client;
      GetClientRect(view, &client);
      if (ref.width + 1 > client.right || ref.height > client.bottom) continue;
      UpdateWindow(view);
      SendMessage(view, HM_SELECTALL, 0, 0);
      SendMessage(view, HM_COPY, 0, 0);
      ASSERT_TRUE(OpenClipboard(parent));
      HBITMAP bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
      CloseClipboard();
      ASSERT_NE(bm, nullptr);
      std::vector<DWORD> px(size_t(ref.width) * ref.height);
      ASSERT_TRUE(TessReadBitmapPixels(bm, 0, 0, ref.width, ref.height, px.data()));
      // Two-colour pictures are shown black and white whatever their palette: there only a
      // one-to-one pairing of colours is asked for.
      std::set<Rgb> colours(reinterpret_cast<const Rgb*>(ref.rgb.data()),
                            reinterpret_cast<const Rgb*>(ref.rgb.data() + ref.rgb.size()));
      const bool twoColour = colours.size() <= 2;
      std::map<DWORD, DWORD> pair, back;
      long bad = 0;
      for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x + 1 < ref.width; ++x) {
          Rgb c = ref.at(x, y);
          DWORD want = (DWORD(c[0]) << 16) | (DWORD(c[1]) << 8) | c[2];
          DWORD got = px[size_t(y) * ref.width + x + 1];
          if (!twoColour) {
            bad += want != got;
            continue;
          }
          auto [i, a] = pair.emplace(want, got);
          auto [k, b] = back.emplace(got, want);
          bad += (i->second != got || k->second != want) ? 1 : 0;
        }
      }
      EXPECT_EQ(bad, 0);
      ++compared;
    }
  }
  std::printf("%d copied pictures compared\n", compared);
  EXPECT_GT(compared, 60);
  DestroyWindow(parent);
}

}  // namespace
