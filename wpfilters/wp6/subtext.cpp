#include "subtext.h"

#include <tess/bytes.h>

#include <algorithm>
#include <cstring>

#include "wpfilter.h"

namespace zkwp6 {
namespace {

constexpr uint64_t kIndexOffsetAt = 14;  // in the file's prefix
constexpr size_t kEntryLen = 14;
constexpr BYTE kTextPacket = 8;
constexpr size_t kTextHeaderLen = 10;
constexpr BYTE kNamesPackets = 0x80;
constexpr size_t kFunctionHeaderLen = 4;  // code, subfunction, length
constexpr BYTE kVarFirst = 0xD0, kVarLast = 0xEF, kFixedFirst = 0xF0;
constexpr BYTE kUndo = 0xF1;
constexpr size_t kUndoLen = 5;
// A document area larger than this is not read whole to find a function: its packet texts are
// not shown.
constexpr uint64_t kMaxDocument = 64u << 20;

uint64_t Offset(const WPDataStruct* r) {
  return r->dwDocStart;
}

}  // namespace

SubKind KindOf(const BYTE* fn, size_t len, WORD* pid) {
  tess::ByteCursor c(fn, len);
  const BYTE code = c.u8(), sub = c.u8();
  c.u16le();
  const BYTE flags = c.u8(), count = c.u8();
  const WORD first = c.u16le();
  if (!c.ok() || (flags & kNamesPackets) == 0 || count == 0 || first == 0) return SubKind::None;
  *pid = first;
  if (code == kHeaderFooterGroup && sub <= kHeaderFooterLastSub) return SubKind::HeaderFooter;
  if (code == kNoteGroup && sub != kNoteNumberEnd) return SubKind::Note;
  return SubKind::None;
}

Prefix::Prefix(WPDataStruct* r) : r_(r), f_(wpf::OpenDocFile(r)) {}

Prefix::~Prefix() {
  if (f_ != HFILE_ERROR) _lclose(f_);
}

bool Prefix::LoadIndex() {
  if (indexTried_) return !index_.empty();
  indexTried_ = true;
  if (f_ == HFILE_ERROR) return false;
  BYTE at[2] = {}, header[kEntryLen] = {};
  if (TessReadAt(f_, kIndexOffsetAt, at, sizeof at) != sizeof at) return false;
  indexAt_ = tess::ByteCursor(at, sizeof at).u16le();
  if (indexAt_ < kIndexOffsetAt + sizeof at || indexAt_ + kEntryLen > Offset(r_)) return false;
  if (TessReadAt(f_, indexAt_, header, sizeof header) != sizeof header) return false;
  const size_t count = tess::ByteCursor(header, sizeof header).u16leAt(2);
  // The index lies in the prefix, before the document area.
  const size_t bytes = std::min<uint64_t>(count * kEntryLen, Offset(r_) - indexAt_);
  if (bytes < 2 * kEntryLen) return false;
  index_.resize(bytes / kEntryLen * kEntryLen);
  if (TessReadAt(f_, indexAt_, index_.data(), index_.size()) !=
      static_cast<int64_t>(index_.size())) {
    index_.clear();
    return false;
  }
  return true;
}

bool Prefix::TextOf(WORD pid, SubText* out) {
  if (!LoadIndex() || pid == 0 || pid >= index_.size() / kEntryLen) return false;
  tess::ByteCursor e(index_.data() + pid * kEntryLen, kEntryLen);
  const BYTE type = e.u8At(1);
  const uint32_t size = e.u32leAt(6), at = e.u32leAt(10);
  if (!e.ok() || type != kTextPacket || size < kTextHeaderLen) return false;
  // The packet lies in the prefix, past the index's header.
  if (at < indexAt_ + kEntryLen || !tess::InBounds(at, size, Offset(r_))) return false;
  BYTE head[kTextHeaderLen] = {};
  if (TessReadAt(f_, at, head, sizeof head) != sizeof head) return false;
  tess::ByteCursor h(head, sizeof head);
  const uint32_t textAt = h.u32leAt(2), textLen = h.u32leAt(6);
  if (!h.ok() || textAt < kTextHeaderLen || textLen == 0 || !tess::InBounds(textAt, textLen, size))
    return false;
  out->pid = pid;
  out->packet = at;
  out->begin = static_cast<uint64_t>(at) + textAt;
  out->end = out->begin + textLen;
  return true;
}

bool Prefix::TextAt(uint64_t pos, SubText* out) {
  if (!LoadIndex()) return false;
  const size_t n = index_.size() / kEntryLen;
  for (size_t pid = 1; pid < n; pid++) {
    tess::ByteCursor e(index_.data() + pid * kEntryLen, kEntryLen);
    const uint32_t size = e.u32leAt(6), at = e.u32leAt(10);
    if (e.u8At(1) != kTextPacket || pos < at || pos > static_cast<uint64_t>(at) + size) continue;
    SubText t;
    if (TextOf(static_cast<WORD>(pid), &t) && pos <= t.end) {
      *out = t;
      return true;
    }
  }
  return false;
}

bool Prefix::LoadDocument() {
  if (docTried_) return !doc_.empty();
  docTried_ = true;
  if (f_ == HFILE_ERROR || r_->dwDocEnd <= r_->dwDocStart) return false;
  const uint64_t n = r_->dwDocEnd - r_->dwDocStart;
  if (n > kMaxDocument) return false;
  doc_.resize(n);
  const int64_t got = TessReadAt(f_, r_->dwDocStart, doc_.data(), doc_.size());
  doc_.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return !doc_.empty();
}

// Calls visit(offset in the file, function bytes, length) for every variable-length function
// of the document area, passing over fixed-length functions and text deleted for undo the way
// the stream does; visit answers false to stop.
template <class Visit>
void Prefix::Walk(Visit visit) {
  if (!LoadDocument()) return;
  const BYTE* d = doc_.data();
  const size_t n = doc_.size();
  size_t i = 0;
  while (i < n) {
    const BYTE b = d[i];
    if (b >= kVarFirst && b <= kVarLast) {
      if (n - i < kFunctionHeaderLen) return;
      size_t len = tess::ByteCursor(d + i + 2, 2).u16le();
      len = std::max(len, kFunctionHeaderLen);
      if (len > n - i) return;
      if (!visit(r_->dwDocStart + i, d + i, len)) return;
      i += len;
    } else if (b >= kFixedFirst) {
      if (n - i < 3) return;
      const void* close = std::memchr(d + i + 2, b, n - i - 2);
      if (close == nullptr) return;
      const size_t last = static_cast<size_t>(static_cast<const BYTE*>(close) - d);
      if (b == kUndo && last == i + kUndoLen - 1 && d[i + 1] == 0) {
        // Deleted text: up to the closing bracket of the same level, when there is one.
        for (size_t j = last + 1; j + kUndoLen <= n; j++) {
          if (d[j] == kUndo && d[j + 1] == 1 && d[j + 2] == d[i + 2] && d[j + 3] == d[i + 3] &&
              d[j + 4] == kUndo) {
            i = j + kUndoLen - 1;
            break;
          }
        }
        i = std::max(i, last);
      } else {
        i = last;
      }
      i++;
    } else {
      i++;
    }
  }
}

bool Prefix::FirstReference(WORD pid, Reference* out) {
  bool found = false;
  Walk([&](uint64_t at, const BYTE* fn, size_t len) {
    WORD p = 0;
    const SubKind kind = KindOf(fn, len, &p);
    if (found) {
      // A note's number ends at the next closing function, unless another note comes first.
      if (fn[0] == kNoteGroup && fn[1] == kNoteNumberEnd) {
        out->markStart = at;
        out->markEnd = at + len;
        return false;
      }
      return fn[0] != kNoteGroup;
    }
    if (kind == SubKind::None || p != pid) return true;
    *out = Reference{kind, at, at + len, 0, 0};
    found = true;
    return kind == SubKind::Note;
  });
  return found;
}

bool Prefix::NoteClosedAt(uint64_t markStart, WORD* pid, Reference* out) {
  WORD last = 0;
  bool hit = false;
  Walk([&](uint64_t at, const BYTE* fn, size_t len) {
    if (at > markStart) return false;
    WORD p = 0;
    if (KindOf(fn, len, &p) == SubKind::Note) {
      last = p;
    } else if (fn[0] == kNoteGroup) {
      if (at == markStart && last != 0) return !(hit = true);
      last = 0;
    }
    return !hit;
  });
  if (!hit || !FirstReference(last, out) || out->markStart != markStart) return false;
  *pid = last;
  return true;
}

}  // namespace zkwp6
