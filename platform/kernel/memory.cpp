// Global and local memory blocks.
//
// A block is a header (the handle) and separately allocated data. Fixed and movable blocks
// behave alike here (nothing is ever compacted), except that a fixed block is only moved by
// GlobalReAlloc when the caller allows it with GMEM_MOVEABLE, as the original did. Every
// handle is checked against the table of live blocks, so a stale or foreign handle fails
// instead of touching freed memory.
#include <tess/hooks.h>
#include <tess/kernel.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

struct HGLOBAL__ {
  void* data;
  DWORD size;
  DWORD capacity;
  UINT flags;
  int locks;
};

namespace {

struct Heap {
  std::unordered_set<HGLOBAL> live;
  std::unordered_map<const void*, HGLOBAL> byAddress;
  uint64_t liveBytes = 0;
  uint64_t allocations = 0;  // every GlobalAlloc/LocalAlloc/growing GlobalReAlloc attempt
  int failAt = 0;            // fail attempt number failAt .. failAt + failCount - 1
  int failCount = 0;
  int attemptsSinceArmed = 0;
};

Heap& heap() {
  static Heap* h = new Heap;  // never destroyed: blocks may be freed during static teardown
  return *h;
}

// The failure switch: counts allocation attempts from the moment it was armed.
bool ShouldFail() {
  Heap& h = heap();
  h.allocations++;
  if (h.failAt <= 0) return false;
  int n = ++h.attemptsSinceArmed;
  return n >= h.failAt && n < h.failAt + h.failCount;
}

// Non-zeroed blocks are filled with a poison pattern so that reliance on zeroed memory shows.
constexpr unsigned char kPoison = 0xCD;

HGLOBAL Valid(HGLOBAL h) {
  if (h == nullptr) return nullptr;
  return heap().live.count(h) != 0 ? h : nullptr;
}

}  // namespace

void TessFailAllocation(int nth, int count) {
  Heap& h = heap();
  h.failAt = nth;
  h.failCount = count < 1 ? 1 : count;
  h.attemptsSinceArmed = 0;
}

void TessMemoryStats(DWORD* liveBlocks, uint64_t* liveBytes, uint64_t* allocations) {
  Heap& h = heap();
  if (liveBlocks) *liveBlocks = static_cast<DWORD>(h.live.size());
  if (liveBytes) *liveBytes = h.liveBytes;
  if (allocations) *allocations = h.allocations;
}

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  if (ShouldFail()) return nullptr;
  // A zero-byte block still gets storage of its own, so that its address is unique.
  size_t storage = bytes == 0 ? 1 : bytes;
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, storage) : std::malloc(storage);
  if (data == nullptr) return nullptr;
  if (!(flags & GMEM_ZEROINIT)) std::memset(data, kPoison, storage);
  HGLOBAL h = new (std::nothrow) HGLOBAL__{data, bytes, bytes, flags, 0};
  if (h == nullptr) {
    std::free(data);
    return nullptr;
  }
  Heap& hp = heap();
  hp.live.insert(h);
  hp.byAddress[data] = h;
  hp.liveBytes += bytes;
  return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) {
  h = Valid(h);
  if (h == nullptr) return nullptr;
  if (flags & GMEM_MODIFY) {
    h->flags = (h->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
    return h;
  }
  Heap& hp = heap();
  if (bytes <= h->capacity) {
    if (bytes > h->size && (flags & GMEM_ZEROINIT))
      std::memset(static_cast<char*>(h->data) + h->size, 0, bytes - h->size);
    hp.liveBytes = hp.liveBytes - h->size + bytes;
    h->size = bytes;
    return h;
  }
  // Growing beyond the block moves it: allowed for movable blocks, and for fixed ones only
  // when the caller says the block may move.
  bool movable = (h->flags & GMEM_MOVEABLE) || (flags & GMEM_MOVEABLE);
  if (!movable) return nullptr;
  if (ShouldFail()) return nullptr;
  void* data = std::realloc(h->data, bytes);
  if (data == nullptr) return nullptr;
  char* grown = static_cast<char*>(data) + h->size;
  std::memset(grown, (flags & GMEM_ZEROINIT) ? 0 : kPoison, bytes - h->size);
  hp.byAddress.erase(h->data);
  hp.byAddress[data] = h;
  hp.liveBytes = hp.liveBytes - h->size + bytes;
  h->data = data;
  h->size = bytes;
  h->capacity = bytes;
  return h;
}

LPVOID GlobalLock(HGLOBAL h) {
  h = Valid(h);
  if (h == nullptr) return nullptr;
  h->locks++;
  return h->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  h = Valid(h);
  if (h == nullptr || h->locks == 0) return FALSE;
  h->locks--;
  return h->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  HGLOBAL v = Valid(h);
  if (v == nullptr) return h;  // failure answers the handle
  Heap& hp = heap();
  hp.live.erase(v);
  hp.byAddress.erase(v->data);
  hp.liveBytes -= v->size;
  std::free(v->data);
  delete v;
  return nullptr;
}

DWORD GlobalSize(HGLOBAL h) {
  h = Valid(h);
  return h != nullptr ? h->size : 0;
}

UINT GlobalFlags(HGLOBAL h) {
  h = Valid(h);
  return h != nullptr ? static_cast<UINT>(h->locks & 0xff) : 0;
}

HGLOBAL GlobalHandle(LPCVOID p) {
  auto& m = heap().byAddress;
  auto it = m.find(p);
  return it == m.end() ? nullptr : it->second;
}

// Local memory is the same allocator under another handle type.
HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  return reinterpret_cast<HLOCAL>(GlobalAlloc(flags, bytes));
}
HLOCAL LocalFree(HLOCAL h) {
  return reinterpret_cast<HLOCAL>(GlobalFree(reinterpret_cast<HGLOBAL>(h)));
}
LPVOID LocalLock(HLOCAL h) {
  return GlobalLock(reinterpret_cast<HGLOBAL>(h));
}
BOOL LocalUnlock(HLOCAL h) {
  return GlobalUnlock(reinterpret_cast<HGLOBAL>(h));
}

void UnlockSegment(UINT) {}
