/*
 * Opens archives, holds the memory a reader needs and turns stored member names into displayable
 * text. The handles and pointers live in the caller's ArcDataStruct, so a buffer made in one call
 * is found and released by a later one. Names go through charset conversion, then control-byte
 * replacement, then into one growing pool, and entries keep offsets into it. Allocation helpers
 * answer false on failure, while the name code throws; GuardedRead turns such exceptions into a
 * result code and releases what was held.
 */
#include "arcreader.h"

#include <cstring>
#include <new>
#include <string>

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
  // A zero-byte movable block cannot be locked, so an empty request takes one byte.
  if (bytes == 0) bytes = 1;
  // A size beyond 32 bits counts as a failed allocation, since the cast would cut it to a smaller
  // block.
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
  // Clearing both fields makes a second call harmless.
  r->hWork = nullptr;
  r->Work = nullptr;
}

bool AllocListing(ArcDataStruct* r, DWORD count) {
  // The product may wrap for a huge count, but it is used only once count has passed the
  // kMaxArcEntries test.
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
  // As a signed char, bytes from 128 up would be negative and turn into '?'.
  auto u = static_cast<unsigned char>(c);
  return (u < 32 || u == 127) ? '?' : c;
}

namespace {

// Decodes UTF-8 into ANSI bytes; an ill-formed sequence gives one '?' for its first byte.
std::string Utf8ToAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Counts the continuation bytes; 9 marks a byte that cannot start a sequence.
    size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    uint32_t cp = more == 0 ? c : c & (0x3Fu >> more);
    bool good = more <= 3 && more <= s.size() - i - 1;
    for (size_t k = 1; good && k <= more; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      good = (cc >> 6) == 2;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, surrogates and values past 0x10FFFF. E2 82 AC passes: 2, then 0x82,
    // then 0x20AC. Testing `good` first keeps kLeast within its four elements.
    good = good && cp >= kLeast[more] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!good) {
      out += '?';
      ++i;
      continue;
    }
    out += cp < 0x80 ? static_cast<char>(cp)
                     : static_cast<char>(TessUnicodeToChar(ANSI_CHARSET, cp, '?'));
    i += more + 1;
  }
  return out;
}

// Appends `text` and its NUL to the name pool; answers its offset.
DWORD AppendName(ArcDataStruct* r, const std::string& text) {
  uint64_t need = static_cast<uint64_t>(r->NamesUsed) + text.size() + 1;
  if (need > 0xFFFFFFFFull) throw std::bad_alloc();
  if (need > r->NamesSize) {
    // Doubles from 4096, so a need of 5000 gives 8192; past 32 bits the exact need is used.
    uint64_t size = r->NamesSize ? r->NamesSize : 4096;
    while (size < need) size *= 2;
    if (size > 0xFFFFFFFFull) size = need;
    HGLOBAL h = r->hNames == nullptr
                    ? GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size))
                    : (GlobalUnlock(r->hNames),
                       GlobalReAlloc(r->hNames, static_cast<DWORD>(size), GMEM_MOVEABLE));
    if (h == nullptr) {
      // A failed GlobalReAlloc leaves the old block valid, so it is locked again before the throw.
      if (r->hNames != nullptr) r->Names = static_cast<char*>(GlobalLock(r->hNames));
      throw std::bad_alloc();
    }
    r->hNames = h;
    // Growing may move the block, so the pointer is fetched anew; stored offsets stay right.
    r->Names = static_cast<char*>(GlobalLock(h));
    r->NamesSize = static_cast<DWORD>(size);
  }
  DWORD at = r->NamesUsed;
  std::memcpy(r->Names + at, text.c_str(), text.size() + 1);
  r->NamesUsed = static_cast<DWORD>(need);
  return at;
}

}  // namespace

std::string NameToAnsi(std::string_view text, NameCharset charset) {
  std::string out;
  if (charset == NameCharset::kUtf8) {
    out = Utf8ToAnsi(text);
  } else {
    out.assign(text.data(), text.size());
    if (charset == NameCharset::kOem437) {
      // OemToAnsi works on NUL-terminated text: a NUL in a name is shown as '?' anyway.
      for (char& c : out)
        if (c == '\0') c = '?';
      OemToAnsi(out.c_str(), out.data());
    }
  }
  // Runs after conversion, so control bytes that the conversion yields are replaced too.
  for (char& c : out) c = DisplayByte(c);
  return out;
}

void SetEntryName(ArcDataStruct* r, ArcEntry* e, std::string_view directory, std::string_view name,
                  const char* noDirectory, NameCharset charset) {
  e->NameAt = AppendName(r, NameToAnsi(name, charset));
  e->PathAt =
      AppendName(r, directory.empty() ? std::string(noDirectory) : NameToAnsi(directory, charset));
}

void SetEntryMethod(ArcEntry* e, std::string_view method) {
  size_t n =
      method.size() < static_cast<size_t>(kEntryMethodChars) ? method.size() : kEntryMethodChars;
  for (size_t i = 0; i < n; i++) e->Method[i] = DisplayByte(method[i]);
  // Method needs room for kEntryMethodChars characters plus this NUL.
  e->Method[n] = '\0';
}

// Destructors inside `read` run before the handlers, so the work buffer may already be gone when
// FreeWork is called here.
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
