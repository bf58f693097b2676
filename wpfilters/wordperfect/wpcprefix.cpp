/*
 * Places the text of a WordPerfect document and loads its first buffer. The header step takes the
 * document offset from the prefix, going into a compound file's stream when a version 6 document
 * is wrapped in one, and leaves the bounds in the record. The first-page step starts from that
 * dwDocStart, so the header must have been read successfully before it runs.
 */
#include "wpcprefix.h"

#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/storage.h>

#include <cstring>

#include "scan.h"

namespace wpx {
namespace {

// The office suite's later releases keep a WordPerfect 6 document, prefix and all, as this root
// stream of a compound file.
constexpr char kOfficeStream[] = "PerfectOffice_MAIN";

}  // namespace

int16_t ReadWpcHeader(WPDataStruct* r, int version) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return 0;
  BYTE header[kWpcHeaderRead] = {};
  int64_t got = TessReadAt(f, 0, header, sizeof header);
  // A record that already names a stream is not redirected again, and a read shorter than nine
  // bytes skips this test.
  if (version == 6 && r->DocStream[0] == '\0' && got == sizeof header &&
      TessIsCompoundFile(header, sizeof header)) {
    _lclose(f);
    f = wpf::OpenDocStream(r, kOfficeStream);
    if (f == HFILE_ERROR) {
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                     "a compound file without a readable %s stream, not a WordPerfect %d "
                     "document",
                     kOfficeStream, version);
      return 0;
    }
    got = TessReadAt(f, 0, header, sizeof header);
    if (got != sizeof header || std::memcmp(header, "\xFFWPC", 4) != 0) {
      _lclose(f);
      // The stream name must not outlive the refusal, or the record would still point into the
      // rejected stream.
      r->DocStream[0] = '\0';
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                     "the compound file's %s stream does not hold a WordPerfect prefix",
                     kOfficeStream);
      return 0;
    }
  }
  // Measured on whichever handle is open, so for a wrapped document the length and offsets count
  // within the stream.
  const DWORD len = wpf::FileLength32(f);
  r->dwFileLen = len;
  r->dwDocEnd = len;
  _lclose(f);
  if (got < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the document could not be read");
    return 0;
  }
  tess::ByteCursor prefix(header, static_cast<size_t>(got));
  const DWORD docStart = prefix.u32leAt(kWpcDocOffsetAt);
  // The offset fills bytes 4 to 7: with 7 bytes read this fails, with 8 it passes.
  if (!prefix.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "not a WordPerfect %d document: the file is too short for its prefix", version);
    return 0;
  }
  // An offset equal to the length is accepted and gives an empty text.
  if (docStart > len) {
    TessSetRefusal(TESS_REFUSE_DAMAGED,
                   "the WordPerfect %d document's text would begin past the end of the file",
                   version);
    return 0;
  }
  r->dwDocStart = docStart;
  return 1;
}

void WpcFirstPage(WPDataStruct* r, bool clearFound) {
  r->VScrollPos = 0;
  r->XOffset = 0;
  r->dwFilePtr = r->dwDocStart;
  r->BlockStart[0] = r->dwDocStart;
  r->TopBlock = 0;
  if (clearFound) r->bFound = 0;
  r->uCurrOffset = 0;
  r->TopLine = 0;
  // Set before the open, so it stays 1 even when the file cannot be opened and the buffer is not
  // filled.
  r->bDataReady = 1;
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  wpf::FillBuffer(f, r, false);
  _lclose(f);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

}  // namespace wpx
