// Structured storage on libgsf's compound-file reader. libgsf walks the header, the allocation
// table with its extension list, the directory and the mini-stream; this layer adds what the
// platform promises on top: the open modes, stream names compared ignoring case, exclusive
// stream opens, short reads at the end of a stream, counted objects, the failure switch, the
// call log, and an error in words for every failed call. The bytes come through the platform's
// own file calls (a regular file only, read with TessReadAt) or through an ILockBytes.
#include <glib.h>
#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-impl.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <sys/mman.h>
#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/kernel.h>
#include <tess/storage.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "module.h"

// Everything here is the storage module's own: the platform library's functions of the same
// names forward to the table below (storage/forward.cpp).
namespace tess::storage_module {

// The platform's count of open files takes the stream's descriptor.
void (*gAdoptOpenFile)(int fd) = nullptr;

namespace {

// ---- Counts, the failure switch, the call log, the error in words ---------------------------

std::atomic<int> gLiveStorages{0};
// Counts objects, not references: a Stream adds one when constructed and takes it away when its
// last reference goes, however often AddRef was called. gLiveStorages does the same for Storage.
std::atomic<int> gLiveStreams{0};

// The state behind the test hooks, shared by all threads. `lock` guards every field, so a function
// takes it before touching one.
struct Control {
  std::mutex lock;
  uint64_t calls = 0;
  int failAt = 0;  // fail call number failAt .. failAt + failCount - 1 since armed
  int failCount = 0;
  int callsSinceArmed = 0;
  // A deque because the records in `log` point into these strings: appending to a deque moves no
  // element, while a growing vector would move short strings stored inside the string object and
  // leave the pointers dangling.
  std::deque<std::string> names;  // owns the log's name strings
  std::vector<TessStorageCall> log;
  int dropped = 0;
  bool logging = false;
};

Control& control() {
  static Control* c = new Control;  // never destroyed: objects may be released at teardown
  return *c;
}

// Counts a call; true when the switch says it fails.
bool CountCall(bool failable) {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  c.calls++;
  if (!failable || c.failAt <= 0) return false;
  // With failAt 3 and failCount 2, calls 1 and 2 pass, 3 and 4 fail, and those from 5 on pass
  // again. Calls made while the switch is off do not advance this counter.
  int n = ++c.callsSinceArmed;
  return n >= c.failAt && n < c.failAt + c.failCount;
}

void Log(int call, const char* name, DWORD mode, int64_t offset, uint32_t bytes, uint64_t done,
         LONG result) {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.logging) return;
  // A full log keeps its oldest records and only counts the newer ones.
  if (c.log.size() >= TESS_STORAGE_LOG_MAX) {
    c.dropped++;
    return;
  }
  TessStorageCall rec{};
  rec.call = call;
  rec.mode = mode;
  rec.offset = offset;
  rec.bytes = bytes;
  rec.done = done;
  rec.result = result;
  // Log runs outside Guarded, after the call has its result, so running out of memory here must
  // not reach the caller; the record is dropped instead.
  try {
    c.names.emplace_back(name ? name : "");
    rec.name = c.names.back().c_str();
    c.log.push_back(rec);
  } catch (const std::bad_alloc&) {
    // The name went in but the record did not. Taking the spare name out keeps one name for each
    // record.
    if (c.names.size() > c.log.size()) c.names.pop_back();
    c.dropped++;
  }
}

// Each thread has its own last failure. A successful call does not reset it, so it is worth
// reading only after a call that failed.
thread_local HRESULT tError = S_OK;
thread_local char tErrorText[512];

// Stores the code and the words for this thread and hands `hr` back, so a failing path can be a
// single return statement. vsnprintf cuts the text at 511 bytes and still terminates it.
HRESULT Fail(HRESULT hr, const char* format, ...) __attribute__((format(printf, 2, 3)));
HRESULT Fail(HRESULT hr, const char* format, ...) {
  tError = hr;
  va_list args;
  va_start(args, format);
  std::vsnprintf(tErrorText, sizeof tErrorText, format, args);
  va_end(args);
  return hr;
}

// Runs a call, answering E_OUTOFMEMORY when an allocation inside it fails.
template <typename F>
HRESULT Guarded(F&& call) noexcept {
  // Only bad_alloc becomes an answer. Any other exception meets the noexcept and ends the process,
  // so none crosses the interface into the caller.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return Fail(E_OUTOFMEMORY, "no memory for the storage call");
  }
}

HRESULT Injected() {
  return Fail(STG_E_READFAULT, "a read error (the storage failure switch)");
}

// libgsf reports what it finds wrong in a damaged file through GLib's log; the text is kept as
// the reason of the open under way instead of going to standard error.
thread_local std::string* tGsfMessages = nullptr;

// The handlers serve the whole process while tGsfMessages belongs to one thread, so messages from
// a thread that collects nothing take the default route. Only the first message is kept.
void OnGsfLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if (tGsfMessages == nullptr) return g_log_default_handler(domain, level, message, data);
  if (message && tGsfMessages->empty()) *tGsfMessages = message;
}

void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // G_LOG_LEVEL_ERROR is left out because GLib aborts after such a message: text collected here
    // would die with the process, while the default handler prints it.
    auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR);
    // libgsf logs under its own domains and under none; messages outside a storage call go on
    // to GLib's default handler as before.
    for (const char* domain : {"libgsf:msole", "libgsf", "GLib-GObject", "GLib"})
      g_log_set_handler(domain, levels, OnGsfLog, nullptr);
    g_log_set_handler(nullptr, levels, OnGsfLog, nullptr);
  });
}

// Collects libgsf's messages while it is alive.
class GsfMessages {
 public:
  // One at a time per thread: the destructor sets the pointer to null, not back to an earlier
  // value, so a nested object would end the collecting of the outer one.
  GsfMessages() { tGsfMessages = &text_; }
  ~GsfMessages() { tGsfMessages = nullptr; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// ---- The bytes libgsf reads: a GsfInput over a file handle or an ILockBytes ------------------

class Bytes {
 public:
  virtual ~Bytes() = default;
  virtual uint64_t Size() const = 0;
  // Exactly `n` bytes at `at`, or false.
  virtual bool ReadAt(uint64_t at, void* out, size_t n) = 0;
};

// Owns the handle and closes it on destruction. The size is the one measured at the open and does
// not follow later changes of the file.
class FileBytes : public Bytes {
 public:
  FileBytes(HFILE file, uint64_t size) : file_(file), size_(size) {}
  ~FileBytes() override { _lclose(file_); }
  uint64_t Size() const override { return size_; }
  // libgsf reads a sector at a time; the reads come from a window of the file read ahead.
  bool ReadAt(uint64_t at, void* out, size_t n) override {
    std::lock_guard<std::mutex> hold(lock_);  // TessReadAt moves the shared file pointer
    if (n >= kWindow) return TessReadAt(file_, at, out, n) == static_cast<int64_t>(n);
    // The comparison with windowAt_ comes first because the subtraction is unsigned and would wrap
    // for an offset before the window. windowLen_ starts at 0, so the first read fills the window.
    if (!(at >= windowAt_ && tess::InBounds(at - windowAt_, n, windowLen_))) {
      window_.resize(kWindow);
      // Rounds down to a multiple of 4096: a read of 512 bytes at 5000 fills the window from 4096
      // and copies from offset 904 in it. Nearby reads are then served from memory.
      windowAt_ = at & ~uint64_t{kAlign - 1};
      int64_t got = TessReadAt(file_, windowAt_, window_.data(), kWindow);
      // A failed read leaves the window empty, so old bytes are not mistaken for the new range and
      // the next call goes to the file again. Near the end of the file `got` is short, and the
      // check below refuses what lies beyond it.
      windowLen_ = got < 0 ? 0 : static_cast<size_t>(got);
      if (!tess::InBounds(at - windowAt_, n, windowLen_)) return false;
    }
    std::memcpy(out, window_.data() + (at - windowAt_), n);
    return true;
  }

 private:
  static constexpr size_t kWindow = 64 * 1024, kAlign = 4096;
  HFILE file_;
  uint64_t size_;
  std::mutex lock_;
  std::vector<uint8_t> window_;
  uint64_t windowAt_ = 0;
  size_t windowLen_ = 0;
};

// Holds a reference of its own, so the caller may release its ILockBytes right after the open.
class LockBytes : public Bytes {
 public:
  LockBytes(ILockBytes* bytes, uint64_t size) : bytes_(bytes), size_(size) { bytes_->AddRef(); }
  ~LockBytes() override { bytes_->Release(); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t at, void* out, size_t n) override {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      // Asks for at most 1 GiB at a time, so that the count fits a ULONG, and goes on after a
      // short read. An answer of 0 bytes would loop for ever, and one above `chunk` would carry
      // `p` past the buffer and wrap `n`, so both end the read.
      ULONG chunk = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n), got = 0;
      ULARGE_INTEGER where;
      where.QuadPart = at;
      if (FAILED(bytes_->ReadAt(where, p, chunk, &got)) || got == 0 || got > chunk) return false;
      p += got;
      at += got;
      n -= got;
    }
    return true;
  }

 private:
  ILockBytes* bytes_;
  uint64_t size_;
};

}  // namespace

extern "C" {
// `base` must stay first, since GObject and libgsf handle the instance as a GsfInput and the casts
// back rely on it. GObject zero-fills the memory and runs no C++ constructor, so the C++ members
// are pointers, made in NewInput and deleted in InputFinalize.
struct TessGsfInput {
  GsfInput base;
  std::shared_ptr<Bytes>* bytes;
  std::vector<guint8>* buffer;  // what Read hands out when given no buffer
};
struct TessGsfInputClass {
  GsfInputClass base;
};
}

namespace {

GType TessGsfInputType();
GsfInputClass* gParentClass = nullptr;

// The caller gets one reference and must drop it with g_object_unref. The input keeps its own copy
// of the shared pointer, so the bytes stay open until the last input over them is finalized.
GsfInput* NewInput(const std::shared_ptr<Bytes>& bytes) {
  auto* in = static_cast<TessGsfInput*>(g_object_new(TessGsfInputType(), nullptr));
  in->bytes = new std::shared_ptr<Bytes>(bytes);
  in->buffer = new std::vector<guint8>;
  gsf_input_set_size(&in->base, static_cast<gsf_off_t>(bytes->Size()));
  return &in->base;
}

// The duplicate shares the Bytes, and with it the file handle and the read-ahead window; position
// and buffer are its own.
GsfInput* InputDup(GsfInput* input, GError**) {
  return NewInput(*reinterpret_cast<TessGsfInput*>(input)->bytes);
}

const guint8* InputRead(GsfInput* input, size_t n, guint8* out) {
  auto* in = reinterpret_cast<TessGsfInput*>(input);
  // Without a buffer from the caller the answer points into `buffer` and holds only until the next
  // such read on this input. At least one byte is reserved because data() of an empty vector may
  // be null, which would read as a failure.
  if (out == nullptr) {
    in->buffer->resize(n ? n : 1);
    out = in->buffer->data();
  }
  if (!(*in->bytes)->ReadAt(static_cast<uint64_t>(input->cur_offset), out, n)) return nullptr;
  return out;
}

// Reads happen at the position gsf_input_seek records; nothing to move.
gboolean InputSeek(GsfInput*, gsf_off_t, GSeekType) {
  // libgsf's seek functions answer TRUE for failure, so FALSE lets the seek go ahead.
  return FALSE;
}

// GObject calls this when the last reference goes. The members added here go first, then the
// parent class cleans up the GsfInput part; leaving that call out would leak what the base holds.
void InputFinalize(GObject* object) {
  auto* in = reinterpret_cast<TessGsfInput*>(object);
  delete in->bytes;
  delete in->buffer;
  in->bytes = nullptr;
  in->buffer = nullptr;
  G_OBJECT_CLASS(gParentClass)->finalize(object);
}

void InputClassInit(gpointer klass, gpointer) {
  // Kept for InputFinalize, which replaces the inherited finalize on the next line and still has
  // to call it.
  gParentClass = static_cast<GsfInputClass*>(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = InputFinalize;
  auto* input = static_cast<GsfInputClass*>(klass);
  input->Dup = InputDup;
  input->Read = InputRead;
  input->Seek = InputSeek;
}

GType TessGsfInputType() {
  // GLib accepts a type name once, so the registration sits in a function-local static, which C++
  // initialises once even when several threads arrive together.
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(TessGsfInputClass);
    info.class_init = InputClassInit;
    info.instance_size = sizeof(TessGsfInput);
    return g_type_register_static(GSF_INPUT_TYPE, "TessGsfInput", &info, GTypeFlags(0));
  }();
  return type;
}

// ---- Storages and streams ---------------------------------------------------------------------

constexpr uint64_t kHeaderBytes = 512;
// Entry names hold at most 31 UTF-16 units.
constexpr size_t kMaxNameUnits = 31;

// What a storage's streams share with it: whether it has been released, and which of its
// entries are open (stream opens are exclusive).
struct Shared {
  std::mutex lock;
  // Set by ~Storage and tested by Stream::Usable. The streams hold the Shared too, so the flag can
  // still be read after the storage is gone.
  bool reverted = false;
  // Indexes of entries in the root: DoOpenStream puts them in, ~Stream takes them out.
  std::set<int> open;
};

// The root's entry `i`, opened; on failure nullptr with libgsf's reason in `why`.
GsfInput* OpenChild(GsfInfile* root, int i, std::string* why) {
  GsfMessages messages;
  GError* error = nullptr;
  // Called through the class because the public gsf_infile_child_by_index takes no GError, and the
  // reason for a failure would be lost.
  auto* klass = reinterpret_cast<GsfInfileClass*>(G_OBJECT_GET_CLASS(root));
  GsfInput* child = klass->child_by_index(root, i, &error);
  if (child == nullptr) {
    *why = error && error->message ? error->message : messages.text();
    // The last resort, after the GError's text and the first logged message, so `why` is never
    // empty when the open fails.
    if (why->empty()) *why = "its sector chain is damaged";
  }
  if (error) g_error_free(error);
  return child;
}

bool IsStorage(GsfInput* child) {
  // libgsf's compound-file reader hands out streams as GsfInfile objects too, so the type alone
  // does not tell. A stream reports -1 children and a storage 0 or more, so an empty storage still
  // counts as one.
  return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

// The receiver frees the copy with CoTaskMemFree. Null means there was no memory.
char* CopyName(const char* name) {
  size_t n = std::strlen(name);
  auto* out = static_cast<char*>(CoTaskMemAlloc(n + 1));
  if (out) std::memcpy(out, name, n + 1);
  return out;
}

HRESULT StatFlagOk(DWORD flag) {
  if (flag != STATFLAG_DEFAULT && flag != STATFLAG_NONAME)
    return Fail(STG_E_INVALIDFLAG, "Stat flag %u is neither STATFLAG_DEFAULT nor NONAME", flag);
  return S_OK;
}

// Takes over the caller's reference to `input` and notes its size once. Each public call except
// the reference counting runs a Do method under Guarded and then logs the result. The Do methods
// count the call before they look at the arguments, so a call with bad arguments counts too, and
// an injected failure wins over any other error.
class Stream final : public IStream {
 public:
  Stream(GsfInput* input, std::shared_ptr<Shared> shared, int index, DWORD mode, std::string name)
      : input_(input),
        shared_(std::move(shared)),
        index_(index),
        mode_(mode),
        name_(std::move(name)),
        size_(static_cast<uint64_t>(gsf_input_size(input))) {
    gLiveStreams++;
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    // Logged before the delete, which takes name_ away with the object.
    Log(TESS_STG_RELEASE_STREAM, name_.c_str(), 0, 0, 0, 0, static_cast<LONG>(left));
    if (left == 0) delete this;
    return left;
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // Zeroed before anything can fail, so a failed Read reports no bytes.
    if (pcbRead) *pcbRead = 0;
    HRESULT hr = Guarded([&] { return DoRead(pv, cb, pcbRead); });
    // DoRead sets posBefore_ and lastRead_ before its first exit, so the log shows where the read
    // began although pos_ may have moved since.
    Log(TESS_STG_READ, name_.c_str(), 0, static_cast<int64_t>(posBefore_), cb, lastRead_, hr);
    return hr;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    HRESULT hr = Guarded([&] { return DoSeek(move, origin); });
    // The caller's newPos is left alone on failure. The log gets pos_ either way, which after a
    // failure is the old position.
    if (SUCCEEDED(hr) && newPos) newPos->QuadPart = pos_;
    Log(TESS_STG_SEEK, name_.c_str(), origin, move.QuadPart, 0, pos_, hr);
    return hr;
  }

  HRESULT Stat(STATSTG* out, DWORD flag) override {
    HRESULT hr = Guarded([&] { return DoStat(out, flag); });
    // The log's offset slot carries the stream's size here, or 0 after a failure.
    Log(TESS_STG_STAT, name_.c_str(), flag, SUCCEEDED(hr) ? static_cast<int64_t>(size_) : 0, 0, 0,
        hr);
    return hr;
  }

 private:
  ~Stream() {
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      // From here on DoOpenStream can open this entry again. The set is shared with the storage
      // and its other streams, hence the lock.
      shared_->open.erase(index_);
    }
    g_object_unref(input_);
    gLiveStreams--;
  }

  // Once the storage's last reference is gone its streams answer STG_E_REVERTED to Read, Seek and
  // Stat. They still exist, though, and their holders must still release them.
  HRESULT Usable() {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->reverted)
      return Fail(STG_E_REVERTED, "the storage of stream \"%s\" was released", name_.c_str());
    return S_OK;
  }

  HRESULT DoRead(void* pv, ULONG cb, ULONG* pcbRead) {
    posBefore_ = pos_;
    lastRead_ = 0;
    if (CountCall(true)) return Injected();
    if (pv == nullptr && cb > 0) return Fail(STG_E_INVALIDPOINTER, "Read into a NULL buffer");
    if (HRESULT hr = Usable(); FAILED(hr)) return hr;
    // The end of the stream is not an error: the read answers what is there.
    uint64_t left = pos_ < size_ ? size_ - pos_ : 0;
    // With size_ 100, pos_ 90 and cb 64 this gives 10 bytes; the next Read gives 0 bytes, also
    // with S_OK. A Seek may have left pos_ beyond size_, where `left` is 0 instead of a wrapped
    // difference.
    size_t n = static_cast<size_t>(left < cb ? left : cb);
    if (n == 0) return S_OK;
    GsfMessages messages;
    // The input is positioned afresh for each read, so DoSeek only has to change pos_.
    // gsf_input_seek answers TRUE on failure. pos_ moves only after a successful read, so a failed
    // one can be tried again from the same place.
    if (gsf_input_seek(input_, static_cast<gsf_off_t>(pos_), G_SEEK_SET) ||
        gsf_input_read(input_, n, static_cast<guint8*>(pv)) == nullptr)
      return Fail(
          STG_E_READFAULT, "stream \"%s\" cannot be read at %llu: %s", name_.c_str(),
          static_cast<unsigned long long>(pos_),
          messages.text().empty() ? "its sector chain is damaged" : messages.text().c_str());
    pos_ += n;
    lastRead_ = static_cast<ULONG>(n);
    if (pcbRead) *pcbRead = lastRead_;
    return S_OK;
  }

  HRESULT DoSeek(LARGE_INTEGER move, DWORD origin) {
    if (CountCall(true)) return Injected();
    if (HRESULT hr = Usable(); FAILED(hr)) return hr;
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(size_); break;
      default: return Fail(STG_E_INVALIDFUNCTION, "Seek origin %u is not STREAM_SEEK_x", origin);
    }
    int64_t target;
    // CheckedAdd refuses a sum that leaves int64_t. With size_ 100 and STREAM_SEEK_END, a move of
    // -10 gives 90 and one of 50 gives 150, past the end, where reads find 0 bytes. A move of -101
    // gives -1 and is refused with pos_ unchanged.
    if (!tess::CheckedAdd(base, move.QuadPart, &target) || target < 0)
      return Fail(STG_E_INVALIDFUNCTION, "Seek before the start of stream \"%s\"", name_.c_str());
    pos_ = static_cast<uint64_t>(target);
    return S_OK;
  }

  HRESULT DoStat(STATSTG* out, DWORD flag) {
    if (CountCall(true)) return Injected();
    if (out == nullptr) return Fail(STG_E_INVALIDPOINTER, "Stat into a NULL record");
    if (HRESULT hr = StatFlagOk(flag); FAILED(hr)) return hr;
    if (HRESULT hr = Usable(); FAILED(hr)) return hr;
    // Zeroing leaves pwcsName null for STATFLAG_NONAME. With STATFLAG_DEFAULT the caller owns the
    // copied name and frees it with CoTaskMemFree.
    std::memset(out, 0, sizeof *out);
    out->type = STGTY_STREAM;
    out->cbSize.QuadPart = size_;
    out->grfMode = mode_;
    if (flag == STATFLAG_DEFAULT && (out->pwcsName = CopyName(name_.c_str())) == nullptr)
      return Fail(E_OUTOFMEMORY, "no memory for the stream's name");
    return S_OK;
  }

  std::atomic<ULONG> refs_{1};
  GsfInput* input_;
  std::shared_ptr<Shared> shared_;
  int index_;
  DWORD mode_;
  std::string name_;
  uint64_t size_;
  uint64_t pos_ = 0;
  uint64_t posBefore_ = 0;
  ULONG lastRead_ = 0;
};

// Walks a list that DoEnum has already filled, so it does not need the storage and goes on working
// after its release. names_[i] belongs to entries_[i]. Calls on this object are neither counted
// nor logged.
class Enum final : public IEnumSTATSTG {
 public:
  explicit Enum(std::vector<STATSTG> entries, std::vector<std::string> names)
      : entries_(std::move(entries)), names_(std::move(names)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Next(ULONG celt, STATSTG* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (out == nullptr && celt > 0) return Fail(STG_E_INVALIDPOINTER, "Next into NULL");
    ULONG n = 0;
    for (; n < celt && next_ < entries_.size(); ++n, ++next_) {
      // The stored record carries no name; each record handed out gets a fresh copy for the caller
      // to free.
      out[n] = entries_[next_];
      out[n].pwcsName = CopyName(names_[next_].c_str());
      if (out[n].pwcsName == nullptr) {
        // *fetched stays 0 on this path, so the caller would not know of the names already copied;
        // they are freed here.
        for (ULONG i = 0; i < n; ++i) CoTaskMemFree(out[i].pwcsName);
        return Fail(E_OUTOFMEMORY, "no memory for an entry's name");
      }
    }
    if (fetched) *fetched = n;
    // With 5 entries, a first call for 3 gives 3 and S_OK, a second gives 2 and S_FALSE, and a
    // third gives 0 and S_FALSE.
    return n == celt ? S_OK : S_FALSE;
  }

 private:
  ~Enum() = default;
  std::atomic<ULONG> refs_{1};
  std::vector<STATSTG> entries_;
  std::vector<std::string> names_;
  size_t next_ = 0;
};

// Whether two entry names are the same, ignoring case as the directory does.
bool SameName(const char* a, const char* b) {
  // Folding covers Unicode letters, not only ASCII. Both folded strings are new allocations and
  // are freed whether or not they match.
  gchar* fa = g_utf8_casefold(a, -1);
  gchar* fb = g_utf8_casefold(b, -1);
  bool same = fa && fb && std::strcmp(fa, fb) == 0;
  g_free(fa);
  g_free(fb);
  return same;
}

// Takes over the caller's reference to `root`. Only the root's direct entries can be reached: a
// nested storage is listed by EnumElements, but OpenStream passes over it. The destructor is
// private, so Release is the one way to end the object.
class Storage final : public IStorage {
 public:
  Storage(GsfInfile* root, std::string path, DWORD mode)
      : root_(root), path_(std::move(path)), mode_(mode), shared_(std::make_shared<Shared>()) {
    gLiveStorages++;
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    Log(TESS_STG_RELEASE_STORAGE, path_.c_str(), 0, 0, 0, 0, static_cast<LONG>(left));
    if (left == 0) delete this;
    return left;
  }

  HRESULT OpenStream(LPCSTR name, void* reserved1, DWORD mode, DWORD reserved2,
                     IStream** out) override {
    HRESULT hr = Guarded([&] { return DoOpenStream(name, reserved1, mode, reserved2, out); });
    Log(TESS_STG_OPEN_STREAM, name, mode, 0, 0, 0, hr);
    return hr;
  }

  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                       IEnumSTATSTG** out) override {
    HRESULT hr = Guarded([&] { return DoEnum(reserved1, reserved2, reserved3, out); });
    Log(TESS_STG_ENUM, path_.c_str(), 0, 0, 0, 0, hr);
    return hr;
  }

  HRESULT Stat(STATSTG* out, DWORD flag) override {
    HRESULT hr = Guarded([&] { return DoStat(out, flag); });
    Log(TESS_STG_STAT, path_.c_str(), flag, 0, 0, 0, hr);
    return hr;
  }

 private:
  ~Storage() {
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      // Streams still open find this at their next call. The Shared itself lives on until the last
      // of them lets go of it.
      shared_->reverted = true;
    }
    g_object_unref(root_);
    gLiveStorages--;
  }

  HRESULT DoOpenStream(LPCSTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** out) {
    if (out) *out = nullptr;
    if (CountCall(true)) return Injected();
    if (out == nullptr || name == nullptr)
      return Fail(STG_E_INVALIDPOINTER, "OpenStream without a name or an out-pointer");
    if (reserved1 != nullptr || reserved2 != 0)
      return Fail(STG_E_INVALIDPARAMETER, "OpenStream's reserved arguments must be NULL and 0");
    if ((mode & 3) != STGM_READ)
      return Fail(STG_E_ACCESSDENIED, "stream \"%s\" can only be opened for reading", name);
    // With the access bits and STGM_TRANSACTED masked out, exclusive sharing must be all that is
    // left, so any other share mode or extra flag is refused.
    if ((mode & ~static_cast<DWORD>(3 | STGM_TRANSACTED)) != STGM_SHARE_EXCLUSIVE)
      return Fail(STG_E_INVALIDFLAG, "stream \"%s\" must be opened with STGM_SHARE_EXCLUSIVE",
                  name);
    glong units = 0;
    // Converted only to validate and measure the name: invalid UTF-8 gives null, and the limit
    // counts UTF-16 units, not characters. A character outside the basic plane takes two units, so
    // 16 of them make 32 and are refused.
    gunichar2* wide = g_utf8_to_utf16(name, -1, nullptr, &units, nullptr);
    g_free(wide);
    if (wide == nullptr || units == 0 || static_cast<size_t>(units) > kMaxNameUnits)
      return Fail(STG_E_INVALIDNAME, "\"%s\" is not a valid stream name", name);

    int count = gsf_infile_num_children(root_);
    for (int i = 0; i < count; ++i) {
      const char* entry = gsf_infile_name_by_index(root_, i);
      // `entry` is the name as the directory spells it. The stream keeps that spelling for Stat,
      // its log records and its errors, not the caller's.
      if (entry == nullptr || !SameName(entry, name)) continue;
      {
        std::lock_guard<std::mutex> hold(shared_->lock);
        // Tested by index, so asking for an open stream in different letter case is refused as
        // well.
        if (shared_->open.count(i))
          return Fail(STG_E_ACCESSDENIED, "stream \"%s\" is already open", entry);
      }
      std::string why;
      GsfInput* child = OpenChild(root_, i, &why);
      // A matching entry that cannot be opened ends the search with its reason, so damage is not
      // reported as a missing stream.
      if (child == nullptr)
        return Fail(STG_E_DOCFILECORRUPT, "stream \"%s\" cannot be opened: %s", entry, why.c_str());
      if (IsStorage(child)) {
        g_object_unref(child);
        continue;  // a storage of that name, not a stream
      }
      {
        std::lock_guard<std::mutex> hold(shared_->lock);
        // Entered only once the child is open and known to be a stream, so neither a damaged entry
        // nor a storage of that name is marked as open.
        shared_->open.insert(i);
      }
      *out = new Stream(child, shared_, i, mode, entry);
      return S_OK;
    }
    return Fail(STG_E_FILENOTFOUND, "no stream \"%s\"", name);
  }

  HRESULT DoEnum(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** out) {
    if (out) *out = nullptr;
    if (CountCall(true)) return Injected();
    if (out == nullptr) return Fail(STG_E_INVALIDPOINTER, "EnumElements without an out-pointer");
    if (reserved1 != 0 || reserved2 != nullptr || reserved3 != 0)
      return Fail(STG_E_INVALIDPARAMETER, "EnumElements' reserved arguments must be 0 and NULL");
    std::vector<STATSTG> entries;
    std::vector<std::string> names;
    int count = gsf_infile_num_children(root_);
    for (int i = 0; i < count; ++i) {
      const char* entry = gsf_infile_name_by_index(root_, i);
      if (entry == nullptr) continue;
      STATSTG st{};
      std::string why;
      // Type and size come from the opened child, so listing opens every named entry once and
      // drops it again. It does not look at Shared::open, so streams in use are listed too. A
      // damaged entry does not fail the list: it appears as a stream of size 0.
      GsfInput* child = OpenChild(root_, i, &why);
      if (child) {
        bool storage = IsStorage(child);
        st.type = storage ? STGTY_STORAGE : STGTY_STREAM;
        st.cbSize.QuadPart = storage ? 0 : static_cast<uint64_t>(gsf_input_size(child));
        g_object_unref(child);
      } else {
        st.type = STGTY_STREAM;  // listed in the directory, but its data is damaged
      }
      // Both vectors grow together, because Enum pairs them by index.
      entries.push_back(st);
      names.emplace_back(entry);
    }
    *out = new Enum(std::move(entries), std::move(names));
    return S_OK;
  }

  HRESULT DoStat(STATSTG* out, DWORD flag) {
    if (CountCall(true)) return Injected();
    if (out == nullptr) return Fail(STG_E_INVALIDPOINTER, "Stat into a NULL record");
    if (HRESULT hr = StatFlagOk(flag); FAILED(hr)) return hr;
    // cbSize stays 0, since a storage has no length of its own.
    std::memset(out, 0, sizeof *out);
    out->type = STGTY_STORAGE;
    out->grfMode = mode_;
    if (flag == STATFLAG_DEFAULT && (out->pwcsName = CopyName(path_.c_str())) == nullptr)
      return Fail(E_OUTOFMEMORY, "no memory for the storage's name");
    return S_OK;
  }

  std::atomic<ULONG> refs_{1};
  GsfInfile* root_;
  std::string path_;
  DWORD mode_;
  std::shared_ptr<Shared> shared_;
};

// Both opens run this before they touch the file or the bytes. A malformed mode gets
// STG_E_INVALIDFLAG first; a well-formed one that asks for writing gets STG_E_ACCESSDENIED.
HRESULT CheckOpenArgs(IStorage* priority, DWORD mode, SNB exclude, DWORD reserved, IStorage** out) {
  if (out == nullptr) return Fail(STG_E_INVALIDPOINTER, "no out-pointer for the storage");
  if (priority != nullptr || exclude != nullptr || reserved != 0)
    return Fail(STG_E_INVALIDPARAMETER,
                "a priority storage, an exclusion list and reserved values are not taken");
  DWORD access = mode & 3, share = mode & 0x70;
  if (access == 3 || share > STGM_SHARE_DENY_NONE ||
      (mode & ~static_cast<DWORD>(3 | 0x70 | STGM_TRANSACTED)) != 0)
    return Fail(STG_E_INVALIDFLAG, "storage mode 0x%X is not a reading mode", mode);
  if (access != STGM_READ)
    return Fail(STG_E_ACCESSDENIED, "compound files are opened for reading only");
  return S_OK;
}

// Opens the root of the compound file in `bytes` (whose first bytes are `head`).
HRESULT OpenRoot(const std::shared_ptr<Bytes>& bytes, const char* what, std::string path,
                 DWORD mode, IStorage** out) {
  uint8_t head[8] = {};
  // STG_E_FILEALREADYEXISTS is what StgOpenStorage answers on Windows for a file that exists but
  // is no compound file, so callers can tell this from damage. Data shorter than 8 bytes ends
  // here; 300 bytes that begin with the right signature pass and fail the next check as damaged.
  if (bytes->Size() < sizeof head || !bytes->ReadAt(0, head, sizeof head) ||
      !TessIsCompoundFile(head, sizeof head))
    return Fail(STG_E_FILEALREADYEXISTS, "%s is not a compound file", what);
  if (bytes->Size() < kHeaderBytes)
    return Fail(STG_E_DOCFILECORRUPT, "%s is a damaged compound file: shorter than its header",
                what);
  // Needed before the first GObject call below; it also installs the handlers that feed
  // `messages`.
  InitGsf();
  GsfMessages messages;
  GsfInput* input = NewInput(bytes);
  GError* error = nullptr;
  GsfInfile* root = gsf_infile_msole_new(input, &error);
  // libgsf holds what it needs of the input itself, so this reference is dropped whether or not
  // the open succeeded.
  g_object_unref(input);
  if (root == nullptr) {
    std::string why = error && error->message ? error->message : messages.text();
    // `why` already has its own copy of the text.
    if (error) g_error_free(error);
    return Fail(STG_E_DOCFILECORRUPT, "%s is a damaged compound file: %s", what,
                why.empty() ? "its tables cannot be read" : why.c_str());
  }
  *out = new Storage(root, std::move(path), mode);
  return S_OK;
}

HRESULT DoOpenFile(LPCSTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                   IStorage** out) {
  // Cleared before the call is counted, so that an injected failure leaves a null pointer as well.
  if (out) *out = nullptr;
  if (CountCall(true)) return Injected();
  if (path == nullptr) return Fail(STG_E_INVALIDPOINTER, "no path for the storage");
  if (HRESULT hr = CheckOpenArgs(priority, mode, exclude, reserved, out); FAILED(hr)) return hr;
  if (std::strlen(path) >= TESS_MAX_PATH)
    return Fail(STG_E_INVALIDNAME, "the path is longer than %d bytes", TESS_MAX_PATH - 1);
  if (*path == '\0') return Fail(STG_E_PATHNOTFOUND, "an empty path names no file");
  OFSTRUCT of;
  HFILE file = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_WRITE);
  if (file == HFILE_ERROR) {
    // nErrCode holds an errno value. ENOTDIR means that an earlier part of the path is not a
    // directory, so it counts as not found, like ENOENT. Every other cause gives
    // STG_E_ACCESSDENIED, and strerror's words tell them apart.
    int err = of.nErrCode;
    return Fail(err == ENOENT || err == ENOTDIR ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED,
                "the file cannot be opened: %s", std::strerror(err));
  }
  int64_t size = TessFileLength(file);
  if (size < 0) {
    // No FileBytes owns the handle yet, so it is closed by hand; once one does, its destructor
    // closes it.
    _lclose(file);
    return Fail(STG_E_READFAULT, "the file's length cannot be read");
  }
  auto bytes = std::make_shared<FileBytes>(file, static_cast<uint64_t>(size));
  return OpenRoot(bytes, "the file", path, mode, out);
}

HRESULT DoOpenBytes(ILockBytes* lock, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                    IStorage** out) {
  if (out) *out = nullptr;
  if (CountCall(true)) return Injected();
  if (lock == nullptr) return Fail(STG_E_INVALIDPOINTER, "no bytes for the storage");
  if (HRESULT hr = CheckOpenArgs(priority, mode, exclude, reserved, out); FAILED(hr)) return hr;
  // The size is asked for once. LockBytes reports this value from then on, so bytes appended later
  // are not seen.
  STATSTG st{};
  if (FAILED(lock->Stat(&st, STATFLAG_NONAME)))
    return Fail(STG_E_READFAULT, "the size of the bytes cannot be read");
  auto bytes = std::make_shared<LockBytes>(lock, st.cbSize.QuadPart);
  return OpenRoot(bytes, "the data", "", mode, out);
}

}  // namespace

HRESULT StgOpenStorage(LPCSTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** out) {
  HRESULT hr = Guarded([&] { return DoOpenFile(path, priority, mode, exclude, reserved, out); });
  Log(TESS_STG_OPEN_STORAGE, path, mode, 0, 0, 0, hr);
  return hr;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* lock, IStorage* priority, DWORD mode, SNB exclude,
                                   DWORD reserved, IStorage** out) {
  HRESULT hr = Guarded([&] { return DoOpenBytes(lock, priority, mode, exclude, reserved, out); });
  Log(TESS_STG_OPEN_STORAGE, "", mode, 0, 0, 0, hr);
  return hr;
}

namespace {

// Goes through the same counted calls as an outside caller, so the failure switch reaches each
// step: open, OpenStream and Stat are calls 1 to 3, and TessFailStorage(4, 1) hits the first Read.
// Where one of these calls fails, the error text it left is the one reported.
HFILE OpenStreamAsFile(LPCSTR path, LPCSTR name) {
  // The storage is declared first, so the stream's reference is destroyed before it on every
  // return.
  tess::StorageRef<IStorage> stg;
  tess::StorageRef<IStream> stm;
  STATSTG st;
  if (FAILED(storage_module::StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                                            nullptr, 0, stg.out())) ||
      FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stm.out())) ||
      FAILED(stm->Stat(&st, STATFLAG_NONAME)))
    return HFILE_ERROR;
  if (st.cbSize.QuadPart > TESS_STREAM_FILE_MAX) {
    Fail(STG_E_INSUFFICIENTMEMORY, "stream \"%s\" is larger than %u bytes", name,
         TESS_STREAM_FILE_MAX);
    return HFILE_ERROR;
  }
  std::vector<char> chunk(1 << 16);  // before the descriptor: nothing throws while it is open
  // An anonymous file in memory, with no name on disk, that vanishes with its last descriptor.
  // MFD_CLOEXEC keeps it out of programs started with exec.
  int fd = memfd_create("tess-stream", MFD_CLOEXEC);
  if (fd < 0) {
    Fail(STG_E_INSUFFICIENTMEMORY, "no room for the stream's bytes: %s", std::strerror(errno));
    return HFILE_ERROR;
  }
  for (uint64_t done = 0; done < st.cbSize.QuadPart;) {
    ULONG got = 0;
    HRESULT hr = stm->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got);
    // Read answers S_OK with 0 bytes at the end of a stream. Before the size given by Stat is
    // reached, that must count as an error here, or the loop would never finish.
    if (FAILED(hr) || got == 0) {
      if (SUCCEEDED(hr)) Fail(STG_E_READFAULT, "stream \"%s\" ends early", name);
      close(fd);
      return HFILE_ERROR;
    }
    for (ULONG put = 0; put < got;) {
      // write may take fewer bytes than offered, so the loop sends the rest, and an interrupted
      // call is simply repeated.
      ssize_t n = write(fd, chunk.data() + put, got - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(STG_E_INSUFFICIENTMEMORY, "no room for the stream's bytes: %s", std::strerror(errno));
        close(fd);
        return HFILE_ERROR;
      }
      put += static_cast<ULONG>(n);
    }
    // A stream of 150000 bytes takes three rounds: 65536, 65536 and 18928.
    done += got;
  }
  // Writing left the position at the end; the caller is to read from the start. Once adopted, the
  // descriptor counts as an open file and is the caller's to close.
  lseek(fd, 0, SEEK_SET);
  gAdoptOpenFile(fd);
  return fd;
}

}  // namespace

// Guarded answers an HRESULT and this call must answer an HFILE, so it catches the failed
// allocation itself.
HFILE TessOpenStreamAsFile(LPCSTR path, LPCSTR name) {
  try {
    return OpenStreamAsFile(path, name);
  } catch (const std::bad_alloc&) {
    Fail(E_OUTOFMEMORY, "no memory to copy the stream");
    return HFILE_ERROR;
  }
}

// Each pointer may be null when that number is not wanted. The call total includes calls that
// failed and is not reset by the other hooks.
void TessStorageStats(int* liveStorages, int* liveStreams, uint64_t* calls) {
  if (liveStorages) *liveStorages = gLiveStorages.load();
  if (liveStreams) *liveStreams = gLiveStreams.load();
  if (calls) {
    Control& c = control();
    std::lock_guard<std::mutex> hold(c.lock);
    *calls = c.calls;
  }
}

void TessFailStorage(int nth, int count) {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  // An `nth` of 0 or less turns the switch off, and a `count` below 1 is taken as 1. Restarting
  // callsSinceArmed makes `nth` count from this moment, not from the module's first call.
  c.failAt = nth;
  c.failCount = count < 1 ? 1 : count;
  c.callsSinceArmed = 0;
}

LONG TessGetStorageError(LPSTR text, int size) {
  if (text != nullptr && size > 0) {
    // Cuts the text to leave room for the terminator: with size 10 and a text of 40 bytes, 9 are
    // copied. On a thread that has had no failure the answer is an empty text and S_OK.
    size_t n = tError == S_OK ? 0 : std::strlen(tErrorText);
    if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
    std::memcpy(text, tErrorText, n);
    text[n] = '\0';
  }
  return tError;
}

void TessStorageLogEnable(BOOL on) {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  // Switching off keeps the records, which can be read until TessClearStorageCalls.
  c.logging = on != FALSE;
}

int TessGetStorageCallCount(int* dropped) {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  // Counts records lost to a full log as well as those lost to a failed allocation.
  if (dropped) *dropped = c.dropped;
  return static_cast<int>(c.log.size());
}

BOOL TessGetStorageCall(int index, TessStorageCall* out) {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  // The record is copied out, but its name still points into Control::names, so it is valid only
  // until TessClearStorageCalls.
  if (out == nullptr || index < 0 || static_cast<size_t>(index) >= c.log.size()) return FALSE;
  *out = c.log[static_cast<size_t>(index)];
  return TRUE;
}

void TessClearStorageCalls() {
  Control& c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  // Records and names go under one lock, since a record without its string would hold a dangling
  // pointer. The call total, the failure switch and the logging flag stay as they are.
  c.log.clear();
  c.names.clear();
  c.dropped = 0;
}

}  // namespace tess::storage_module

// The module's one entry point, called by Module() in forward.cpp. The table is filled by
// position, so its order must match the members of TessStorageModule in module.h; some neighbours
// share a signature, and the compiler would not notice those being swapped.
TESS_EXPORT const TessStorageModule* TessStorageModuleTable(void (*adoptOpenFile)(int)) {
  // Stored before the table is handed out, because OpenStreamAsFile calls it without a null test.
  tess::storage_module::gAdoptOpenFile = adoptOpenFile;
  static const TessStorageModule table = {
      &tess::storage_module::StgOpenStorage,
      &tess::storage_module::StgOpenStorageOnILockBytes,
      &tess::storage_module::TessOpenStreamAsFile,
      &tess::storage_module::TessStorageStats,
      &tess::storage_module::TessFailStorage,
      &tess::storage_module::TessGetStorageError,
      &tess::storage_module::TessStorageLogEnable,
      &tess::storage_module::TessGetStorageCallCount,
      &tess::storage_module::TessGetStorageCall,
      &tess::storage_module::TessClearStorageCalls,
  };
  return &table;
}
