// Test-only view of what a reader produced: one line per listing entry,
//   name|directory|method|yyyy-mm-dd hh:mm|size
// and a small harness that runs a reader on a file with a fresh record.
#pragma once

#include <archview/arcdata.h>
#include <tess/hooks.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace arcfix {

inline std::string DumpEntry(const ArcEntry& e) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u", (e.Date >> 9) + 1980u,
                (e.Date >> 5) & 15u, e.Date & 31u, e.Time >> 11, (e.Time >> 5) & 63u);
  return std::string(e.Name, strnlen(e.Name, sizeof e.Name)) + "|" +
         std::string(e.Path, strnlen(e.Path, sizeof e.Path)) + "|" +
         std::string(e.Method, strnlen(e.Method, sizeof e.Method)) + "|" + stamp + "|" +
         std::to_string(e.Size);
}

struct ReadResult {
  int answer = -1;
  std::vector<ArcEntry> entries;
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
    out.entries.push_back(r->Entries[i]);
    out.lines.push_back(DumpEntry(r->Entries[i]));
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
