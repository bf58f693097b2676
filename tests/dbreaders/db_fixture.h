// Test support for the database readers: a reader library loaded from the build and bound by the
// ten entry-point names, and a record with a window of its own (long 2 holds the record, its
// parent answers the host's colours) set up as the viewer sets it up for an open.
#pragma once

#include <dbview/dbdata.h>
#include <frame/frame.h>
#include <gtest/gtest.h>
#include <temp_dir.h>
#include <tess/hooks.h>
#include <tess/storage.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dbfix {

// The entry points of one reader library, bound by name as the viewer binds them.
struct Reader {
  HINSTANCE lib = nullptr;
  DbAllocateMemProc AllocateMem = nullptr;
  DbInitializeProc Initialize = nullptr;
  DbGotoProc Goto = nullptr;
  DbDrawHeadingBarProc DrawHeadingBar = nullptr;
  DbShowPageProc ShowPage = nullptr;
  DbFindStringProc FindString = nullptr;
  DbDZKeyProc DZKey = nullptr;
  DbGetFieldLensProc GetFieldLens = nullptr;
  DbGetFieldProc GetField = nullptr;
  DbDoThumbProc DoThumb = nullptr;

  // "ZKWDB" or "ZKWDB3" from the build's library directory; every name must be there.
  static const Reader& Load(const std::string& name) {
    static std::vector<std::pair<std::string, std::unique_ptr<Reader>>> loaded;
    for (auto& [n, r] : loaded)
      if (n == name) return *r;
    auto r = std::make_unique<Reader>();
    std::string path = std::string(TESS_LIBDIR) + "/" + name + ".so";
    r->lib = LoadLibrary(path.c_str());
    if (reinterpret_cast<uintptr_t>(r->lib) < 32) {
      ADD_FAILURE() << name << " is not in the build (" << path << ")";
      r->lib = nullptr;
    } else {
      void** slots[10] = {
          reinterpret_cast<void**>(&r->AllocateMem), reinterpret_cast<void**>(&r->Initialize),
          reinterpret_cast<void**>(&r->Goto),        reinterpret_cast<void**>(&r->DrawHeadingBar),
          reinterpret_cast<void**>(&r->ShowPage),    reinterpret_cast<void**>(&r->FindString),
          reinterpret_cast<void**>(&r->DZKey),       reinterpret_cast<void**>(&r->GetFieldLens),
          reinterpret_cast<void**>(&r->GetField),    reinterpret_cast<void**>(&r->DoThumb)};
      for (int i = 0; i < 10; i++) {
        *slots[i] = reinterpret_cast<void*>(GetProcAddress(r->lib, kDbEntryNames[i]));
        if (*slots[i] == nullptr) ADD_FAILURE() << name << " lacks " << kDbEntryNames[i];
      }
    }
    loaded.emplace_back(name, std::move(r));
    return *loaded.back().second;
  }
  bool ok() const { return lib != nullptr && DoThumb != nullptr; }
};

using testenv::TempDir;

// The host's colours as the parent window answers them.
constexpr COLORREF kHostText = RGB(0, 0, 128);
constexpr COLORREF kHostBack = RGB(255, 255, 224);

inline LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == HM_GETTEXTCOLOR) return static_cast<LRESULT>(kHostText);
  if (m == HM_GETBKCOLOR) return static_cast<LRESULT>(kHostBack);
  return DefWindowProc(h, m, w, l);
}

inline void RegisterClasses() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.cbWndExtra = kViewerExtraBytes;
  wc.lpszClassName = "DBTESTVIEW";
  RegisterClass(&wc);
  wc.lpfnWndProc = HostProc;
  wc.cbWndExtra = 0;
  wc.lpszClassName = "DBTESTHOST";
  RegisterClass(&wc);
  done = true;
}

inline std::vector<std::string> gBoxes;
inline int RecordBox(void*, HWND, LPCSTR text, LPCSTR caption, UINT) {
  gBoxes.push_back(std::string(caption) + ": " + text);
  return IDOK;
}

// A record, its window and a reader, as the viewer has them once a file is opened. The
// geometry is fixed (heading characters 8 pixels, rows 16, 20 whole rows), so tests know where
// things are drawn.
class Db {
 public:
  explicit Db(const Reader& reader, int width = 640, int height = 400) : rd_(reader) {
    RegisterClasses();
    gBoxes.clear();
    TessSetMessageBoxHook(RecordBox, nullptr);
    host_ = CreateWindow("DBTESTHOST", "", WS_OVERLAPPED, 0, 0, width + 40, height + 40, nullptr,
                         nullptr, nullptr, nullptr);
    view_ = CreateWindow("DBTESTVIEW", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host_,
                         nullptr, nullptr, nullptr);
    r_ = std::make_unique<DBDataStruct>();
    std::memset(r_.get(), 0, sizeof(DBDataStruct));
    r_->hWndView = view_;
    r_->CharWidth = 8;
    r_->CharHeight = 15;
    r_->RowHeight = 16;
    r_->HeadingCharWidth = 8;
    r_->NumRows = 19;
    r_->Zoom = 1;
    r_->LogFont.lfHeight = -12;
    std::snprintf(r_->LogFont.lfFaceName, sizeof r_->LogFont.lfFaceName, "DejaVu Sans Mono");
    SetWindowLong(view_, 2, reinterpret_cast<LONG_PTR>(r_.get()));
  }
  ~Db() {
    dbdata::ReleaseDocument(r_.get());
    SetWindowLong(view_, 2, 0);
    DestroyWindow(view_);
    DestroyWindow(host_);
    TessSetMessageBoxHook(nullptr, nullptr);
  }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  DBDataStruct* r() { return r_.get(); }
  HWND view() const { return view_; }

  // The open flow's reader calls, from a released document: 1 when the file is shown.
  int Open(const std::string& path) {
    dbdata::ReleaseDocument(r_.get());
    std::snprintf(r_->ViewFile, sizeof r_->ViewFile, "%s", path.c_str());
    if (rd_.AllocateMem(r_.get()) == 0) return 0;
    return rd_.Initialize(r_.get()) != 0 ? 1 : 0;
  }

  // A database a writer made, saved in the test's own directory and opened.
  template <class Writer>
  int Open(const Writer& w) {
    std::string path = dir_.File("made.wdb");
    w.Save(path);
    return Open(path);
  }

  // GetField's text, as copy and print ask for it.
  std::string Field(int field, int32_t record) {
    std::memset(r_->szDispRec, 0, sizeof r_->szDispRec);
    rd_.GetField(r_.get(), static_cast<int16_t>(field), record);
    EXPECT_EQ(r_->szDispRec[sizeof r_->szDispRec - 1], '\0');
    return r_->szDispRec;
  }
  std::string Name(int field) const { return r_->FieldTable[field].Name; }

  // One paint: heading bar and rows; answers the text runs drawn, in order.
  std::vector<TessTextRun> Paint() {
    TessClearTextRuns(view_);
    TessClearFills(view_);
    HDC dc = GetDC(view_);
    rd_.DrawHeadingBar(r_.get(), dc);
    rd_.ShowPage(r_.get(), dc);
    ReleaseDC(view_, dc);
    std::vector<TessTextRun> runs;
    for (int i = 0; i < TessGetTextRunCount(view_); i++) {
      TessTextRun run;
      if (TessGetTextRun(view_, i, &run)) runs.push_back(run);
    }
    return runs;
  }
  // The texts drawn in the data band of screen row `row` (0 = first record row), left to right.
  std::vector<std::string> RowTexts(const std::vector<TessTextRun>& runs, int row) {
    std::vector<std::string> out;
    const int y0 = r_->RowHeight * (row + 1);
    for (const TessTextRun& run : runs)
      if (run.y >= y0 && run.y < y0 + r_->RowHeight &&
          run.x > kDbGutterUnits * r_->HeadingCharWidth)
        out.emplace_back(run.bytes, static_cast<size_t>(run.length));
    return out;
  }

  LRESULT Find(const std::string& text, bool matchCase = false) {
    return rd_.FindString(view_, matchCase ? 1 : 0, text.c_str());
  }

 private:
  const Reader& rd_;
  TempDir dir_;
  HWND host_ = nullptr, view_ = nullptr;
  std::unique_ptr<DBDataStruct> r_;
};

inline int LiveStorages() {
  int storages = 0, streams = 0;
  uint64_t calls = 0;
  TessStorageStats(&storages, &streams, &calls);
  return storages + streams;
}

}  // namespace dbfix
