// Writes compound files for tests: root-level streams (small ones in the mini-stream, larger
// ones in sector chains), optionally storages, 512- or 4096-byte sectors, the allocation table's
// sector list continued in extension sectors when it outgrows the header, and on request the
// damage a reader must survive (a looping chain, a chain running past the end of the file, a
// directory whose links form a cycle). Link `tess_test_support` and include
// "support/compound_writer.h".
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesstest {

class CompoundWriter {
 public:
  static constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD,
                            kDifSect = 0xFFFFFFFC, kNone = 0xFFFFFFFF;

  // `sectorShift` 9 (512-byte sectors) or 12 (4096).
  explicit CompoundWriter(int sectorShift = 9) : shift_(sectorShift) {}

  void AddStream(const std::string& name, std::string data) {
    entries_.push_back({name, 2, std::move(data)});
  }
  // An empty storage (a directory entry of type 1) under the root.
  void AddStorage(const std::string& name) { entries_.push_back({name, 1, {}}); }

  // The sectors of big streams are handed out in turn, a sector to each stream at a time, and
  // each stream's chain runs backwards through the file: no chain is contiguous.
  void Fragment() { fragment_ = true; }
  // The stream's second sector (mini sector for a small one) links back to its first, so the
  // chain loops before it holds the stream's size (a one-sector stream links to itself, which
  // a reader meets only after the size is read).
  void LoopChain(const std::string& name) { loop_.push_back(name); }
  // The stream's second sector (its first when it has one) lies far past the end of the file.
  void ChainPastEnd(const std::string& name) { pastEnd_.push_back(name); }
  // The last directory entry's right sibling is the first entry under the root again.
  void DirectoryCycle() { dirCycle_ = true; }

  std::string Build() {
    const size_t ss = size_t{1} << shift_;
    const size_t perSector = ss / 4;
    // Mini-stream: streams below the cutoff, in 64-byte mini sectors.
    std::string mini;
    std::vector<uint32_t> miniFat;
    std::vector<Placed> placed(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.type != 2 || e.data.size() >= kCutoff) continue;
      placed[i].mini = true;
      size_t count = (e.data.size() + 63) / 64;
      for (size_t k = 0; k < count; ++k) {
        auto s = static_cast<uint32_t>(miniFat.size());
        placed[i].sectors.push_back(s);
        miniFat.push_back(k + 1 < count ? s + 1 : kEnd);
      }
      mini += e.data;
      mini.resize(miniFat.size() * 64, '\0');
    }
    // Chains of whole sectors: the big streams, the mini-stream, the directory, the mini table.
    std::vector<std::string> chains;  // contents
    std::vector<int> owner;           // entry index, or -1 mini-stream, -2 dir, -3 mini table
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].type == 2 && !placed[i].mini && !entries_[i].data.empty()) {
        chains.push_back(entries_[i].data);
        owner.push_back(static_cast<int>(i));
      }
    if (!mini.empty()) {
      chains.push_back(mini);
      owner.push_back(-1);
    }
    size_t dirEntries = entries_.size() + 1;
    chains.push_back(std::string(((dirEntries * 128 + ss - 1) / ss) * ss, '\0'));
    owner.push_back(-2);
    if (!miniFat.empty()) {
      chains.push_back(std::string(((miniFat.size() * 4 + ss - 1) / ss) * ss, '\0'));
      owner.push_back(-3);
    }
    // Hand out sector numbers.
    std::vector<std::vector<uint32_t>> sectors(chains.size());
    uint32_t next = 0;
    if (fragment_) {
      bool more = true;
      for (size_t k = 0; more; ++k) {
        more = false;
        for (size_t c = 0; c < chains.size(); ++c)
          if (k * ss < chains[c].size()) {
            sectors[c].push_back(next++);
            more = true;
          }
      }
      for (size_t c = 0; c < chains.size(); ++c)
        if (owner[c] >= 0) std::reverse(sectors[c].begin(), sectors[c].end());
    } else {
      for (size_t c = 0; c < chains.size(); ++c)
        for (size_t k = 0; k * ss < chains[c].size(); ++k) sectors[c].push_back(next++);
    }
    uint32_t dataSectors = next;
    // The table covers every sector including its own and the extension list's.
    uint32_t fatCount = 1, difCount = 0;
    for (;;) {
      uint32_t total = dataSectors + fatCount + difCount;
      uint32_t needFat = static_cast<uint32_t>((total + perSector - 1) / perSector);
      uint32_t needDif =
          needFat > 109 ? static_cast<uint32_t>((needFat - 109 + perSector - 2) / (perSector - 1))
                        : 0;
      if (needFat == fatCount && needDif == difCount) break;
      fatCount = needFat;
      difCount = needDif;
    }
    uint32_t total = dataSectors + fatCount + difCount;
    std::vector<uint32_t> fat(fatCount * perSector, kFree);
    for (auto& list : sectors)
      for (size_t k = 0; k < list.size(); ++k)
        fat[list[k]] = k + 1 < list.size() ? list[k + 1] : kEnd;
    std::vector<uint32_t> fatSectors, difSectors;
    for (uint32_t k = 0; k < fatCount; ++k)
      fat[(fatSectors.emplace_back(dataSectors + k))] = kFatSect;
    for (uint32_t k = 0; k < difCount; ++k)
      fat[(difSectors.emplace_back(dataSectors + fatCount + k))] = kDifSect;

    // The directory: root first, then the entries in the directory's sort order (length, then
    // upper case), linked as a chain of right siblings, which is a valid (if unbalanced) tree.
    std::vector<size_t> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const std::string &x = entries_[a].name, &y = entries_[b].name;
      if (x.size() != y.size()) return x.size() < y.size();
      return Upper(x) < Upper(y);
    });
    std::string dir;
    auto chainOf = [&](int who) -> const std::vector<uint32_t>* {
      for (size_t c = 0; c < chains.size(); ++c)
        if (owner[c] == who) return &sectors[c];
      return nullptr;
    };
    const auto* miniChain = chainOf(-1);
    dir += DirEntry("Root Entry", 5, order.empty() ? kNone : 1, kNone,
                    miniChain ? miniChain->front() : kEnd, mini.size());
    for (size_t k = 0; k < order.size(); ++k) {
      size_t i = order[k];
      const Entry& e = entries_[i];
      uint32_t start = kEnd;
      if (placed[i].mini && !placed[i].sectors.empty()) start = placed[i].sectors.front();
      if (const auto* c = chainOf(static_cast<int>(i))) start = c->front();
      uint32_t right = k + 1 < order.size() ? static_cast<uint32_t>(k + 2) : kNone;
      if (dirCycle_ && k + 1 == order.size()) right = 1;
      dir += DirEntry(e.name, e.type, kNone, right, e.type == 2 ? start : 0,
                      e.type == 2 ? e.data.size() : 0);
    }
    for (size_t n = dirEntries; n * 128 < chains[IndexOf(owner, -2)].size(); ++n)
      dir += DirEntry("", 0, kNone, kNone, 0, 0);
    chains[IndexOf(owner, -2)] = dir;

    // Damage.
    for (const auto& name : loop_) {
      size_t i = Find(name);
      if (placed[i].mini) {
        const auto& m = placed[i].sectors;
        miniFat[m[m.size() > 1 ? 1 : 0]] = m.front();
      } else if (const auto* c = chainOf(static_cast<int>(i))) {
        fat[(*c)[c->size() > 1 ? 1 : 0]] = c->front();
      }
    }
    const uint32_t far = total + 100000;
    for (const auto& name : pastEnd_) {
      size_t i = Find(name);
      if (placed[i].mini) {
        miniFat[placed[i].sectors.front()] = static_cast<uint32_t>(miniFat.size()) + 1000;
      } else if (const auto* c = chainOf(static_cast<int>(i))) {
        if (c->size() > 1)
          fat[c->front()] = far;
        else
          Patch32(&chains[IndexOf(owner, -2)], DirOffsetOf(order, i) + 116, far);
      }
    }
    if (!miniFat.empty()) {
      std::string& m = chains[IndexOf(owner, -3)];
      for (size_t k = 0; k < miniFat.size(); ++k) Patch32(&m, 4 * k, miniFat[k]);
      for (size_t k = miniFat.size(); k * 4 < m.size(); ++k) Patch32(&m, 4 * k, kFree);
    }

    // The file: header, then every sector in order.
    std::string out(ss * (total + 1), '\0');
    std::string h(512, '\0');
    static const unsigned char kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(&h[0], kSig, 8);
    Patch16(&h, 0x18, 0x3E);
    Patch16(&h, 0x1A, shift_ == 12 ? 4 : 3);
    Patch16(&h, 0x1C, 0xFFFE);
    Patch16(&h, 0x1E, static_cast<uint16_t>(shift_));
    Patch16(&h, 0x20, 6);
    Patch32(&h, 0x28, shift_ == 12 ? static_cast<uint32_t>(sectors[IndexOf(owner, -2)].size()) : 0);
    Patch32(&h, 0x2C, fatCount);
    Patch32(&h, 0x30, sectors[IndexOf(owner, -2)].front());
    Patch32(&h, 0x38, kCutoff);
    const auto* miniFatChain = chainOf(-3);
    Patch32(&h, 0x3C, miniFatChain ? miniFatChain->front() : kEnd);
    Patch32(&h, 0x40, miniFatChain ? static_cast<uint32_t>(miniFatChain->size()) : 0);
    Patch32(&h, 0x44, difCount ? difSectors.front() : kEnd);
    Patch32(&h, 0x48, difCount);
    for (uint32_t k = 0; k < 109; ++k)
      Patch32(&h, 0x4C + 4 * k, k < fatCount ? fatSectors[k] : kFree);
    std::memcpy(&out[0], h.data(), h.size());
    auto sectorAt = [&](uint32_t s) { return ss * (size_t{s} + 1); };
    for (size_t c = 0; c < chains.size(); ++c)
      for (size_t k = 0; k < sectors[c].size(); ++k) {
        size_t n = std::min(ss, chains[c].size() - k * ss);
        std::memcpy(&out[sectorAt(sectors[c][k])], chains[c].data() + k * ss, n);
      }
    for (uint32_t k = 0; k < fatCount; ++k)
      for (size_t e = 0; e < perSector; ++e)
        Patch32(&out, sectorAt(fatSectors[k]) + 4 * e, fat[k * perSector + e]);
    size_t listed = 109;
    for (uint32_t k = 0; k < difCount; ++k) {
      size_t at = sectorAt(difSectors[k]);
      for (size_t e = 0; e + 1 < perSector; ++e, ++listed)
        Patch32(&out, at + 4 * e, listed < fatCount ? fatSectors[listed] : kFree);
      Patch32(&out, at + ss - 4, k + 1 < difCount ? difSectors[k + 1] : kEnd);
    }
    return out;
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
  }

 private:
  static constexpr uint32_t kCutoff = 4096;
  struct Entry {
    std::string name;
    int type;
    std::string data;
  };
  struct Placed {
    bool mini = false;
    std::vector<uint32_t> sectors;  // mini sectors of a small stream
  };

  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  static size_t IndexOf(const std::vector<int>& owner, int who) {
    return static_cast<size_t>(std::find(owner.begin(), owner.end(), who) - owner.begin());
  }
  size_t Find(const std::string& name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].name == name) return i;
    throw std::invalid_argument("no entry " + name);
  }
  static size_t DirOffsetOf(const std::vector<size_t>& order, size_t i) {
    return 128 *
           (static_cast<size_t>(std::find(order.begin(), order.end(), i) - order.begin()) + 1);
  }
  static void Patch16(std::string* s, size_t at, uint16_t v) {
    (*s)[at] = static_cast<char>(v & 0xFF);
    (*s)[at + 1] = static_cast<char>(v >> 8);
  }
  static void Patch32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static std::string DirEntry(const std::string& name, int type, uint32_t child, uint32_t right,
                              uint32_t start, uint64_t size) {
    std::string e(128, '\0');
    size_t n = std::min<size_t>(name.size(), 31);
    for (size_t i = 0; i < n; ++i) e[2 * i] = name[i];
    Patch16(&e, 64, static_cast<uint16_t>(type ? 2 * (n + 1) : 0));
    e[66] = static_cast<char>(type);
    e[67] = 1;  // black
    Patch32(&e, 68, kNone);
    Patch32(&e, 72, type ? right : kNone);
    Patch32(&e, 76, type ? child : kNone);
    Patch32(&e, 116, start);
    Patch32(&e, 120, static_cast<uint32_t>(size));
    Patch32(&e, 124, static_cast<uint32_t>(size >> 32));
    return e;
  }

  int shift_;
  std::vector<Entry> entries_;
  bool fragment_ = false;
  bool dirCycle_ = false;
  std::vector<std::string> loop_, pastEnd_;
};

}  // namespace tesstest
