// The hex viewer's work on a file under arbitrary bytes: the file is the input, and the first
// bytes also steer the moves (page, line, end, thumb, go to) and the search text, so that every
// path through the sliding window is reached.
#include <tess/hooks.h>

#include <cstdio>
#include <cstring>

#include "frame/frame.h"
#include "fuzz_file.h"
#include "hexview.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {
int SwallowBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (TessSetMessageBoxHook(SwallowBox, nullptr), true);
  (void)once;
  static BYTE buffer[8192];
  static HexDataStruct hd;
  std::memset(&hd, 0, sizeof hd);
  hd.DZBuf = hd.DZBufa = buffer;
  hd.DZBufb = buffer + 4096;
  hd.LinesPerWindow = 1 + (size > 0 ? data[0] % 40 : 20);
  hd.CharWidth = 8;
  hd.CharHeight = 16;
  const char* path = fuzz::WriteInput(data, size);
  std::strncpy(hd.ViewFile, path, sizeof hd.ViewFile - 1);
  if (!HexLoadFile(&hd, false)) return 0;
  char line[kHexLineChars];
  DWORD offset = 0;
  for (size_t i = 1; i < size && i < 48; i++) {
    switch (data[i] % 9) {
      case 0: HexPageDown(&hd); break;
      case 1: HexPageUp(&hd); break;
      case 2: HexLineDown(&hd); break;
      case 3: HexLineUp(&hd); break;
      case 4: HexEnd(&hd); break;
      case 5: HexThumb(&hd, data[i] * 4); break;
      case 6: HexGotoOffset(&hd, (static_cast<uint64_t>(data[i]) << 8) % (hd.dwFileLen + 2)); break;
      case 7: {
        char text[kHexFindChars];
        std::snprintf(text, sizeof text, "%02X%02X", data[i], i + 1 < size ? data[i + 1] : 0);
        HexFindText(&hd, text);
        break;
      }
      default: {
        DWORD top = HexBeginLines(&hd);
        for (int n = 0; n < hd.LinesPerWindow && HexNextLine(&hd, line, &offset); n++) {
        }
        HexEndLines(&hd, top);
      }
    }
  }
  return 0;
}
