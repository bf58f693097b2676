// The multimedia system's sound call: play a waveform file by its path.
#pragma once

#include "types.h"

// sndPlaySound flags.
#define SND_SYNC 0x0000       // return when the sound has ended
#define SND_ASYNC 0x0001      // return at once while the sound plays on
#define SND_NODEFAULT 0x0002  // a file that cannot be played plays no default sound instead
#define SND_MEMORY 0x0004     // the "path" is a file image in memory (not supported here)
#define SND_LOOP 0x0008       // play again and again (not supported here)
#define SND_NOSTOP 0x0010     // do not stop a sound that is playing: answer FALSE instead

// Plays the RIFF WAVE file `path` from its beginning, stopping the sound that is playing (unless
// SND_NOSTOP). A sound belongs to the process, not to a window: it plays on to its end whatever
// happens to the window that asked for it. NULL stops the sound playing and answers TRUE.
// Answers TRUE when the sound started, FALSE when nothing was played; the reason is then set as
// the refusal (TessGetRefusal). There is no default sound, so every failure is silent.
TESS_API BOOL sndPlaySound(LPCSTR path, UINT flags);
