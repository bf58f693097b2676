// A locked fixed global block of `count` objects, its size checked: the index blocks readers
// build from counts read in a file.
#pragma once

#include <cstddef>

#include "bytes.h"
#include "kernel.h"

namespace tess {

// Allocates and locks a fixed block of `count` T (zero-filled when `zeroed`); its handle goes to
// *handle. nullptr when the size overflows 32 bits or memory is short (*handle is then untouched).
template <typename T>
T* AllocFixedBlock(HGLOBAL* handle, size_t count, bool zeroed = false) {
  size_t bytes;
  if (!CheckedMul(count, sizeof(T), &bytes) || bytes > 0xffffffffu) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_FIXED | (zeroed ? GMEM_ZEROINIT : 0), static_cast<DWORD>(bytes));
  if (h == nullptr) return nullptr;
  auto* p = static_cast<T*>(GlobalLock(h));
  if (p == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  *handle = h;
  return p;
}

// Unlocks and frees a block of AllocFixedBlock; the handle is 0 afterwards.
inline void FreeFixedBlock(HGLOBAL* handle) {
  if (*handle == nullptr) return;
  GlobalUnlock(*handle);
  GlobalFree(*handle);
  *handle = nullptr;
}

}  // namespace tess
