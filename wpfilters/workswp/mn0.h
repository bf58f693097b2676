// Locating the text of a Works compound file in its "MN0" stream, for the files whose text
// record the byte search does not find (every Works 3 and 4 compound document seen so far).
// The stream holds a single-stream document (text from stream byte 256 to the end offset at
// stream byte 38); the viewer reads raw file bytes, so the text is shown as far as it lies in
// one contiguous run of the file.
#pragma once

#include <tess/win.h>

namespace zkwps {

struct FileRange {
  DWORD start;  // file offset of the first byte of the text
  DWORD end;    // file offset just past the last byte shown
};

// Reads the compound file's header, allocation tables and directory through `file` (of
// `fileLen` bytes) and answers the text's range, or false when the file has no usable stream.
bool LocateMN0Text(HFILE file, DWORD fileLen, FileRange* out);

}  // namespace zkwps
