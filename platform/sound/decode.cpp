/*
 * Turns a WAVE file into interleaved 16-bit frames through libsndfile. Decoder::Open checks the
 * file in stages, from the RIFF header to the library's view of encoding, channels, rate and
 * length; a failed stage fills the Refusal and drops the half-built Decoder, whose destructors
 * release what was opened. The library fetches its bytes through the File callbacks. Decoder::Read
 * then pulls chunks as int or double and rounds them, going on from where the last call stopped
 * until Rewind. A Decoder takes no lock, so its callers must not use one from two threads at once.
 */
#include "decode.h"

#include <sndfile.h>
#include <tess/bytes.h>
#include <tess/kernel.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace tess::sound {

namespace {

// The encodings the library decodes inside a WAVE file, with the bits each stores per sample.
struct Encoding {
  int subtype;
  const char* name;
  int bits;
};
// Open searches this table by subtype and refuses an encoding that is absent, even if the library
// can decode it.
constexpr Encoding kEncodings[] = {
    {SF_FORMAT_PCM_U8, "8-bit PCM", 8},
    {SF_FORMAT_PCM_S8, "8-bit PCM", 8},
    {SF_FORMAT_PCM_16, "16-bit PCM", 16},
    {SF_FORMAT_PCM_24, "24-bit PCM", 24},
    {SF_FORMAT_PCM_32, "32-bit PCM", 32},
    {SF_FORMAT_FLOAT, "32-bit float", 32},
    {SF_FORMAT_DOUBLE, "64-bit float", 64},
    {SF_FORMAT_ALAW, "A-law", 8},
    {SF_FORMAT_ULAW, "mu-law", 8},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM", 4},
    {SF_FORMAT_MS_ADPCM, "MS ADPCM", 4},
    {SF_FORMAT_GSM610, "GSM 6.10", 0},
    {SF_FORMAT_G721_32, "G.721 ADPCM", 4},
    {SF_FORMAT_NMS_ADPCM_16, "NMS ADPCM", 2},
    {SF_FORMAT_NMS_ADPCM_24, "NMS ADPCM", 3},
    {SF_FORMAT_NMS_ADPCM_32, "NMS ADPCM", 4},
};

// The RIFF header the file must start with: "RIFF", a 32-bit length, "WAVE".
constexpr size_t kRiffHeaderBytes = 12;

}  // namespace

// The library reads through the platform's file handle, at offsets it keeps itself.
struct Decoder::File {
  HFILE handle = HFILE_ERROR;
  int64_t length = 0;
  int64_t pos = 0;
  ~File() {
    // HFILE_ERROR marks a file that was not opened, as after a failed OpenFile, so there is
    // nothing to close.
    if (handle != HFILE_ERROR) _lclose(handle);
  }

  static sf_count_t Length(void* self) { return static_cast<File*>(self)->length; }
  // With a length of 100, SEEK_END and offset -8 give 92. A negative or overflowing target answers
  // -1 and leaves pos alone.
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    File* f = static_cast<File*>(self);
    int64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->length : 0;
    int64_t to;
    if (!CheckedAdd<int64_t>(base, offset, &to) || to < 0) return -1;
    f->pos = to;
    return to;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    File* f = static_cast<File*>(self);
    if (count <= 0) return 0;
    int64_t got =
        TessReadAt(f->handle, static_cast<uint64_t>(f->pos), out, static_cast<size_t>(count));
    // A read error looks like the end of the file to the library, and pos moves only by the bytes
    // received.
    if (got <= 0) return 0;
    f->pos += got;
    return got;
  }
  // Fills the slot in the library's callback table; the file is opened with SFM_READ, so nothing
  // is written.
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<File*>(self)->pos; }
};

int16_t RoundTo16(int32_t sample) {
  // Adding half a step before the shift rounds: 0x18000 becomes 2. The sum is 64-bit because
  // 0x7FFFFFFF + 0x8000 exceeds 32 bits; that case gives 32768 and is clipped to 32767.
  int64_t rounded = (static_cast<int64_t>(sample) + 0x8000) >> 16;
  return static_cast<int16_t>(rounded > INT16_MAX ? INT16_MAX : rounded);
}

int32_t FloatTo32(double sample) {
  double scaled = sample * 2147483648.0;
  // NaN fails both range tests below, and casting it to an integer is undefined, so it becomes
  // silence here.
  if (std::isnan(scaled)) return 0;
  if (scaled < 0) return scaled <= INT32_MIN - 0.5 ? INT32_MIN : static_cast<int32_t>(scaled - 0.5);
  // The range is tested before the cast, since an out-of-range cast is undefined. 1.0 scales to
  // 2147483648 and is clipped to INT32_MAX; 0.5 gives 1073741824.
  return scaled >= INT32_MAX + 0.5 ? INT32_MAX : static_cast<int32_t>(scaled + 0.5);
}

std::unique_ptr<Decoder> Decoder::Open(const char* path, Refusal* why) {
  // Lets each check refuse in one statement. It writes through why untested, so why must not be
  // null; on success why is left untouched.
  auto refuse = [why](int code, std::string text) {
    why->code = code;
    why->text = std::move(text);
    return nullptr;
  };
  if (path == nullptr || *path == '\0') return refuse(TESS_REFUSE_CANT_OPEN, "no file was named");
  std::unique_ptr<Decoder> d(new Decoder);
  d->file_ = std::make_unique<File>();
  File& f = *d->file_;
  OFSTRUCT of{};
  f.handle = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f.handle == HFILE_ERROR) {
    // The platform opens regular files only and says EISDIR for the rest.
    const int error = of.nErrCode ? of.nErrCode : ENOENT;
    return refuse(TESS_REFUSE_CANT_OPEN,
                  std::string("cannot open ") + path + ": " +
                      (error == EISDIR ? "not a regular file" : std::strerror(error)));
  }
  f.length = TessFileLength(f.handle);
  char header[kRiffHeaderBytes] = {};
  // All 12 bytes must arrive; a shorter file is refused before the library sees it.
  if (f.length < 0 || TessReadAt(f.handle, 0, header, sizeof header) != sizeof header)
    return refuse(TESS_REFUSE_NOT_FORMAT, "too short for a RIFF WAVE file");
  ByteCursor c(header, sizeof header);
  const std::string_view riff = c.bytes(4);
  c.skip(4);  // the RIFF length: the library bounds every chunk by the file itself
  if (riff != "RIFF" || c.bytes(4) != "WAVE")
    return refuse(TESS_REFUSE_NOT_FORMAT, "not a RIFF WAVE file");

  SF_VIRTUAL_IO io{&File::Length, &File::Seek, &File::Read, &File::Write, &File::Tell};
  SF_INFO info{};
  // The library keeps &f for its callbacks. File sits on the heap, owned by d, so that address
  // stays good when the Decoder is handed to the caller.
  d->sf_ = sf_open_virtual(&io, SFM_READ, &info, &f);
  if (d->sf_ == nullptr) {
    // No handle exists after a failed open; passing nullptr asks for the error of that open.
    int error = sf_error(nullptr);
    std::string text = sf_strerror(nullptr);
    bool unsupported = error == SF_ERR_UNRECOGNISED_FORMAT || error == SF_ERR_UNSUPPORTED_ENCODING;
    return refuse(unsupported ? TESS_REFUSE_UNSUPPORTED : TESS_REFUSE_DAMAGED,
                  "the WAVE file cannot be decoded: " + text);
  }
  // The library judges the container for itself, so its answer is checked too; WAVEX is the
  // extensible form of WAVE.
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX)
    return refuse(TESS_REFUSE_NOT_FORMAT, "not a RIFF WAVE file");
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  const Encoding* encoding = nullptr;
  for (const Encoding& e : kEncodings)
    if (e.subtype == subtype) encoding = &e;
  if (encoding == nullptr)
    return refuse(TESS_REFUSE_UNSUPPORTED, "the WAVE file's encoding is not one we play");
  if (info.channels < 1 || info.channels > kMaxChannels)
    return refuse(TESS_REFUSE_TOO_LARGE, "the sound has " + std::to_string(info.channels) +
                                             " channels; at most " + std::to_string(kMaxChannels) +
                                             " are played");
  if (info.samplerate < 1 || info.samplerate > kMaxRate)
    return refuse(TESS_REFUSE_UNSUPPORTED,
                  "the sample rate " + std::to_string(info.samplerate) + " Hz is not played");
  if (info.frames <= 0) return refuse(TESS_REFUSE_EMPTY, "the sound has no samples");

  TessSoundFormat& fmt = d->format_;
  // format_ starts zeroed and the last byte is left out of the copy, so the name stays
  // NUL-terminated.
  std::strncpy(fmt.encoding, encoding->name, sizeof fmt.encoding - 1);
  fmt.channels = info.channels;
  fmt.rate = info.samplerate;
  fmt.bits = encoding->bits;
  fmt.frames = static_cast<uint64_t>(info.frames);
  d->floating_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  // Float data is read as it is stored (full scale 1.0), never scaled by the library.
  sf_command(d->sf_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  // Room for one chunk: stereo needs 2048 * 2 = 4096 samples. Only the buffer that Read will use
  // for this encoding is sized.
  const size_t samples = kChunkFrames * static_cast<size_t>(info.channels);
  if (d->floating_)
    d->doubles_.resize(samples);
  else
    d->ints_.resize(samples);
  return d;
}

Decoder::~Decoder() {
  // sf_close must run while File still exists, as the library holds a pointer to it; file_ is
  // destroyed after this body and closes the handle.
  if (sf_ != nullptr) sf_close(sf_);
}

size_t Decoder::Read(int16_t* out, size_t frames) {
  const size_t channels = static_cast<size_t>(format_.channels);
  size_t done = 0;
  while (done < frames) {
    // A request for 5000 frames runs as 2048, 2048 and 904, so the chunk buffer is never overrun.
    const size_t want = frames - done < kChunkFrames ? frames - done : kChunkFrames;
    sf_count_t got;
    // done counts frames, while out is indexed in samples.
    int16_t* to = out + done * channels;
    if (floating_)
      got = sf_readf_double(sf_, doubles_.data(), static_cast<sf_count_t>(want));
    else
      got = sf_readf_int(sf_, ints_.data(), static_cast<sf_count_t>(want));
    if (got <= 0 || static_cast<size_t>(got) > want) break;  // the end, or a read fault
    const size_t samples = static_cast<size_t>(got) * channels;
    if (floating_)
      for (size_t i = 0; i < samples; i++) to[i] = RoundTo16(FloatTo32(doubles_[i]));
    else
      for (size_t i = 0; i < samples; i++) to[i] = RoundTo16(ints_[i]);
    done += static_cast<size_t>(got);
    // A short chunk ends the call without asking the library again.
    if (static_cast<size_t>(got) < want) break;
  }
  return done;
}

bool Decoder::Rewind() {
  // sf_seek answers the new frame position, or -1 on failure, so only 0 means success.
  return sf_seek(sf_, 0, SEEK_SET) == 0;
}

}  // namespace tess::sound
