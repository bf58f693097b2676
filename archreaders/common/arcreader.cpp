#include "arcreader.h"

#include <cstring>
#include <new>

#include "frame/frame.h"

namespace arc {

HFILE OpenArchive(ArcDataStruct* r) {
  OFSTRUCT of;
  HFILE f = OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) FrameReport(r->hWndView, IDS_CANTOPEN, r->ViewFile);
  return f;
}

int64_t ArchiveLength(HFILE file) {
  return TessFileLength(file);
}

size_t ReadAt(HFILE file, uint64_t offset, void* out, size_t bytes) {
  // _llseek takes a signed 32-bit offset; archives beyond 2 GB are read up to there.
  if (offset > 0x7fffffffULL || bytes > 0x7fffffffULL) return 0;
  if (_llseek(file, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return 0;
  LONG got = _hread(file, out, static_cast<LONG>(bytes));
  return got < 0 ? 0 : static_cast<size_t>(got);
}

bool AllocWork(ArcDataStruct* r, size_t bytes) {
  FreeWork(r);
  if (bytes == 0) bytes = 1;
  if (bytes > 0xffffffffULL) return false;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes));
  if (h == nullptr) return false;
  auto* p = static_cast<LPBYTE>(GlobalLock(h));
  if (p == nullptr) {
    GlobalFree(h);
    return false;
  }
  r->hWork = h;
  r->Work = p;
  return true;
}

void FreeWork(ArcDataStruct* r) {
  if (r->hWork != nullptr) {
    GlobalUnlock(r->hWork);
    GlobalFree(r->hWork);
  }
  r->hWork = nullptr;
  r->Work = nullptr;
}

bool AllocListing(ArcDataStruct* r, DWORD count) {
  if (count > kMaxArcEntries) return false;
  DWORD bytes = (count + 1) * static_cast<DWORD>(sizeof(ArcEntry));
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (h == nullptr) return false;
  auto* p = static_cast<ArcEntry*>(GlobalLock(h));
  if (p == nullptr) {
    GlobalFree(h);
    return false;
  }
  r->hEntries = h;
  r->Entries = p;
  return true;
}

void FreeListing(ArcDataStruct* r) {
  ArcReleaseListing(r);
}

char DisplayByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 32 || u == 127) ? '?' : c;
}

namespace {
// Copies at most `max` bytes of `s`, made displayable, to `out`, which holds max + 1.
void CopyField(char* out, size_t max, std::string_view s) {
  size_t n = s.size() < max ? s.size() : max;
  for (size_t i = 0; i < n; i++) out[i] = DisplayByte(s[i]);
  out[n] = '\0';
}
}  // namespace

void SetEntryName(ArcEntry* e, std::string_view directory, std::string_view name, char separator,
                  const char* noDirectory) {
  if (name.size() <= static_cast<size_t>(kEntryNameChars)) {
    CopyField(e->Name, kEntryNameChars, name);
    if (directory.empty())
      CopyField(e->Path, kEntryPathChars, noDirectory);
    else
      CopyField(e->Path, kEntryPathChars, directory);
    return;
  }
  e->Name[0] = '\0';
  if (directory.empty()) {
    CopyField(e->Path, kEntryPathChars, name);
    return;
  }
  std::string whole;
  whole.reserve(directory.size() + 1 + name.size());
  whole.append(directory);
  whole.push_back(separator);
  whole.append(name);
  CopyField(e->Path, kEntryPathChars, whole);
}

void SetEntryMethod(ArcEntry* e, std::string_view method) {
  CopyField(e->Method, kEntryMethodChars, method);
}

int16_t GuardedRead(ArcDataStruct* r, int16_t (*read)(ArcDataStruct*)) noexcept {
  try {
    return read(r);
  } catch (const std::bad_alloc&) {
    FreeListing(r);
    FreeWork(r);
    return ARC_READ_NOMEMORY;
  } catch (...) {
    FreeListing(r);
    FreeWork(r);
    return ARC_READ_BAD;
  }
}

}  // namespace arc
