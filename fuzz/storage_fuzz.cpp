// The platform's structured storage under arbitrary bytes: the input is opened as a compound
// file (from memory, or as a file when the last byte is odd), every root entry is listed, and
// every stream is opened, sized and read to its end in pieces whose size the first byte chooses,
// with a seek back and forth; at the end nothing may be left open. libgsf itself leaks a
// directory entry (about a hundred bytes) on some damaged directories; a long run under
// LeakSanitizer suppresses leaks inside libgsf (LSAN_OPTIONS=suppressions= a file holding
// "leak:libgsf-1.so", with ASAN_OPTIONS=fast_unwind_on_malloc=0 so that the stacks reach it).
#include <tess/hooks.h>
#include <tess/win.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_file.h"

namespace {

class InputBytes final : public ILockBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT ReadAt(ULARGE_INTEGER at, void* out, ULONG cb, ULONG* got) override {
    size_t n = at.QuadPart >= size_ ? 0 : size_ - at.QuadPart < cb ? size_ - at.QuadPart : cb;
    if (n) std::memcpy(out, data_ + at.QuadPart, n);
    *got = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Stat(STATSTG* st, DWORD) override {
    std::memset(st, 0, sizeof *st);
    st->cbSize.QuadPart = size_;
    return S_OK;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  ULONG refs_ = 1;
};

// Enough for any stream the fuzzer makes; a directory that claims more stops here.
constexpr uint64_t kMaxRead = uint64_t{1} << 24;

void ReadStream(IStorage* stg, const char* name, ULONG piece) {
  tess::StorageRef<IStream> stm;
  if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stm.out())))
    return;
  STATSTG st;
  if (FAILED(stm->Stat(&st, STATFLAG_NONAME))) return;
  std::vector<uint8_t> buf(piece);
  uint64_t total = 0;
  ULONG got = 0;
  while (total < kMaxRead && SUCCEEDED(stm->Read(buf.data(), piece, &got)) && got > 0) {
    if (got > piece) std::abort();
    total += got;
  }
  if (total > st.cbSize.QuadPart) std::abort();
  LARGE_INTEGER move;
  move.QuadPart = -static_cast<int64_t>(piece);
  stm->Seek(move, STREAM_SEEK_END, nullptr);
  stm->Read(buf.data(), piece, &got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ULONG piece = 1 + (size > 0 ? data[0] : 0) * 97;
  InputBytes bytes(data, size);
  {
    tess::StorageRef<IStorage> stg;
    HRESULT hr;
    if (size > 0 && (data[size - 1] & 1)) {
      hr = StgOpenStorage(fuzz::WriteInput(data, size, ".stg"), nullptr,
                          STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, stg.out());
    } else {
      hr = StgOpenStorageOnILockBytes(&bytes, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                      0, stg.out());
    }
    tess::StorageRef<IEnumSTATSTG> list;
    if (SUCCEEDED(hr) && SUCCEEDED(stg->EnumElements(0, nullptr, 0, list.out()))) {
      STATSTG st;
      ULONG fetched = 0;
      std::vector<std::string> names;
      while (names.size() < 4096 && list->Next(1, &st, &fetched) == S_OK && fetched == 1) {
        if (st.type == STGTY_STREAM) names.emplace_back(st.pwcsName);
        CoTaskMemFree(st.pwcsName);
      }
      for (const auto& name : names) ReadStream(stg.get(), name.c_str(), piece);
    }
  }
  int storages = 0, streams = 0;
  TessStorageStats(&storages, &streams, nullptr);
  if (storages != 0 || streams != 0 || TessOpenFileCount() != 0) std::abort();
  return 0;
}
