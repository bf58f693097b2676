// Test-only view of what a reader produced: one line per listing entry,
//   name|directory|method|yyyy-mm-dd hh:mm|size
// and a small harness that runs a reader on a file with a fresh record.
#pragma once

#include <archview/arcdata.h>
#include <tess/hooks.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace arcfix {

// One listed member with its names taken out of the listing's pool.
struct Listed {
  std::string Name, Path, Method;
  WORD Date = 0, Time = 0;
  DWORD Size = 0;
};

inline Listed ListedOf(const ArcDataStruct* r, const ArcEntry& e) {
  Listed l;
  l.Name = ArcEntryName(r, e);
  l.Path = ArcEntryPath(r, e);
  l.Method.assign(e.Method, strnlen(e.Method, sizeof e.Method));
  l.Date = e.Date;
  l.Time = e.Time;
  l.Size = e.Size;
  return l;
}

inline std::string DumpEntry(const Listed& e) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u", (e.Date >> 9) + 1980u,
                (e.Date >> 5) & 15u, e.Date & 31u, e.Time >> 11, (e.Time >> 5) & 63u);
  return e.Name + "|" + e.Path + "|" + e.Method + "|" + stamp + "|" + std::to_string(e.Size);
}

struct ReadResult {
  int answer = -1;
  std::vector<Listed> entries;
  std::vector<std::string> lines;  // DumpEntry of each
  bool workFreed = true;           // the reader released its work buffer
  int refusal = TESS_REFUSE_NONE;  // the reason the reader gave for refusing, and its words
  std::string refusalText;
};

// Runs `read` on `path` with a zeroed record and collects the listing (then frees it).
inline ReadResult RunReader(int16_t (*read)(ArcDataStruct*), const std::string& path) {
  auto r = std::make_unique<ArcDataStruct>();
  std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", path.c_str());
  ReadResult out;
  TessClearRefusal();
  out.answer = read(r.get());
  char text[512] = {};
  out.refusal = TessGetRefusal(text, sizeof text);
  out.refusalText = text;
  for (int i = 0; i < r->NumEntries; i++) {
    out.entries.push_back(ListedOf(r.get(), r->Entries[i]));
    out.lines.push_back(DumpEntry(out.entries.back()));
  }
  out.workFreed = r->hWork == nullptr && r->Work == nullptr;
  if (out.answer != ARC_READ_OK && r->hEntries != nullptr) out.workFreed = false;
  ArcReleaseListing(r.get());
  return out;
}

// Records the texts of the message boxes shown while it lives.
class BoxRecorder {
 public:
  BoxRecorder() {
    TessSetMessageBoxHook(
        [](void* ctx, HWND, LPCSTR text, LPCSTR caption, UINT) {
          auto* self = static_cast<BoxRecorder*>(ctx);
          self->texts.push_back(text != nullptr ? text : "");
          self->captions.push_back(caption != nullptr ? caption : "");
          return IDOK;
        },
        this);
  }
  ~BoxRecorder() { TessSetMessageBoxHook(nullptr, nullptr); }
  std::vector<std::string> texts, captions;
};

// A scratch file under the test's temporary directory.
inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir ? dir : "/tmp") + "/tess-arc-" +
         std::to_string(::getpid()) + "-" + name;
}

}  // namespace arcfix
