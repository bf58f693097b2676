// The viewer's 8192-byte window onto the document file, kept in the record: opening the file,
// the block read, the slide by one half and the move to any offset. What the viewer and every
// text filter share; it lives beside the record and links nothing of either.
#pragma once

#include <wpview/wpdata.h>

namespace wpf {

// Opens ViewFile read-only with sharing allowed (its stream DocStream, when one is named, as a
// file of the stream's bytes). When it cannot be opened, shows
// "Unable to open <path>." (ids 418 and 414 of the calling library's string table) owned by
// hWndView, sets the refusal reason and answers HFILE_ERROR.
HFILE OpenDocFile(WPDataStruct* r);

// The document's file for one read: the held file while a DocFileHold is alive (nothing to
// report), else OpenDocFile. Give it back with ReleaseDocFile, which closes only what it opened.
HFILE AcquireDocFile(WPDataStruct* r);
void ReleaseDocFile(WPDataStruct* r, HFILE f);

// Keeps the document's file open for the duration of one long operation (a layout to a far
// line, a search, a copy, a print), so that its slides and reads do not open the file again
// each 4096 bytes. Holds nest; the outermost closes the file. When the file cannot be opened,
// nothing is held and the reads open it themselves (and report) as before.
class DocFileHold {
 public:
  explicit DocFileHold(WPDataStruct* r);
  ~DocFileHold();
  DocFileHold(const DocFileHold&) = delete;
  DocFileHold& operator=(const DocFileHold&) = delete;

 private:
  WPDataStruct* r_;
  bool held_ = false;
};

// Bytes of the document from `offset` on through the held piece: at least `want` of them unless
// the file ends first (a refill reads kHeldPiece bytes at `offset`). Answers how many `*bytes`
// points to, 0 at the end of the file, on a read error or when no piece is held.
size_t HeldBytes(WPDataStruct* r, uint64_t offset, size_t want, const BYTE** bytes);

// Opens the root stream `stream` of the compound file ViewFile as the document's file, without
// a message: on success the record names it in DocStream, so that every later read of the
// document reads the stream (a filter that then refuses the stream clears DocStream again); on
// failure DocStream is left empty and the answer is HFILE_ERROR.
HFILE OpenDocStream(WPDataStruct* r, const char* stream);

// Reads `bytes` bytes at `offset` of `file` into `part` (a part of DZBuf). Answers the count
// read (short at the end of the file, 0 on a read error). Sets bDataReady when `markReady`.
UINT ReadBlockAt(HFILE file, WPDataStruct* r, uint64_t offset, LPBYTE part, UINT bytes,
                 bool markReady);
// The same at dwFilePtr.
inline UINT ReadBlock(HFILE file, WPDataStruct* r, LPBYTE part, UINT bytes, bool markReady) {
  return ReadBlockAt(file, r, r->dwFilePtr, part, bytes, markReady);
}

enum class SlideDir { Forward, Backward };

// Moves the buffer by one half (4096 bytes): forward keeps the second half as the first and
// reads the next 4096 bytes into the second; backward the reverse. Clears bFound. Answers false
// (buffer, dwFilePtr and uCurrOffset unchanged) when the file cannot be opened (after the
// message) or when there is nothing before the buffer to slide back to.
bool Slide(WPDataStruct* r, SlideDir dir, bool markReady);

// Brings file offset `offset` into the buffer and sets uCurrOffset to it: backward while it lies
// before dwFilePtr, forward while it lies more than 8192 bytes after it. A long way is covered
// by one read of the buffer at the place the slides would have reached. Answers false when the
// file could not be read (the message has been shown; the buffer is as it was).
bool BringIntoBuffer(WPDataStruct* r, DWORD offset, bool markReady);

// FirstPage's refill: reads 8192 bytes at dwFilePtr into DZBuf, with the file already open.
void FillBuffer(HFILE file, WPDataStruct* r, bool markReady);

}  // namespace wpf
