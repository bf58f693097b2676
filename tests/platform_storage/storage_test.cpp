// Structured storage: streams read back exactly whatever their layout (mini-stream, fragmented
// chains, large sectors, the table's extension list), damaged files fail without hanging, the
// modes and names behave as readers expect, and every storage and stream is released.
#include <gtest/gtest.h>
#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/compound_writer.h"

namespace {

using tesstest::CompoundWriter;

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "stg_" + std::to_string(getpid()) + "_" + name;
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

std::string ErrorText() {
  char text[512];
  TessGetStorageError(text, sizeof text);
  return text;
}

// Every test ends with nothing left open.
class Storage : public testing::Test {
 protected:
  void SetUp() override {
    TessFailStorage(0, 0);
    TessClearStorageCalls();
  }
  void TearDown() override {
    int storages = -1, streams = -1;
    TessStorageStats(&storages, &streams, nullptr);
    EXPECT_EQ(storages, 0);
    EXPECT_EQ(streams, 0);
    EXPECT_EQ(TessOpenFileCount(), 0);
    TessFailStorage(0, 0);
    for (const auto& p : files_) unlink(p.c_str());
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = TempPath(name);
    CompoundWriter::WriteFile(path, bytes);
    files_.push_back(path);
    return path;
  }

  // The readers' sequence: open the storage and the stream, take the size, then read windows
  // of `window` bytes from successive offsets, each with a fresh open, until the size is read.
  static HRESULT ReadWhole(const std::string& path, const char* stream, size_t window,
                           std::string* out) {
    out->clear();
    for (uint64_t at = 0;;) {
      IStorage* stg = nullptr;
      HRESULT hr = StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                  0, &stg);
      if (FAILED(hr)) return hr;
      IStream* stm = nullptr;
      hr = stg->OpenStream(stream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stm);
      if (FAILED(hr)) {
        stg->Release();
        return hr;
      }
      STATSTG st;
      LARGE_INTEGER move;
      move.QuadPart = static_cast<int64_t>(at);
      std::vector<char> buf(window);
      ULONG got = 0;
      if (SUCCEEDED(hr = stm->Stat(&st, STATFLAG_NONAME)) &&
          SUCCEEDED(hr = stm->Seek(move, STREAM_SEEK_SET, nullptr)))
        hr = stm->Read(buf.data(), static_cast<ULONG>(window), &got);
      stm->Release();
      stg->Release();
      if (FAILED(hr)) return hr;
      out->append(buf.data(), got);
      at += got;
      if (at >= st.cbSize.QuadPart) {
        // A read reaching past the end succeeded with fewer bytes, never more than asked.
        EXPECT_LE(got, window);
        EXPECT_EQ(out->size(), st.cbSize.QuadPart);
        return S_OK;
      }
      if (got != window) return E_FAIL_SHORT;
    }
  }
  static constexpr HRESULT E_FAIL_SHORT = static_cast<HRESULT>(0x80004005L);

  std::vector<std::string> files_;
};

struct Layout {
  const char* name;
  int shift;
  bool fragment;
};

class Layouts : public Storage, public testing::WithParamInterface<Layout> {};

// Streams on both sides of the mini-stream cutoff, one spanning many windows, in every layout,
// read back byte for byte with their names given in another case.
TEST_P(Layouts, StreamsReadBackExactly) {
  const Layout& l = GetParam();
  CompoundWriter w(l.shift);
  if (l.fragment) w.Fragment();
  const std::vector<std::pair<std::string, std::string>> streams = {
      {"Book", Pattern(200000, 1)},   {"MN0", Pattern(3000, 2)},         {"tiny", Pattern(1, 3)},
      {"AtCutoff", Pattern(4096, 4)}, {"BelowCutoff", Pattern(4095, 5)}, {"Empty", ""},
  };
  for (const auto& [name, data] : streams) w.AddStream(name, data);
  w.AddStorage("Sub");
  std::string path = Write(l.name, w.Build());
  for (const auto& [name, data] : streams) {
    std::string other = name;
    for (char& c : other) c = static_cast<char>(islower(c) ? toupper(c) : tolower(c));
    for (size_t window : {size_t{53248}, size_t{16384}, size_t{777}}) {
      std::string got;
      ASSERT_EQ(ReadWhole(path, other.c_str(), window, &got), S_OK) << name << ": " << ErrorText();
      EXPECT_TRUE(got == data) << name << " read in windows of " << window;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, Layouts,
                         testing::Values(Layout{"contiguous512", 9, false},
                                         Layout{"fragmented512", 9, true},
                                         Layout{"fragmented4096", 12, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// More table sectors than the header lists: the rest are found through the extension chain.
TEST_F(Storage, LargeStreamReachesSectorsListedInTheExtensionChain) {
  CompoundWriter w;
  w.Fragment();
  std::string big = Pattern(7600000, 9);
  w.AddStream("Big", big);
  w.AddStream("Small", Pattern(100, 10));
  std::string bytes = w.Build();
  ASSERT_GT(bytes[0x48], 0) << "the fixture must use the extension chain";
  std::string path = Write("difat", bytes);
  std::string got;
  ASSERT_EQ(ReadWhole(path, "big", 1 << 20, &got), S_OK) << ErrorText();
  EXPECT_TRUE(got == big);
  ASSERT_EQ(ReadWhole(path, "SMALL", 53248, &got), S_OK) << ErrorText();
  EXPECT_EQ(got, Pattern(100, 10));
}

// Damaged files: the open, the stream's open or its read fails with a reason in words; nothing
// hangs, nothing is read from outside the stream, and everything is released.
TEST_F(Storage, DamagedChainsAndDirectoriesFailCleanly) {
  struct Case {
    const char* name;
    void (*damage)(CompoundWriter*);
  } cases[] = {
      {"big chain loops", [](CompoundWriter* w) { w->LoopChain("Data"); }},
      {"mini chain loops", [](CompoundWriter* w) { w->LoopChain("Mini"); }},
      {"big chain past the end", [](CompoundWriter* w) { w->ChainPastEnd("Data"); }},
      {"mini chain past the end", [](CompoundWriter* w) { w->ChainPastEnd("Mini"); }},
      {"single sector past the end", [](CompoundWriter* w) { w->ChainPastEnd("One"); }},
      {"directory cycle", [](CompoundWriter* w) { w->DirectoryCycle(); }},
  };
  for (const auto& c : cases) {
    CompoundWriter w;
    w.Fragment();
    w.AddStream("Data", Pattern(20000, 1));
    w.AddStream("Mini", Pattern(1000, 2));
    w.AddStream("One", Pattern(5000, 3));
    c.damage(&w);
    std::string path = Write("damaged", w.Build());
    const char* target = std::strstr(c.name, "mini")     ? "Mini"
                         : std::strstr(c.name, "single") ? "One"
                                                         : "Data";
    std::string got;
    HRESULT hr = ReadWhole(path, target, 53248, &got);
    if (std::strcmp(c.name, "directory cycle") == 0 && SUCCEEDED(hr)) {
      // A reader may drop the looping link and keep the entries it reached; the data must
      // then still be the stream's own.
      EXPECT_EQ(got, Pattern(20000, 1)) << c.name;
      continue;
    }
    EXPECT_TRUE(FAILED(hr)) << c.name;
    EXPECT_FALSE(ErrorText().empty()) << c.name;
  }
}

TEST_F(Storage, OpenAnswersWhyItFailed) {
  CompoundWriter w;
  w.AddStream("Book", "x");
  std::string good = Write("good", w.Build());
  std::string notCompound = Write("text", "just some text, long enough to be read as a header");
  std::string truncated = Write("truncated", w.Build().substr(0, 300));
  std::string longPath(5000, 'a');
  struct Case {
    std::string path;
    DWORD mode;
    HRESULT expected;
  } cases[] = {
      {good, STGM_READ | STGM_SHARE_DENY_WRITE, S_OK},
      {good, STGM_READ | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, S_OK},
      {good, STGM_READ, S_OK},
      {TempPath("missing"), STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_FILENOTFOUND},
      {notCompound, STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_FILEALREADYEXISTS},
      {truncated, STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_DOCFILECORRUPT},
      {"/" + longPath, STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_INVALIDNAME},
      {"", STGM_READ, STG_E_PATHNOTFOUND},
      {testing::TempDir(), STGM_READ, STG_E_ACCESSDENIED},  // a folder, not a file
      {good, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STG_E_ACCESSDENIED},
      {good, STGM_WRITE | STGM_SHARE_DENY_WRITE, STG_E_ACCESSDENIED},
      {good, STGM_READ | 0x50, STG_E_INVALIDFLAG},
      {good, STGM_READ | STGM_CREATE, STG_E_INVALIDFLAG},
  };
  for (const auto& c : cases) {
    IStorage* stg = reinterpret_cast<IStorage*>(1);
    HRESULT hr = StgOpenStorage(c.path.c_str(), nullptr, c.mode, nullptr, 0, &stg);
    EXPECT_EQ(hr, c.expected) << c.path.substr(0, 80) << " mode " << c.mode;
    if (SUCCEEDED(hr)) {
      ASSERT_NE(stg, nullptr);
      EXPECT_EQ(stg->Release(), 0u);
    } else {
      EXPECT_EQ(stg, nullptr);
      EXPECT_FALSE(ErrorText().empty());
    }
  }
  IStorage* stg = nullptr;
  EXPECT_EQ(StgOpenStorage(good.c_str(), nullptr, STGM_READ, nullptr, 1, &stg),
            STG_E_INVALIDPARAMETER);
  EXPECT_EQ(StgOpenStorage(nullptr, nullptr, STGM_READ, nullptr, 0, &stg), STG_E_INVALIDPOINTER);
  EXPECT_EQ(StgOpenStorage(good.c_str(), nullptr, STGM_READ, nullptr, 0, nullptr),
            STG_E_INVALIDPOINTER);
}

TEST_F(Storage, StreamOpensAreExclusiveReadOnlyAndByName) {
  CompoundWriter w;
  w.AddStream("MN0", Pattern(300, 1));
  w.AddStream("A-name-of-thirty-one-characters", "y");
  w.AddStorage("Folder");
  std::string path = Write("streams", w.Build());
  IStorage* stg = nullptr;
  ASSERT_EQ(
      StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &stg),
      S_OK);
  const DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
  struct Case {
    const char* name;
    DWORD mode;
    HRESULT expected;
  } cases[] = {
      {"mn0", kRead, S_OK},
      {"a-NAME-of-thirty-one-characters", kRead, S_OK},
      {"Book", kRead, STG_E_FILENOTFOUND},
      {"MN", kRead, STG_E_FILENOTFOUND},
      {"Folder", kRead, STG_E_FILENOTFOUND},  // a storage, not a stream
      {"A-name-of-thirty-two-characters!", kRead, STG_E_INVALIDNAME},
      {"", kRead, STG_E_INVALIDNAME},
      {"MN0", STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFLAG},
      {"MN0", STGM_READ | STGM_SHARE_DENY_NONE, STG_E_INVALIDFLAG},
      {"MN0", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STG_E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    IStream* stm = reinterpret_cast<IStream*>(1);
    HRESULT hr = stg->OpenStream(c.name, nullptr, c.mode, 0, &stm);
    EXPECT_EQ(hr, c.expected) << c.name;
    if (SUCCEEDED(hr)) {
      stm->Release();
    } else {
      EXPECT_EQ(stm, nullptr) << c.name;
    }
  }

  // The name the stream has, whatever case it was opened with.
  IStream* first = nullptr;
  ASSERT_EQ(stg->OpenStream("mn0", nullptr, kRead, 0, &first), S_OK);
  STATSTG st;
  ASSERT_EQ(first->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_STREQ(st.pwcsName, "MN0");
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(st.cbSize.QuadPart, 300u);
  CoTaskMemFree(st.pwcsName);
  // Exclusive: a second open of an open stream is refused until the first is released.
  IStream* second = nullptr;
  EXPECT_EQ(stg->OpenStream("MN0", nullptr, kRead, 0, &second), STG_E_ACCESSDENIED);
  EXPECT_EQ(stg->OpenStream("MN0", reinterpret_cast<void*>(8), kRead, 0, &second),
            STG_E_INVALIDPARAMETER);

  // Seeking: from the end, past the end (a read there answers nothing), never before the start.
  LARGE_INTEGER move;
  ULARGE_INTEGER pos;
  move.QuadPart = -10;
  ASSERT_EQ(first->Seek(move, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 290u);
  char buf[64];
  ULONG got = 99;
  ASSERT_EQ(first->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(std::string(buf, 10), Pattern(300, 1).substr(290));
  move.QuadPart = 1000;
  ASSERT_EQ(first->Seek(move, STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 1300u);
  EXPECT_EQ(first->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(got, 0u);
  move.QuadPart = -1;
  EXPECT_EQ(first->Seek(move, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(first->Seek(move, 7, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(first->Stat(&st, 5), STG_E_INVALIDFLAG);

  // The entries as listed.
  IEnumSTATSTG* list = nullptr;
  ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &list), S_OK);
  std::vector<std::pair<std::string, DWORD>> seen;
  STATSTG e;
  ULONG n = 0;
  while (list->Next(1, &e, &n) == S_OK && n == 1) {
    seen.emplace_back(e.pwcsName, e.type);
    CoTaskMemFree(e.pwcsName);
  }
  list->Release();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      std::make_pair(std::string("Folder"), DWORD{STGTY_STORAGE})),
            seen.end());

  // A stream outlives its storage's release but answers that it was reverted.
  EXPECT_EQ(stg->Release(), 0u);
  EXPECT_EQ(first->Read(buf, sizeof buf, &got), STG_E_REVERTED);
  EXPECT_EQ(first->Release(), 0u);
}

// A stream as a file handle: the plain-file calls read the stream's bytes in its own order.
TEST_F(Storage, StreamOpensAsAFileOfItsBytes) {
  CompoundWriter w;
  w.Fragment();
  const std::string mini = Pattern(3000, 1), big = Pattern(70000, 2);
  w.AddStream("Mini", mini);
  w.AddStream("Big", big);
  std::string path = Write("asfile", w.Build());
  for (const auto& [name, data] : {std::pair{"mini", mini}, std::pair{"BIG", big}}) {
    HFILE f = TessOpenStreamAsFile(path.c_str(), name);
    ASSERT_NE(f, HFILE_ERROR) << ErrorText();
    EXPECT_EQ(TessOpenFileCount(), 1);
    EXPECT_EQ(TessFileLength(f), static_cast<int64_t>(data.size()));
    std::string tail(100, '\0');
    EXPECT_EQ(TessReadAt(f, data.size() - 60, tail.data(), tail.size()), 60);
    EXPECT_EQ(tail.substr(0, 60), data.substr(data.size() - 60));
    std::string all(data.size(), '\0');
    EXPECT_EQ(_llseek(f, 0, 0), 0);
    EXPECT_EQ(_hread(f, all.data(), static_cast<LONG>(all.size())), static_cast<LONG>(all.size()));
    EXPECT_TRUE(all == data) << name;
    EXPECT_EQ(_lclose(f), 0);
  }
  EXPECT_EQ(TessOpenStreamAsFile(path.c_str(), "Nothing"), HFILE_ERROR);
  EXPECT_EQ(ErrorText(), "no stream \"Nothing\"");
  EXPECT_EQ(TessOpenStreamAsFile(TempPath("absent").c_str(), "Big"), HFILE_ERROR);
}

// Storages over bytes that are not a file.
class MemoryBytes final : public ILockBytes {
 public:
  explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT ReadAt(ULARGE_INTEGER at, void* pv, ULONG cb, ULONG* got) override {
    size_t n = at.QuadPart >= bytes_.size() ? 0 : std::min<size_t>(cb, bytes_.size() - at.QuadPart);
    if (n) std::memcpy(pv, bytes_.data() + at.QuadPart, n);
    *got = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Stat(STATSTG* st, DWORD) override {
    std::memset(st, 0, sizeof *st);
    st->cbSize.QuadPart = bytes_.size();
    return S_OK;
  }
  ULONG refs() const { return refs_; }

 private:
  std::string bytes_;
  ULONG refs_ = 1;
};

TEST_F(Storage, OpensOverLockBytesAndReleasesThem) {
  CompoundWriter w;
  w.Fragment();
  w.AddStream("WordDocument", Pattern(9000, 1));
  MemoryBytes bytes(w.Build());
  IStorage* stg = nullptr;
  ASSERT_EQ(StgOpenStorageOnILockBytes(&bytes, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                       0, &stg),
            S_OK);
  EXPECT_GT(bytes.refs(), 1u);
  IStream* stm = nullptr;
  ASSERT_EQ(stg->OpenStream("worddocument", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stm),
            S_OK);
  std::vector<char> buf(10000);
  ULONG got = 0;
  ASSERT_EQ(stm->Read(buf.data(), static_cast<ULONG>(buf.size()), &got), S_OK);
  EXPECT_EQ(std::string(buf.data(), got), Pattern(9000, 1));
  stm->Release();
  stg->Release();
  EXPECT_EQ(bytes.refs(), 1u);

  MemoryBytes text(std::string(1024, 'x'));
  EXPECT_EQ(StgOpenStorageOnILockBytes(&text, nullptr, STGM_READ, nullptr, 0, &stg),
            STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(text.refs(), 1u);
}

// The failure switch fails each step of the readers' sequence in turn; every failure is an
// answer, never a crash or a leak, and the call log shows the sequence with its arguments.
TEST_F(Storage, EachStepCanFailAndTheLogShowsTheCalls) {
  CompoundWriter w;
  w.AddStream("Book", Pattern(60000, 1));
  std::string path = Write("switch", w.Build());
  std::string got;
  TessClearStorageCalls();
  TessStorageLogEnable(TRUE);
  ASSERT_EQ(ReadWhole(path, "Book", 53248, &got), S_OK);
  TessStorageLogEnable(FALSE);
  int dropped = -1;
  int calls = TessGetStorageCallCount(&dropped);
  EXPECT_EQ(dropped, 0);
  ASSERT_EQ(calls, 2 * 7);  // two windows: open, stream, stat, seek, read, release, release
  const int expected[] = {TESS_STG_OPEN_STORAGE,   TESS_STG_OPEN_STREAM, TESS_STG_STAT,
                          TESS_STG_SEEK,           TESS_STG_READ,        TESS_STG_RELEASE_STREAM,
                          TESS_STG_RELEASE_STORAGE};
  for (int i = 0; i < calls; ++i) {
    TessStorageCall c;
    ASSERT_TRUE(TessGetStorageCall(i, &c));
    EXPECT_EQ(c.call, expected[i % 7]) << i;
    if (c.call == TESS_STG_OPEN_STORAGE) {
      EXPECT_EQ(c.name, path);
      EXPECT_EQ(c.mode, static_cast<DWORD>(STGM_READ | STGM_SHARE_DENY_WRITE));
    }
    if (c.call == TESS_STG_OPEN_STREAM) {
      EXPECT_STREQ(c.name, "Book");
    }
    if (c.call == TESS_STG_READ) {
      EXPECT_EQ(c.bytes, 53248u);
      EXPECT_EQ(c.offset, i < 7 ? 0 : 53248);
      EXPECT_EQ(c.done, i < 7 ? 53248u : 60000u - 53248u);
    }
    if (c.call == TESS_STG_RELEASE_STORAGE) {
      EXPECT_EQ(c.result, 0);
    }
  }

  // Five failable calls per window: fail each of the first window's in turn.
  for (int nth = 1; nth <= 5; ++nth) {
    TessFailStorage(nth, 1);
    EXPECT_EQ(ReadWhole(path, "Book", 53248, &got), STG_E_READFAULT) << nth;
    TessFailStorage(0, 0);
    int storages = -1, streams = -1;
    TessStorageStats(&storages, &streams, nullptr);
    EXPECT_EQ(storages + streams, 0) << nth;
  }
}

}  // namespace
