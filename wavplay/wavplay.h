// The sound player ZKWAV (class ZOKWAV): its per-window record. The window reads no byte of
// the sound file; it hands the path to the platform's sndPlaySound and shows one line asking
// the user to press the host's Play control.
#pragma once

#include <tess/win.h>

struct WaveDataStruct {
  HWND hWndView;
  char ViewFile[TESS_MAX_PATH];  // the sound file; valid once bFileSet
  BOOL bFileSet;                 // a file was handed over with 1028
};

// How the window plays: asynchronously, and never a default sound instead of the file.
constexpr UINT kPlayFlags = SND_ASYNC | SND_NODEFAULT;
// The prompt is loaded into a buffer of this size.
constexpr int kPromptChars = 80;
// Where the prompt is drawn in the client area.
constexpr int kPromptX = 5;
constexpr int kPromptY = 5;
