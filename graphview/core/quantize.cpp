// Median-cut colour quantization over a 4-4-4 bit histogram: every pixel counts towards one of
// 4096 colour classes; boxes of classes are split where half of their pixels lie, on the
// component with the widest extent, until the colour budget is used or no box can be split.
#include <cstring>

#include "graph.h"

namespace {

struct WorkArea {
  HistCell cells[kHistCells];
  ColorBox boxes[kMaxBoxes];
  HistCell* refs[kHistCells];
  // followed by one row buffer of BytesPerRow bytes
};

BYTE Key(const HistCell* c, int component) {
  return component == 0 ? c->r4 : component == 1 ? c->g4 : c->b4;
}

}  // namespace

void SortCells(HistCell** refs, int count, int component) {
  if (count < 2) return;
  if (count < 8) {
    // Insertion: each reference moves left past every reference whose key is greater than or
    // equal to its own.
    for (int i = 1; i < count; ++i) {
      HistCell* r = refs[i];
      BYTE k = Key(r, component);
      int j = i;
      while (j > 0 && Key(refs[j - 1], component) >= k) {
        refs[j] = refs[j - 1];
        --j;
      }
      refs[j] = r;
    }
    return;
  }
  // Quicksort around the key of the middle reference, taken once so that the partition holds
  // even when the middle reference itself is exchanged.
  const BYTE pivot = Key(refs[count / 2], component);
  int i = -1;
  int j = count;
  for (;;) {
    do ++i;
    while (Key(refs[i], component) < pivot);
    do --j;
    while (Key(refs[j], component) > pivot);
    if (i >= j) break;
    HistCell* t = refs[i];
    refs[i] = refs[j];
    refs[j] = t;
  }
  SortCells(refs, i, component);
  SortCells(refs + i, count - i, component);
}

void SplitBoxes(ColorBox* boxes, int budget, int* boxCount, HistCell** refs) {
  while (*boxCount < budget && *boxCount < kMaxBoxes) {
    // The box with the widest extent on any component, among those of more than one cell;
    // ties go to the lower box, then to red before green before blue.
    int chosen = -1;
    int axis = 0;
    int widest = -1;
    for (int b = 0; b < *boxCount; ++b) {
      if (boxes[b].cells <= 1) continue;
      for (int c = 0; c < 3; ++c) {
        if (boxes[b].ext[c] > widest) {
          widest = boxes[b].ext[c];
          chosen = b;
          axis = c;
        }
      }
    }
    if (chosen < 0) return;
    ColorBox& old = boxes[chosen];

    int n = 0;
    for (HistCell* c = old.head; c != nullptr && n < kHistCells; c = c->next) refs[n++] = c;
    if (n < 2) {
      old.cells = static_cast<WORD>(n);  // a list shorter than its count: never split again
      continue;
    }
    SortCells(refs, n, axis);
    for (int k = 0; k + 1 < n; ++k) refs[k]->next = refs[k + 1];
    refs[n - 1]->next = nullptr;
    old.head = refs[0];

    // The first part ends before the first cell at which the running count passes half of
    // the box's pixels; each part keeps at least one cell.
    DWORD half = old.pixels / 2;
    int split = 1;
    uint64_t sum = uint64_t{refs[0]->count} + refs[1]->count;
    while (sum <= half && split < n - 1) {
      ++split;
      sum += refs[split]->count;
    }

    ColorBox& fresh = boxes[*boxCount];
    std::memcpy(fresh.lo, old.lo, 3);
    std::memcpy(fresh.ext, old.ext, 3);
    fresh.head = refs[split];
    refs[split - 1]->next = nullptr;
    fresh.cells = static_cast<WORD>(n - split);
    old.cells = static_cast<WORD>(split);
    DWORD oldPixels = 0, newPixels = 0;
    for (int k = 0; k < split; ++k) oldPixels += refs[k]->count;
    for (int k = split; k < n; ++k) newPixels += refs[k]->count;
    old.pixels = oldPixels;
    fresh.pixels = newPixels;

    // Bounds on the split component, in 8-bit arithmetic.
    BYTE last = Key(refs[split - 1], axis);
    BYTE next = Key(refs[split], axis);
    fresh.ext[axis] = static_cast<BYTE>(old.lo[axis] + old.ext[axis] - next * 16);
    fresh.lo[axis] = static_cast<BYTE>(next * 16);
    old.ext[axis] = static_cast<BYTE>(last * 16 - old.lo[axis]);
    ++*boxCount;
  }
}

int QuantizePicture(GraphDataStruct* gd, int* budget) noexcept {
  if (gd->hBits == nullptr || gd->DibBits != 24) return 0;
  if (*budget > kMaxBoxes) *budget = kMaxBoxes;
  if (*budget < 1) *budget = 1;
  HGLOBAL hWork = GlobalAlloc(GMEM_MOVEABLE, sizeof(WorkArea) + gd->BytesPerRow);
  if (hWork == nullptr) return 0;
  WorkArea* w = static_cast<WorkArea*>(GlobalLock(hWork));
  if (w == nullptr) {
    GlobalFree(hWork);
    return 0;
  }
  BYTE* row = reinterpret_cast<BYTE*>(w + 1);

  for (int i = 0; i < kHistCells; ++i) {
    w->cells[i].r4 = static_cast<BYTE>(i >> 8);
    w->cells[i].g4 = static_cast<BYTE>((i >> 4) & 15);
    w->cells[i].b4 = static_cast<BYTE>(i & 15);
    w->cells[i].count = 0;
    w->cells[i].next = nullptr;
  }
  for (int y = 0; y < gd->Height; ++y) {
    GetPictureRow(gd, row, y);
    for (uint32_t x = 0; x < gd->Width; ++x) {
      const BYTE* p = row + 3 * x;  // blue, green, red
      ++w->cells[(p[2] >> 4) * 256 + (p[1] >> 4) * 16 + (p[0] >> 4)].count;
    }
  }

  for (ColorBox& b : w->boxes) {
    std::memset(b.lo, 0, 3);
    std::memset(b.ext, 255, 3);
    b.cells = 0;
    b.pixels = 0;
    b.head = nullptr;
  }
  // Box 0 holds every occupied class, in class order.
  HistCell** link = &w->boxes[0].head;
  for (HistCell& c : w->cells) {
    if (c.count == 0) continue;
    *link = &c;
    link = &c.next;
    ++w->boxes[0].cells;
  }
  w->boxes[0].pixels = DWORD{gd->Width} * gd->Height;
  int count = 1;
  SplitBoxes(w->boxes, *budget, &count, w->refs);

  for (int i = count; i < *budget; ++i) std::memset(gd->Palette[i], 0, 3);
  for (int i = 0; i < count; ++i) {
    const ColorBox& b = w->boxes[i];
    if (b.cells == 0) continue;
    // The mean of the cells' lower corners, not weighted by pixel counts.
    uint32_t sum[3] = {0, 0, 0};
    for (const HistCell* c = b.head; c != nullptr; c = c->next) {
      sum[0] += c->r4 * 16u;
      sum[1] += c->g4 * 16u;
      sum[2] += c->b4 * 16u;
    }
    for (int k = 0; k < 3; ++k) gd->Palette[i][k] = static_cast<BYTE>(sum[k] / b.cells);
  }
  GlobalUnlock(hWork);
  GlobalFree(hWork);
  *budget = count;
  return 1;
}
