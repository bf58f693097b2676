// Failures injected into the open of one sample file of every format the viewers show (the
// host's detection, the viewer's open and its first paint): the Nth global/local allocation,
// file open, read, seek or storage call fails, for N from 1 up to the number of such calls the
// open makes. Every run ends with the viewer's
// failure answer and a reason (a message box or a refusal), or with the file shown anyway; none
// crashes, and once the window is gone no block, file, storage or stream of the run is left.
//
// ctest tries every N up to 48 and 48 more spread over the rest of each count; with
// TESS_FAULT_EVERY=1 every N is tried (a long run by hand).
#include <gtest/gtest.h>
#include <hostcore/host.h>
#include <support/testenv.h>
#include <support/works_db_writer.h>
#include <tess/hooks.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sounds play through SDL's disk driver into nothing: no device is needed, nothing waits.
const bool kQuietSound = [] {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  return true;
}();

struct Counts {
  uint64_t calls[5] = {};
};

enum Kind { kAllocation, kOpen, kRead, kSeek, kStorage, kKinds };
const char* const kKindNames[kKinds] = {"allocation", "file open", "file read", "file seek",
                                        "storage call"};

Counts CallsNow() {
  Counts c;
  TessMemoryStats(nullptr, nullptr, &c.calls[kAllocation]);
  c.calls[kOpen] = TessFileCallCount(TESS_FILE_OPEN);
  c.calls[kRead] = TessFileCallCount(TESS_FILE_READ);
  c.calls[kSeek] = TessFileCallCount(TESS_FILE_SEEK);
  TessStorageStats(nullptr, nullptr, &c.calls[kStorage]);
  return c;
}

void Arm(Kind kind, int nth) {
  switch (kind) {
    case kAllocation: TessFailAllocation(nth, 1); break;
    case kOpen: TessFailFileCalls(TESS_FILE_OPEN, nth, 1); break;
    case kRead: TessFailFileCalls(TESS_FILE_READ, nth, 1); break;
    case kSeek: TessFailFileCalls(TESS_FILE_SEEK, nth, 1); break;
    case kStorage: TessFailStorage(nth, 1); break;
    case kKinds: break;
  }
}

void DisarmAll() {
  TessFailAllocation(0, 0);
  for (int k : {TESS_FILE_OPEN, TESS_FILE_READ, TESS_FILE_SEEK}) TessFailFileCalls(k, 0, 0);
  TessFailStorage(0, 0);
}

// What the platform holds alive: blocks, files, storages and streams.
struct Live {
  DWORD blocks = 0;
  int files = 0, storages = 0, streams = 0;
  bool operator==(const Live&) const = default;
};

Live LiveNow() {
  Live l;
  TessMemoryStats(&l.blocks, nullptr, nullptr);
  l.files = TessOpenFileCount();
  TessStorageStats(&l.storages, &l.streams, nullptr);
  return l;
}

std::string Describe(const Live& l) {
  return std::to_string(l.blocks) + " blocks, " + std::to_string(l.files) + " files, " +
         std::to_string(l.storages) + " storages, " + std::to_string(l.streams) + " streams";
}

struct Outcome {
  bool shown = false;
  bool said = false;  // a box or a refusal reason
};

// One open of `path` as a host makes it, detection first, then the viewer's open and first
// paint in a fresh window of `host` (whose class is `viewer`'s), with `kind`'s Nth call failing
// (nth 0: none). `used` gets the calls the open made.
Outcome OpenOnce(hostcore::Host& host, const hostcore::ViewerChoice& viewer,
                 const std::string& path, Kind kind, int nth, Counts* used) {
  Outcome o;
  host.ClearBoxes();
  HWND v = host.Create(viewer.className.c_str(), 640, 480);
  if (!v) {
    ADD_FAILURE() << viewer.className << " window not created";
    return o;
  }
  Counts before = CallsNow();
  if (nth > 0) Arm(kind, nth);
  hostcore::ViewerChoice c = hostcore::Choose(path, -1);
  if (c.available && c.className == viewer.className) {
    hostcore::PicturePath picture(path, c.detection.pictureExtension);
    LRESULT answer = host.Open(v, c.detection.type, picture.Path());
    host.Pump();
    o.shown = hostcore::OpenShown(c.className, answer);
    o.said = !host.Boxes().empty() || TessGetRefusal(nullptr, 0) != TESS_REFUSE_NONE;
  } else {
    // The host's own answer: detection could not read the file, or took it for another type.
    o.said = !c.why.empty() || c.available;
  }
  DisarmAll();
  Counts after = CallsNow();
  host.Destroy(v);
  host.Pump();
  TessCloseSound();  // a sound plays on after its window: stopped, it holds nothing
  if (used)
    for (int k = 0; k < kKinds; ++k) used->calls[k] = after.calls[k] - before.calls[k];
  return o;
}

// The N tried for a count of calls.
std::vector<int> Ns(uint64_t calls) {
  std::vector<int> ns;
  const char* every = std::getenv("TESS_FAULT_EVERY");
  uint64_t dense = every && *every == '1' ? calls : std::min<uint64_t>(calls, 48);
  for (uint64_t n = 1; n <= dense; ++n) ns.push_back(static_cast<int>(n));
  if (dense < calls) {
    uint64_t rest = calls - dense;
    for (uint64_t i = 1; i <= 48; ++i) {
      int n = static_cast<int>(dense + (rest * i + 47) / 48);
      if (ns.back() != n) ns.push_back(n);
    }
  }
  return ns;
}

// Where MadeSample writes, less the extension.
std::string MadeSamplePrefix() {
  return testing::TempDir() + "fault-sample-" + std::to_string(getpid());
}

// A small file of a format whose corpus folder holds no sample of its own (only doubtful ones),
// written by the family's fixture writer; "" for a format without one.
std::string MadeSample(const std::string& format) {
  if (format != "works_db") return "";
  tesstest::WorksDbWriter db;
  db.Header(2, 2).FieldName("Name").FieldName("Count");
  db.Text(0, 0, "alpha").Integer(1, 0, 1).Text(0, 1, "beta").Integer(1, 1, 2).End();
  std::string path = MadeSamplePrefix() + ".wdb";
  db.Save(path);
  return path;
}

// The smallest file directly in the format's folder that its viewer shows, else a sample made
// here ("" when none is shown).
std::string Sample(const std::string& format) {
  std::error_code ec;
  std::vector<std::pair<uintmax_t, std::string>> files;
  for (const auto& f : fs::directory_iterator(fs::path(testenv::Corpus()) / format, ec))
    if (f.is_regular_file()) files.push_back({f.file_size(), f.path().string()});
  EXPECT_FALSE(ec) << format << ": " << ec.message();
  std::sort(files.begin(), files.end());
  for (const auto& [size, path] : files) {
    hostcore::ViewerChoice c = hostcore::Choose(path, -1);
    if (!c.available) continue;
    hostcore::Host host;
    if (host.Load(c.viewerLibrary) && OpenOnce(host, c, path, kKinds, 0, nullptr).shown)
      return path;
  }
  return files.empty() ? MadeSample(format) : "";
}

class FaultInjection : public testing::TestWithParam<std::string> {};

// The corpus folders of the formats this build shows: a format without a viewer has nothing to
// inject failures into, and is not a case at all (rather than a skipped one).
std::vector<std::string> ShownFormats() {
  std::vector<std::string> out;
  const std::string corpus = testenv::CorpusDir();
  for (const hostcore::FormatInfo& f : hostcore::Formats()) {
    if (!hostcore::CanShow(f.type)) continue;
    // Formats with no sample folder of their own (hex, the OEM text type) have no case; without
    // the corpus every shown format is a case, and each fails with the corpus message.
    std::error_code ec;
    if (!corpus.empty() && !fs::is_directory(fs::path(corpus) / f.format, ec)) continue;
    if (std::find(out.begin(), out.end(), f.format) == out.end()) out.push_back(f.format);
  }
  return out;
}

TEST_P(FaultInjection, EveryFailureOfEveryKindEndsCleanly) {
  std::string path = Sample(GetParam());
  ASSERT_FALSE(path.empty()) << "no " << GetParam() << " sample is shown by its built viewer";
  // A sample made here goes when the test ends, however it ends.
  struct Made {
    std::string path;
    ~Made() {
      std::error_code ec;
      if (!path.empty()) fs::remove(path, ec);
    }
  } made{path.rfind(MadeSamplePrefix(), 0) == 0 ? path : std::string()};
  hostcore::ViewerChoice c = hostcore::Choose(path, -1);
  hostcore::Host host;
  ASSERT_TRUE(host.Load(c.viewerLibrary));
  // A first open may fill caches kept for the process: the live counts after it are the ones
  // every later run comes back to.
  Counts used;
  ASSERT_TRUE(OpenOnce(host, c, path, kKinds, 0, &used).shown);
  Live baseline = LiveNow();
  uint64_t runs = 0;
  for (int k = 0; k < kKinds; ++k) {
    Kind kind = static_cast<Kind>(k);
    int refused = 0;  // runs that refused or said why
    for (int n : Ns(used.calls[k])) {
      Outcome o = OpenOnce(host, c, path, kind, n, nullptr);
      ++runs;
      refused += !o.shown || o.said;
      EXPECT_TRUE(o.shown || o.said) << kKindNames[k] << " " << n << ": refused without a reason";
      Live now = LiveNow();
      if (!(now == baseline)) {
        ADD_FAILURE() << kKindNames[k] << " " << n << " of " << used.calls[k] << " left "
                      << Describe(now) << " (before: " << Describe(baseline) << ")";
        baseline = now;  // one report per leak
      }
    }
    // The switch works: some failure of each kind the open meets is one it cannot get past
    // without a word.
    if (used.calls[k]) {
      EXPECT_GT(refused, 0) << kKindNames[k] << ": every failure was absorbed";
    }
  }
  std::printf(
      "%s (%s): %llu allocations, %llu opens, %llu reads, %llu seeks, %llu storage calls;"
      " %llu runs with one failure each\n",
      GetParam().c_str(), fs::path(path).filename().c_str(),
      static_cast<unsigned long long>(used.calls[kAllocation]),
      static_cast<unsigned long long>(used.calls[kOpen]),
      static_cast<unsigned long long>(used.calls[kRead]),
      static_cast<unsigned long long>(used.calls[kSeek]),
      static_cast<unsigned long long>(used.calls[kStorage]), static_cast<unsigned long long>(runs));
}

INSTANTIATE_TEST_SUITE_P(Formats, FaultInjection, testing::ValuesIn(ShownFormats()),
                         [](const auto& info) { return info.param; });

}  // namespace
