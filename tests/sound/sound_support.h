// What the sound tests share: SDL's disk driver as the output (every sample reaches a file the
// test reads back), sox's decode of the same file, and the player's log.
#pragma once

#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <testenv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// A corpus file (the test fails when the corpus is missing).
std::string Corpus(const std::string& relative);
// A fresh path under the test's temporary directory.
std::string TempPath(const std::string& name);

// Closes the player's output and points SDL's disk driver at a fresh file of the test's own;
// `delayMs` < 0 keeps the driver's real-time pace (a buffer's duration per buffer), 0 writes as
// fast as the player fills. Answers the file's path.
std::string UseDiskOutput(int delayMs);

// A file's bytes.
std::string ReadAll(const std::string& path);
// Signed 16-bit little-endian samples.
std::vector<int16_t> Samples(const std::string& bytes);
// sox's decode of `path` to signed 16-bit little-endian at the file's own rate and channels,
// plain rounding (no dither), the same conversion the player makes. Empty when sox fails.
std::vector<int16_t> SoxDecode(const std::string& path);
// Runs a shell command; answers its exit status.
int Shell(const std::string& command);

// Where the sound begins in what reached the output: SDL may hand the device a few whole
// buffers of silence while it starts the output (`outputFrames` of the player's state, times
// the channels, is `bufferSamples`). Answers the count of leading samples to skip so that
// `got` lines up with `want`, checked (a failure of the test) to be whole buffers, and at most
// `limit` samples when that is not 0 (an output paced in real time).
size_t LeadingSilence(const std::vector<int16_t>& got, const std::vector<int16_t>& want,
                      size_t bufferSamples, size_t limit);

// Waits until the sound playing has handed out at least `frames` frames (false after 10 s).
bool WaitForPosition(uint64_t frames);

// The player's log since the last clear.
std::vector<TessSoundEvent> Events();
// The log's events of one kind.
std::vector<TessSoundEvent> Events(int kind);

}  // namespace soundtest

namespace soundtest {

// A RIFF WAVE file of one 'fmt ' chunk (16 bytes, or 18 with a zero extension size for
// non-PCM tags) and one 'data' chunk holding `data`.
void WriteWav(const std::string& path, int formatTag, int channels, int rate, int bits,
              const std::string& data);
// Little-endian bytes of a value.
std::string Le(uint64_t value, int bytes);

}  // namespace soundtest
