// The platform's sound player behind sndPlaySound. One player serves the process: a sound
// belongs to no window and plays on to its end unless a later call stops it. Samples are
// decoded from the file while they play (never the whole file at once) inside SDL's audio
// callback, which hands the output signed 16-bit frames at the file's own rate; SDL converts to
// whatever the device wants.
//
// Three parties meet here: the host's thread (sndPlaySound and the observers), SDL's audio
// thread (the callback) and the closer thread, which closes the output once a sound has played
// to its end (an open output would go on writing silence). `m_` guards the state the callback
// reads and the log; `deviceMutex_` serialises opening and closing the output. SDL's own calls
// that wait for the audio thread (closing the device) are never made while holding `m_`,
// because the callback takes `m_`.
#include <SDL.h>
#include <dlfcn.h>
#include <tess/hooks.h>
#include <tess/mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "decode.h"
#include "module.h"

namespace {

using tess::sound::Decoder;
using tess::sound::Refusal;

// Frames per output buffer: the largest power of two within 25 ms of sound (1024 at 44.1 kHz),
// so that the first sample is out soon and closing (SDL waits two buffers for the device to
// drain) is quick at any rate.
Uint16 OutputFrames(int rate) {
  Uint16 frames = 128;
  while (frames < 8192 && frames * 2 <= rate / 40) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// SDL's own messages (the disk driver announces itself on standard error) are not shown: the
// player reports what matters as the refusal reason.
void QuietLog(void*, int, SDL_LogPriority, const char*) {}

// ALSA's library prints its own errors on standard error when SDL probes a machine without a
// sound card ("cannot find card '0'" and more); the player says "no audio output" instead. SDL
// loads the library by name, so the handler is set on the same copy before SDL starts.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void SilenceAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&QuietAlsa);
  // The library stays loaded: SDL uses it from here on.
}

struct LoggedEvent {
  int kind;
  bool hasPath;
  std::string path;
  UINT flags;
  BOOL result;
  uint64_t position;
  uint64_t frames;
};

class Player {
 public:
  ~Player() {
    {
      std::lock_guard<std::mutex> lk(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (closer_.joinable()) closer_.join();
    Shutdown();
  }

  BOOL Play(LPCSTR path, UINT flags);
  void Shutdown();
  bool Wait(DWORD timeoutMs);
  void State(TessSoundState* out);
  int EventCount() {
    std::lock_guard<std::mutex> lk(m_);
    return static_cast<int>(log_.size());
  }
  bool Event(int index, TessSoundEvent* out);
  void ClearEvents() {
    std::lock_guard<std::mutex> lk(m_);
    log_.clear();
  }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    static_cast<Player*>(self)->Fill(stream, len);
  }
  void Fill(Uint8* stream, int len);
  bool Playing() const { return sound_ != nullptr && !ended_; }
  bool Idle() const { return !Playing() && device_ == 0 && !closing_; }
  // The following take `m_` themselves.
  size_t Log(int kind, LPCSTR path, UINT flags, BOOL result, uint64_t position, uint64_t frames);
  // With `m_` held: the sound taken out, STOP logged when it was still playing (`wasPlaying`).
  std::unique_ptr<Decoder> StopLocked(bool* wasPlaying = nullptr);
  // With `deviceMutex_` held.
  bool OpenOutput(const TessSoundFormat& format, Refusal* why);
  void CloseOutput();
  void CloserLoop();

  std::mutex deviceMutex_;
  std::mutex m_;
  std::condition_variable cv_;
  bool audioReady_ = false;
  SDL_AudioDeviceID device_ = 0;
  bool closing_ = false;
  int deviceRate_ = 0;
  int deviceChannels_ = 0;
  int deviceFrames_ = 0;
  std::unique_ptr<Decoder> sound_;
  bool ended_ = false;
  std::string path_;
  TessSoundFormat format_{};
  uint64_t position_ = 0;
  int starts_ = 0;
  int restarts_ = 0;
  std::string driver_;
  std::deque<LoggedEvent> log_;  // a deque keeps the copies of paths where they are
  std::thread closer_;
  bool quit_ = false;
};

Player& ThePlayer() {
  static Player player;
  return player;
}

size_t Player::Log(int kind, LPCSTR path, UINT flags, BOOL result, uint64_t position,
                   uint64_t frames) {
  if (log_.size() >= TESS_SOUND_LOG_MAX) return log_.size();
  log_.push_back(
      {kind, path != nullptr, path != nullptr ? path : "", flags, result, position, frames});
  return log_.size() - 1;
}

std::unique_ptr<Decoder> Player::StopLocked(bool* wasPlaying) {
  const bool playing = Playing();
  if (playing) Log(TESS_SOUND_STOP, path_.c_str(), 0, TRUE, position_, format_.frames);
  if (wasPlaying != nullptr) *wasPlaying = playing;
  ended_ = false;
  return std::move(sound_);
}

void Player::Fill(Uint8* stream, int len) {
  std::lock_guard<std::mutex> lk(m_);
  const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(deviceChannels_);
  const size_t frames = frameBytes > 0 ? static_cast<size_t>(len) / frameBytes : 0;
  size_t got = 0;
  if (Playing()) {
    got = sound_->Read(reinterpret_cast<int16_t*>(stream), frames);
    position_ += got;
    if (got < frames || position_ >= format_.frames) {
      ended_ = true;
      Log(TESS_SOUND_END, path_.c_str(), 0, TRUE, position_, format_.frames);
      cv_.notify_all();
    }
  }
  std::memset(stream + got * frameBytes, 0, static_cast<size_t>(len) - got * frameBytes);
}

bool Player::OpenOutput(const TessSoundFormat& format, Refusal* why) {
  if (device_ != 0 && deviceRate_ == format.rate && deviceChannels_ == format.channels) return true;
  CloseOutput();
  if (!audioReady_) {
    // The host keeps its own signal handling (Ctrl-C stops a command-line play).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tessaline");
    SDL_LogSetOutputFunction(&QuietLog, nullptr);
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why->code = TESS_REFUSE_NO_AUDIO;
      why->text = std::string("no audio output: ") + SDL_GetError();
      return false;
    }
    audioReady_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    std::lock_guard<std::mutex> lk(m_);
    driver_ = driver != nullptr ? driver : "";
    if (!closer_.joinable()) closer_ = std::thread([this] { CloserLoop(); });
  }
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = OutputFrames(format.rate);
  want.callback = &Player::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts our frames to the device's format itself.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    why->code = TESS_REFUSE_NO_AUDIO;
    why->text = std::string("no audio output: ") + SDL_GetError();
    return false;
  }
  std::lock_guard<std::mutex> lk(m_);
  device_ = device;
  deviceRate_ = format.rate;
  deviceChannels_ = format.channels;
  deviceFrames_ = want.samples;
  return true;
}

void Player::CloseOutput() {
  SDL_AudioDeviceID device;
  std::unique_ptr<Decoder> done;
  {
    std::lock_guard<std::mutex> lk(m_);
    device = device_;
    if (device == 0) return;
    device_ = 0;
    closing_ = true;
    if (ended_) done = std::move(sound_);
  }
  SDL_CloseAudioDevice(device);
  done.reset();  // closes the file
  {
    std::lock_guard<std::mutex> lk(m_);
    closing_ = false;
    deviceRate_ = deviceChannels_ = 0;  // deviceFrames_ stays for the observers
  }
  cv_.notify_all();
}

void Player::CloserLoop() {
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    cv_.wait(lk, [this] { return quit_ || (ended_ && device_ != 0); });
    if (quit_) return;
    lk.unlock();
    {
      std::lock_guard<std::mutex> dl(deviceMutex_);
      bool stillEnded;
      {
        std::lock_guard<std::mutex> l(m_);
        stillEnded = ended_;  // a new sound may have started meanwhile
      }
      if (stillEnded) CloseOutput();
    }
    lk.lock();
  }
}

BOOL Player::Play(LPCSTR path, UINT flags) {
  size_t call;
  {
    std::lock_guard<std::mutex> lk(m_);
    call = Log(TESS_SOUND_CALL, path, flags, FALSE, 0, 0);
  }
  auto answer = [&](BOOL result) {
    std::lock_guard<std::mutex> lk(m_);
    if (call < log_.size()) log_[call].result = result;
    return result;
  };
  if (flags & (SND_MEMORY | SND_LOOP)) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "sounds in memory and looped sounds are not played");
    return answer(FALSE);
  }
  if (flags & SND_NOSTOP) {
    std::lock_guard<std::mutex> lk(m_);
    if (Playing()) {
      TessSetRefusal(TESS_REFUSE_NO_AUDIO, "another sound is playing");
      return FALSE;  // the call stays logged as failed
    }
  }
  Refusal why;
  std::unique_ptr<Decoder> next;
  if (path != nullptr) next = Decoder::Open(path, &why);
  std::unique_ptr<Decoder> stopped;
  bool restart = false;
  {
    std::lock_guard<std::mutex> dl(deviceMutex_);
    {
      std::lock_guard<std::mutex> lk(m_);
      stopped = StopLocked(&restart);
    }
    // A stop request, or a file that cannot be played: nothing plays from now on.
    if (next == nullptr || !OpenOutput(next->format(), &why)) {
      CloseOutput();
      if (path == nullptr) return answer(TRUE);
      TessSetRefusal(why.code, "%s", why.text.c_str());
      return answer(FALSE);
    }
    {
      std::lock_guard<std::mutex> lk(m_);
      format_ = next->format();
      path_ = path;
      position_ = 0;
      ended_ = false;
      sound_ = std::move(next);
      starts_++;
      if (restart) restarts_++;
      Log(TESS_SOUND_START, path, flags, TRUE, 0, format_.frames);
    }
    SDL_PauseAudioDevice(device_, 0);
  }
  stopped.reset();
  answer(TRUE);
  if (!(flags & SND_ASYNC)) {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [this] { return !Playing(); });
  }
  return TRUE;
}

void Player::Shutdown() {
  std::unique_ptr<Decoder> stopped;
  std::lock_guard<std::mutex> dl(deviceMutex_);
  {
    std::lock_guard<std::mutex> lk(m_);
    stopped = StopLocked();
  }
  CloseOutput();
  if (audioReady_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioReady_ = false;
  }
}

bool Player::Wait(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return Idle(); });
}

void Player::State(TessSoundState* out) {
  std::lock_guard<std::mutex> lk(m_);
  std::memset(out, 0, sizeof *out);
  out->playing = Playing();
  out->outputOpen = device_ != 0;
  std::strncpy(out->path, path_.c_str(), sizeof out->path - 1);
  out->format = format_;
  out->position = position_;
  out->starts = starts_;
  out->restarts = restarts_;
  std::strncpy(out->driver, driver_.c_str(), sizeof out->driver - 1);
  out->outputFrames = deviceFrames_;
}

bool Player::Event(int index, TessSoundEvent* out) {
  std::lock_guard<std::mutex> lk(m_);
  if (index < 0 || static_cast<size_t>(index) >= log_.size()) return false;
  const LoggedEvent& e = log_[static_cast<size_t>(index)];
  *out = {e.kind, e.hasPath ? e.path.c_str() : nullptr, e.flags, e.result, e.position, e.frames};
  return true;
}

BOOL Play(LPCSTR path, UINT flags) {
  try {
    return ThePlayer().Play(path, flags);
  } catch (...) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "out of memory while starting the sound");
    return FALSE;
  }
}

BOOL Format(LPCSTR path, TessSoundFormat* out) {
  try {
    Refusal why;
    auto d = Decoder::Open(path, &why);
    if (d == nullptr) {
      TessSetRefusal(why.code, "%s", why.text.c_str());
      return FALSE;
    }
    if (out != nullptr) *out = d->format();
    return TRUE;
  } catch (...) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "out of memory while reading the sound's format");
    return FALSE;
  }
}

const TessSoundModule kModule = {
    &Play,
    &Format,
    [](TessSoundState* out) {
      if (out != nullptr) ThePlayer().State(out);
    },
    [](DWORD timeoutMs) -> BOOL { return ThePlayer().Wait(timeoutMs); },
    [] { ThePlayer().Shutdown(); },
    [] { return ThePlayer().EventCount(); },
    [](int index, TessSoundEvent* out) -> BOOL {
      return out != nullptr && ThePlayer().Event(index, out);
    },
    [] { ThePlayer().ClearEvents(); },
};

}  // namespace

TESS_EXPORT const TessSoundModule* TessSoundModuleTable() {
  return &kModule;
}
