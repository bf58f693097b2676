#include "subtext.h"

#include <tess/bytes.h>

#include <algorithm>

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
constexpr size_t kWindow = 64 * 1024;  // the part of the document area read at a time
constexpr size_t kFunctionPeek = 16;   // the bytes of a function that tell what it names
// How far a walk through the document goes: a function further from the document area's start
// shows no packet text (a walk costs its length at every call that needs it).
constexpr uint64_t kMaxWalk = 16u << 20;
// How far before the end of a note's number its note is looked for.
constexpr uint64_t kNoteReach = 4096;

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

bool Prefix::DocByte(uint64_t pos, BYTE* out) {
  if (pos < windowAt_ || pos - windowAt_ >= window_.size()) {
    if (f_ == HFILE_ERROR || pos >= r_->dwDocEnd || pos < r_->dwDocStart) return false;
    // The window also holds bytes before `pos`: the search for a note walks backward.
    const uint64_t from =
        std::max<uint64_t>(r_->dwDocStart, pos > kWindow / 4 ? pos - kWindow / 4 : 0);
    window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, r_->dwDocEnd - from)));
    const int64_t got = TessReadAt(f_, from, window_.data(), window_.size());
    window_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    windowAt_ = from;
    if (pos - windowAt_ >= window_.size()) return false;
  }
  *out = window_[static_cast<size_t>(pos - windowAt_)];
  return true;
}

// Calls visit(offset, first bytes, how many of them, length) for every variable-length function
// of the document area from `from` (a function's first byte) to `until`, at most kMaxWalk bytes,
// passing over
// fixed-length functions and text deleted for undo the way the stream does; visit answers false to
// stop.
template <class Visit>
void Prefix::Walk(uint64_t from, uint64_t until, Visit visit) {
  const uint64_t n = std::min<uint64_t>({r_->dwDocEnd, from + kMaxWalk, until});
  uint64_t i = from;
  BYTE b = 0;
  while (i < n && DocByte(i, &b)) {
    if (b >= kVarFirst && b <= kVarLast) {
      BYTE fn[kFunctionPeek] = {};
      size_t have = 0;
      while (have < sizeof fn && i + have < n && DocByte(i + have, &fn[have])) have++;
      if (have < kFunctionHeaderLen) return;
      uint64_t len = tess::ByteCursor(fn + 2, 2).u16le();
      len = std::max<uint64_t>(len, kFunctionHeaderLen);
      if (!visit(i, fn, have, len) || len > n - i) return;
      i += len;
    } else if (b >= kFixedFirst) {
      uint64_t j = i + 2;
      BYTE c = 0;
      while (j < n && DocByte(j, &c) && c != b) j++;
      if (j >= n || c != b) return;
      BYTE kind = 0, lo = 0, hi = 0;
      if (b == kUndo && j == i + kUndoLen - 1 && DocByte(i + 1, &kind) && kind == 0 &&
          DocByte(i + 2, &lo) && DocByte(i + 3, &hi)) {
        // Deleted text: up to the closing bracket of the same level, when there is one.
        for (uint64_t k = j + 1; k + kUndoLen <= n; k++) {
          BYTE x[kUndoLen] = {};
          if (!DocByte(k, &x[0])) return;
          if (x[0] != kUndo) continue;
          for (size_t m = 1; m < kUndoLen; m++)
            if (!DocByte(k + m, &x[m])) return;
          if (x[1] == 1 && x[2] == lo && x[3] == hi && x[4] == kUndo) {
            j = k + kUndoLen - 1;
            break;
          }
        }
      }
      i = j + 1;
    } else {
      i++;
    }
  }
}

bool Prefix::FirstReference(WORD pid, Reference* out, uint64_t until) {
  bool found = false;
  Walk(r_->dwDocStart, UINT64_MAX, [&](uint64_t at, const BYTE* fn, size_t have, uint64_t len) {
    WORD p = 0;
    const SubKind kind = KindOf(fn, have, &p);
    if (found) {
      // A note's number ends at the next closing function, unless another note comes first.
      if (fn[0] == kNoteGroup && fn[1] == kNoteNumberEnd) {
        out->markStart = at;
        out->markEnd = at + len;
        return false;
      }
      return fn[0] != kNoteGroup;
    }
    if (at > until) return false;
    if (kind == SubKind::None || p != pid) return true;
    *out = Reference{kind, at, at + len, 0, 0};
    found = true;
    return kind == SubKind::Note;
  });
  return found;
}

bool Prefix::NoteClosedAt(uint64_t markStart, WORD* pid, Reference* out) {
  // The note from which the walk reaches the function at markStart with no other function of the
  // note group between, the furthest one first: the walk from it passes over deleted text (and a
  // deleted note in it) as the stream does.
  const uint64_t floor =
      markStart > r_->dwDocStart + kNoteReach ? markStart - kNoteReach : r_->dwDocStart;
  for (uint64_t x = floor; x < markStart; x++) {
    BYTE b = 0;
    if (!DocByte(x, &b)) return false;
    if (b != kNoteGroup) continue;
    WORD note = 0;
    bool first = true, hit = false;
    Walk(x, markStart + kFunctionPeek, [&](uint64_t at, const BYTE* fn, size_t have, uint64_t) {
      if (first) {
        first = false;
        return KindOf(fn, have, &note) == SubKind::Note;
      }
      if (at > markStart || fn[0] != kNoteGroup) return at < markStart;
      hit = at == markStart;
      return false;
    });
    if (!hit) continue;
    if (!FirstReference(note, out, x) || out->start != x || out->markStart != markStart)
      return false;
    *pid = note;
    return true;
  }
  return false;
}

}  // namespace zkwp6
