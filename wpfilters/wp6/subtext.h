// Text that a WordPerfect 6 document keeps outside its document area: the texts of headers,
// footers, footnotes and endnotes live in packets of the file's prefix, and a function in the
// document names its packet by number. The filter shows such a text where the function stands,
// reading the prefix's packet index (and, to come back, the document) through a handle of its
// own at every call: the filter keeps no state between calls, the position alone says where
// the stream is.
//
// The prefix's packet index (its offset in bytes 14..15 of the file):
//   header: flags (16-bit), number of entries n counting the header, 10 reserved bytes
//   entries 1 .. n-1, 14 bytes each: flags, type, use count (16-bit), hidden use count (16-bit),
//            size (32-bit), offset in the file (32-bit)
// A packet of type 8 holds a text: a count (16-bit), the text's offset from the packet's start
// (32-bit), its length (32-bit), then the text, in the document area's own encoding.
// A function that names packets has bit 0x80 in its flags byte (after code, subfunction and
// length), then a count byte and the packets' numbers (16-bit each).
#pragma once

#include <wpview/wpdata.h>

#include <cstdint>
#include <vector>

namespace zkwp6 {

// Where a function's packet text is shown.
enum class SubKind { None, HeaderFooter, Note };

// The functions that show a packet's text: headers and footers (A and B), and notes; the
// closing function of a note's number. Every other function with packets (comments, styles,
// boxes) shows nothing of them.
constexpr BYTE kHeaderFooterGroup = 0xD6;
constexpr BYTE kHeaderFooterLastSub = 3;
constexpr BYTE kNoteGroup = 0xD7;
constexpr BYTE kNoteNumberEnd = 1;

// A text in the prefix: [begin, end), of packet `pid`, which begins at `packet`. The bytes of
// the packet before its text are where the stream rests when the text is over.
struct SubText {
  WORD pid = 0;
  uint64_t packet = 0, begin = 0, end = 0;
};

// The function of the document that shows a packet's text, [start, end); for a note, the
// function that closes its number, [markStart, markEnd) (both 0 when the note has none).
struct Reference {
  SubKind kind = SubKind::None;
  uint64_t start = 0, end = 0;
  uint64_t markStart = 0, markEnd = 0;
};

// The kind of function `code`/`sub` with flags `flags`, and its first packet number; None when
// it shows no packet text.
SubKind KindOf(const BYTE* fn, size_t len, WORD* pid);

class Prefix {
 public:
  explicit Prefix(WPDataStruct* r);
  ~Prefix();
  Prefix(const Prefix&) = delete;
  Prefix& operator=(const Prefix&) = delete;

  // The text of packet `pid`, when it is a text packet lying wholly in the prefix.
  bool TextOf(WORD pid, SubText* out);
  // The text packet that holds `pos`, from the packet's start to its text's end (included).
  bool TextAt(uint64_t pos, SubText* out);
  // The first function of the document (passing over deleted text as the stream does) that
  // shows packet `pid`. A later one shows nothing: each text is shown once.
  // A first reference past `until` is not looked for.
  bool FirstReference(WORD pid, Reference* out, uint64_t until = UINT64_MAX);
  // The note whose number the function at `markStart` closes, when that note is the first
  // reference of its text.
  bool NoteClosedAt(uint64_t markStart, WORD* pid, Reference* out);

 private:
  bool LoadIndex();
  // The byte of the document area at `pos`, read through a window of the file.
  bool DocByte(uint64_t pos, BYTE* out);
  template <class Visit>
  void Walk(uint64_t from, uint64_t until, Visit visit);

  WPDataStruct* r_;
  HFILE f_;
  bool indexTried_ = false;
  uint64_t indexAt_ = 0;
  std::vector<BYTE> index_;   // the entries, entry 0 (the header) included
  std::vector<BYTE> window_;  // a part of the document area, from windowAt_
  uint64_t windowAt_ = 0;
};

}  // namespace zkwp6
