#include "lines.h"

#include <emmintrin.h>
#include <sched.h>
#include <tess/bytes.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace zka {
namespace {

constexpr BYTE kLF = 10;
constexpr BYTE kCR = 13;
constexpr size_t kLine = kMaxLineChars + 1;  // a line feed within this many bytes ends the line

// A bit for each line feed among the 64 bytes at `p`, and (`*count`) how many there are: summed
// from the comparisons themselves, as the processors this runs on need not count bits.
uint64_t LineFeeds64(const BYTE* p, int* count) {
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
  uint64_t bits = 0;
  __m128i sum = _mm_setzero_si128();  // minus the line feeds at each byte's place
  for (int i = 0; i < 4; i++) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i is = _mm_cmpeq_epi8(v, lf);
    bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(is))) << (16 * i);
    sum = _mm_add_epi8(sum, is);
  }
  const __m128i sad = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), sum), _mm_setzero_si128());
  *count = _mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4);
  return bits;
}

ParallelPass gSettings;

}  // namespace

ParallelPass SetParallelPass(const ParallelPass& settings) {
  const ParallelPass old = gSettings;
  gSettings = settings;
  return old;
}

void StepLines(LineRun& s, ByteSource& src) {
  // Passes the line that ends before `next`; answers true when a limit stops the pass there.
  auto passOne = [&s](uint64_t next, bool byFeed) {
    s.pos = next;
    s.passed++;
    if (s.marks != nullptr && s.passed % kLinesPerBlock == 0)
      s.marks[static_cast<uint64_t>(s.passed / kLinesPerBlock - 1) % s.room] =
          static_cast<DWORD>(next);
    return s.passed >= s.lines || next >= s.before || (byFeed && next - 1 >= s.syncFrom);
  };
  while (s.passed < s.lines && s.pos < s.before) {
    const BYTE* p = nullptr;
    const size_t avail = src.Ensure(s.pos, kLine, &p);
    if (avail == 0) {  // the end of the text (or of what can be read) inside this line
      s.ended = true;
      return;
    }
    // Many short lines: their line feeds found 64 bytes at a time (a block's all at once when
    // no limit and no recorded place falls among them), until a line may be longer than the
    // viewer's or the bytes at hand end.
    const uint64_t at = s.pos;
    size_t lineStart = 0;
    for (size_t scan = 0; scan + 64 <= avail; scan += 64) {
      int n = 0;
      uint64_t feeds = LineFeeds64(p + scan, &n);
      if (feeds == 0) {
        if (scan + 64 - lineStart >= kLine) break;  // a long line
        continue;
      }
      if (scan + static_cast<size_t>(__builtin_ctzll(feeds)) - lineStart >= kLine) break;
      const size_t last = scan + 63 - static_cast<size_t>(__builtin_clzll(feeds));
      int64_t event = s.lines;
      if (s.marks != nullptr)
        event = std::min(event, (s.passed / kLinesPerBlock + 1) * kLinesPerBlock);
      if (s.passed + n < event && at + last + 1 < s.before && at + last < s.syncFrom) {
        s.passed += n;
        lineStart = last + 1;
        s.pos = at + lineStart;
        continue;
      }
      while (feeds != 0) {
        lineStart = scan + static_cast<size_t>(__builtin_ctzll(feeds)) + 1;
        feeds &= feeds - 1;
        if (passOne(at + lineStart, true)) return;
      }
    }
    if (lineStart > 0) continue;  // from the line reached: the rest of the bytes, or the next
    if (const void* lf = std::memchr(p, kLF, std::min(avail, kLine))) {
      if (passOne(at + static_cast<size_t>(static_cast<const BYTE*>(lf) - p) + 1, true)) return;
      continue;
    }
    // Character by character: the line ends after its line feed or before its 500th character.
    int count = 0;
    bool byFeed = false, done = false;
    while (!done) {
      const BYTE* q = nullptr;
      const size_t have = src.Ensure(s.pos, 1, &q);
      if (have == 0) {
        s.ended = true;
        return;
      }
      size_t k = 0;
      for (; k < have; k++) {
        const BYTE b = q[k];
        if (b == kCR || (s.utf8 && (b & 0xC0) == 0x80)) continue;
        if (b == kLF) {
          k++;
          byFeed = done = true;
          break;
        }
        if (count >= kMaxLineChars) {
          done = true;
          break;
        }
        count++;
      }
      s.pos += k;
    }
    if (passOne(s.pos, byFeed)) return;
  }
}

namespace {

// The file read a piece at a time into a buffer of this thread's own.
class PieceSource final : public ByteSource {
 public:
  static constexpr size_t kPiece = 256 * 1024;
  PieceSource(HFILE file, uint64_t end) : file_(file), end_(end) {}
  bool Ready() const { return buf_ != nullptr; }
  bool Failed() const { return failed_; }

  size_t Ensure(uint64_t pos, size_t want, const BYTE** bytes) override {
    *bytes = nullptr;
    size_t avail = pos >= at_ && pos < at_ + got_ ? static_cast<size_t>(at_ + got_ - pos) : 0;
    if (avail < want && pos + avail < end_) {
      const size_t ask = static_cast<size_t>(std::min<uint64_t>(kPiece, end_ - pos));
      const int64_t got = TessReadAt(file_, pos, buf_.get(), ask);
      at_ = pos;
      got_ = got > 0 ? static_cast<size_t>(got) : 0;
      if (got_ < ask) failed_ = true;  // the file shrank or cannot be read: the pass is not made
      avail = got_;
    }
    if (avail > 0) *bytes = buf_.get() + (pos - at_);
    return avail;
  }

 private:
  HFILE file_;
  uint64_t end_;
  std::unique_ptr<BYTE[]> buf_{new (std::nothrow) BYTE[kPiece]};
  uint64_t at_ = 0;
  size_t got_ = 0;
  bool failed_ = false;
};

// What one piece [from, to) of the text holds: the lines that start from its first line feed's
// next byte (`sync`, the pass's start for the first piece) up to the next piece's.
struct PieceCount {
  uint64_t sync = 0;
  int64_t lines = 0;
};

// Counts piece `i` of `pieces` (piece 0 starts at `start`); answers false on a failed read.
bool CountPiece(const LineRun& pass, uint64_t start, uint64_t pieceBytes, size_t i, size_t pieces,
                PieceSource& src, PieceCount* out) {
  const uint64_t from = start + pieceBytes * i;
  const uint64_t to = i + 1 < pieces ? from + pieceBytes : UINT64_MAX;
  uint64_t sync = from;
  if (i > 0) {  // after the first line feed of the piece (none: no line starts in it)
    const uint64_t stop = std::min(to, pass.end);
    bool found = false;
    while (sync < stop && !found) {
      const BYTE* p = nullptr;
      const size_t have = std::min<uint64_t>(src.Ensure(sync, 1, &p), stop - sync);
      if (have == 0) break;
      const void* lf = std::memchr(p, kLF, have);
      found = lf != nullptr;
      sync += found ? static_cast<size_t>(static_cast<const BYTE*>(lf) - p) + 1 : have;
    }
    if (!found) {
      out->sync = UINT64_MAX;
      return !src.Failed();
    }
  }
  LineRun run;
  run.utf8 = pass.utf8;
  run.end = pass.end;
  run.before = pass.before;
  run.syncFrom = to;
  run.pos = sync;
  StepLines(run, src);
  out->sync = sync;
  out->lines = run.passed;
  return !src.Failed();
}

int ThreadsToUse() {
  if (gSettings.threads > 0) return gSettings.threads;
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(n, 1, 8);
}

}  // namespace

bool StepLinesInParallel(LineRun& s, HFILE file, ByteSource& held) {
  const ParallelPass cfg = gSettings;
  const uint64_t limit = std::min(s.end, s.before);
  if (s.pos >= limit || limit - s.pos < cfg.minBytes || cfg.pieceBytes == 0) return false;
  if (s.lines - s.passed < cfg.minLines) return false;
  if (s.marks != nullptr &&
      (s.lines - s.passed) / kLinesPerBlock < 4 * static_cast<int64_t>(s.room))
    return false;
  const size_t pieces = static_cast<size_t>((limit - s.pos + cfg.pieceBytes - 1) / cfg.pieceBytes);
  const int threads = static_cast<int>(std::min<size_t>(ThreadsToUse(), pieces));
  if (threads < 2) return false;

  std::vector<PieceCount> counts;
  std::vector<char> done;
  std::vector<std::unique_ptr<PieceSource>> sources;
  try {
    counts.resize(pieces);
    done.resize(pieces, 0);
    for (int t = 0; t < threads; t++) sources.push_back(std::make_unique<PieceSource>(file, s.end));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (const auto& src : sources)
    if (!src->Ready()) return false;

  // The pieces are taken in turn by whichever thread is free, so that a thread the machine
  // runs slowly holds up no others. Once the pieces counted from the first on hold the lines
  // asked, no more are taken.
  std::atomic<size_t> next = 0;
  std::atomic<bool> failed = false, enough = false;
  std::mutex doneLock;
  size_t prefix = 0;  // pieces counted from the first on, without a gap
  int64_t prefixLines = s.passed;
  auto work = [&](PieceSource* src) {
    for (size_t i; !failed && !enough && (i = next++) < pieces;) {
      if (!CountPiece(s, s.pos, cfg.pieceBytes, i, pieces, *src, &counts[i])) {
        failed = true;
        return;
      }
      std::lock_guard<std::mutex> hold(doneLock);
      done[i] = 1;
      for (; prefix < pieces && done[prefix]; prefix++) prefixLines += counts[prefix].lines;
      if (prefixLines >= s.lines) enough = true;
    }
  };
  std::vector<std::thread> started;
  try {
    started.reserve(static_cast<size_t>(threads) - 1);
    for (int t = 1; t < threads; t++)
      started.emplace_back(work, sources[static_cast<size_t>(t)].get());
  } catch (...) {
    // Fewer threads than asked: those started and this one share the pieces.
  }
  work(sources[0].get());
  for (auto& t : started) t.join();
  if (failed || (prefix < pieces && !enough)) return false;

  // Line numbers at the pieces' starts; the pass ends after `total` lines (the text's end or
  // `before` stopped the counts, else `lines` stops the pass).
  const int64_t total = std::min(prefixLines, s.lines);
  // From the last piece whose first line is at or before the first place kept, line by line.
  int64_t keepFrom = s.passed;
  if (s.marks != nullptr && total / kLinesPerBlock > static_cast<int64_t>(s.room))
    keepFrom = (total / kLinesPerBlock - static_cast<int64_t>(s.room)) * kLinesPerBlock;
  else if (s.marks == nullptr)
    keepFrom = total;
  uint64_t from = s.pos;
  int64_t number = s.passed;
  int64_t at = s.passed;
  for (size_t i = 0; i < prefix; i++) {
    if (counts[i].sync != UINT64_MAX && counts[i].lines > 0 && at <= keepFrom) {
      from = counts[i].sync;
      number = at;
    }
    at += counts[i].lines;
  }
  s.pos = from;
  s.passed = number;
  StepLines(s, held);
  return true;
}

}  // namespace zka
