// Loadable modules.
//
// "ZKWP.DLL" names the shared object ZKWP.so: a trailing ".DLL" (any case) becomes ".so", and a
// name without a directory is looked for in TESS_LIBDIR (when set) and then in the directory of
// this platform library, where every deliverable is built. A module is loaded once per process:
// later loads count up, LIBMAIN runs at the first (an answer of 0 fails the load) and WEP at the
// last free. Failures answer a value below 32, as the original did (2: file not found, 20: the
// library refused to initialise).
//
// Entry points are found ignoring case. The loader reads the names of the module's exported
// functions from its dynamic symbol table once, at load, and maps each upper-cased name to the
// real one. A module may also export a table `TessOrdinals` ({ordinal, name}, ending with
// ordinal 0) for look-ups by ordinal.
#include "kernel/modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tess/hooks.h>
#include <tess/kernel.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

struct HINSTANCE__ {
  void* dl = nullptr;
  std::string path;  // canonical path of the shared object
  int refs = 0;
  std::map<std::string, std::string> exports;  // upper-cased name -> name
  const TessStringEntry* strings = nullptr;
  const TessOrdinalEntry* ordinals = nullptr;
};

namespace {

constexpr uintptr_t kErrFileNotFound = 2;
constexpr uintptr_t kErrInitFailed = 20;

std::vector<HINSTANCE>& Modules() {
  static auto* m = new std::vector<HINSTANCE>;
  return *m;
}

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && Upper(s.substr(s.size() - n)) == Upper(tail);
}

std::string PlatformDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadLibrary), &info) != 0 && info.dli_fname != nullptr) {
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) return p.substr(0, slash);
  }
  return ".";
}

// Reads the names of the defined, global or weak, default-visibility functions and objects of
// an ELF shared object's dynamic symbol table. Every offset is checked against the file.
void ReadExports(const std::string& path, std::map<std::string, std::string>* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    ::close(fd);
    return;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  const auto* base = static_cast<const unsigned char*>(map);
  auto inside = [size](uint64_t off, uint64_t len) { return off <= size && len <= size - off; };
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
      eh->e_shentsize == sizeof(Elf64_Shdr) &&
      inside(eh->e_shoff, uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr))) {
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
      if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
      const Elf64_Shdr& strs = sh[sh[i].sh_link];
      if (!inside(sh[i].sh_offset, sh[i].sh_size) || !inside(strs.sh_offset, strs.sh_size))
        continue;
      const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
      size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
      const char* names = reinterpret_cast<const char*>(base + strs.sh_offset);
      for (size_t k = 0; k < count; ++k) {
        const Elf64_Sym& s = syms[k];
        int bind = ELF64_ST_BIND(s.st_info);
        if (s.st_shndx == SHN_UNDEF || s.st_name >= strs.sh_size) continue;
        if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
        if (ELF64_ST_VISIBILITY(s.st_other) != STV_DEFAULT) continue;
        const char* name = names + s.st_name;
        size_t len = strnlen(name, strs.sh_size - s.st_name);
        std::string n(name, len);
        (*out).emplace(Upper(n), n);
      }
    }
  }
  ::munmap(map, size);
}

HINSTANCE FindLoaded(const std::string& canonical) {
  for (HINSTANCE m : Modules())
    if (m->path == canonical) return m;
  return nullptr;
}

bool IsModule(HINSTANCE h) {
  for (HINSTANCE m : Modules())
    if (m == h) return true;
  return false;
}

}  // namespace

// Resolves a module name to the path of its shared object (not yet canonical).
std::string tess::ResolveModulePath(const char* name) {
  std::string n = name;
  if (EndsWithNoCase(n, ".DLL"))
    n = n.substr(0, n.size() - 4) + ".so";
  else if (!EndsWithNoCase(n, ".so"))
    n += ".so";
  if (n.find('/') != std::string::npos) return n;
  if (const char* dir = std::getenv("TESS_LIBDIR"); dir != nullptr && *dir != '\0') {
    std::string p = std::string(dir) + "/" + n;
    if (::access(p.c_str(), R_OK) == 0) return p;
  }
  return PlatformDirectory() + "/" + n;
}

HINSTANCE LoadLibrary(LPCSTR name) {
  if (name == nullptr || *name == '\0') return reinterpret_cast<HINSTANCE>(kErrFileNotFound);
  std::string path = tess::ResolveModulePath(name);
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr)
    return reinterpret_cast<HINSTANCE>(kErrFileNotFound);
  std::string canonical = real;
  if (HINSTANCE loaded = FindLoaded(canonical)) {
    loaded->refs++;
    return loaded;
  }
  void* dl = ::dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return reinterpret_cast<HINSTANCE>(kErrFileNotFound);
  auto* m = new HINSTANCE__;
  m->dl = dl;
  m->path = canonical;
  m->refs = 1;
  ReadExports(canonical, &m->exports);
  // Tables are looked up in this module only (dlsym on the handle would also search the
  // libraries it depends on).
  if (m->exports.count("TESSSTRINGS"))
    m->strings = static_cast<const TessStringEntry*>(::dlsym(dl, TESS_STRING_TABLE_SYMBOL));
  if (m->exports.count("TESSORDINALS"))
    m->ordinals = static_cast<const TessOrdinalEntry*>(::dlsym(dl, "TessOrdinals"));
  Modules().push_back(m);
  if (m->exports.count("LIBMAIN")) {
    using LibMain = int (*)(HINSTANCE, WORD, WORD, LPSTR);
    auto entry = reinterpret_cast<LibMain>(::dlsym(dl, "LIBMAIN"));
    char cmdline[1] = {0};
    if (entry != nullptr && entry(m, 0, 0, cmdline) == 0) {
      tess::UnregisterModuleClasses(m);
      std::erase(Modules(), m);
      ::dlclose(dl);
      delete m;
      return reinterpret_cast<HINSTANCE>(kErrInitFailed);
    }
  }
  return m;
}

BOOL FreeLibrary(HINSTANCE h) {
  if (!IsModule(h)) return FALSE;
  if (--h->refs > 0) return TRUE;
  if (h->exports.count("WEP")) {
    using Wep = int (*)(int);
    if (auto wep = reinterpret_cast<Wep>(::dlsym(h->dl, "WEP"))) wep(0);
  }
  tess::UnregisterModuleClasses(h);
  std::erase(Modules(), h);
  ::dlclose(h->dl);
  delete h;
  return TRUE;
}

FARPROC GetProcAddress(HINSTANCE h, LPCSTR name) {
  if (!IsModule(h) || name == nullptr) return nullptr;
  std::string real;
  if (IS_INTRESOURCE(name)) {
    auto ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    for (const TessOrdinalEntry* e = h->ordinals; e != nullptr && e->ordinal != 0; ++e)
      if (e->ordinal == ordinal) real = e->name;
    if (real.empty()) return nullptr;
  } else {
    auto it = h->exports.find(Upper(name));
    if (it == h->exports.end()) return nullptr;
    real = it->second;
  }
  return reinterpret_cast<FARPROC>(::dlsym(h->dl, real.c_str()));
}

namespace {
int CopyOut(const std::string& s, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
}  // namespace

int GetModuleFileName(HINSTANCE h, LPSTR buffer, int size) {
  if (h == nullptr) {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n < 0) return 0;
    return CopyOut(std::string(exe, static_cast<size_t>(n)), buffer, size);
  }
  if (!IsModule(h)) return 0;
  return CopyOut(h->path, buffer, size);
}

HINSTANCE GetModuleHandle(LPCSTR name) {
  if (name == nullptr) return nullptr;
  std::string want = Upper(tess::ResolveModulePath(name));
  size_t slash = want.rfind('/');
  std::string base = slash == std::string::npos ? want : want.substr(slash + 1);
  for (HINSTANCE m : Modules()) {
    std::string p = Upper(m->path);
    size_t s = p.rfind('/');
    if ((s == std::string::npos ? p : p.substr(s + 1)) == base) return m;
  }
  return nullptr;
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
  return proc;
}
void FreeProcInstance(FARPROC) {}

const TessStringEntry* tess::ModuleStrings(HINSTANCE h) {
  return IsModule(h) ? h->strings : nullptr;
}

void* tess::LoadPlatformModule(const char* file, const char* symbol, std::string* error) {
  const std::string path = PlatformDirectory() + "/" + file;
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* found = lib != nullptr ? ::dlsym(lib, symbol) : nullptr;
  if (found == nullptr) {
    const char* why = ::dlerror();
    *error = why != nullptr ? why : path + " holds no " + symbol;
  }
  return found;
}

void* TessLoadPlatformModule(LPCSTR file, LPCSTR symbol, LPSTR why, int whySize) {
  if (why != nullptr && whySize > 0) why[0] = '\0';
  if (file == nullptr || symbol == nullptr || std::strchr(file, '/') != nullptr) return nullptr;
  try {
    std::string error;
    void* found = tess::LoadPlatformModule(file, symbol, &error);
    if (found == nullptr && why != nullptr && whySize > 0)
      std::snprintf(why, static_cast<size_t>(whySize), "%s", error.c_str());
    return found;
  } catch (...) {
    return nullptr;
  }
}
