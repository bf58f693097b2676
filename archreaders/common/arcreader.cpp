#include "arcreader.h"

#include <cstring>
#include <new>

#include "frame/frame.h"

namespace arc {

HFILE OpenArchive(ArcDataStruct* r) {
  OFSTRUCT of;
  HFILE f = OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the archive cannot be opened");
    FrameReport(r->hWndView, IDS_CANTOPEN, r->ViewFile);
  }
  return f;
}

bool AllocWork(ArcDataStruct* r, size_t bytes) {
  FreeWork(r);
  if (bytes == 0) bytes = 1;
  HGLOBAL h =
      bytes > 0xffffffffULL ? nullptr : GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes));
  auto* p = h != nullptr ? static_cast<LPBYTE>(GlobalLock(h)) : nullptr;
  if (p == nullptr) {
    if (h != nullptr) GlobalFree(h);
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "not enough memory to read the archive");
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
  DWORD bytes = (count + 1) * static_cast<DWORD>(sizeof(ArcEntry));
  HGLOBAL h = count > kMaxArcEntries ? nullptr : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* p = h != nullptr ? static_cast<ArcEntry*>(GlobalLock(h)) : nullptr;
  if (p == nullptr) {
    if (h != nullptr) GlobalFree(h);
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "not enough memory to list the archive");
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
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "not enough memory to list the archive");
    FreeListing(r);
    FreeWork(r);
    return ARC_READ_NOMEMORY;
  } catch (...) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the archive could not be read");
    FreeListing(r);
    FreeWork(r);
    return ARC_READ_BAD;
  }
}

}  // namespace arc
