// Structured storage: reading the streams of compound files (a storage of named streams, kept
// in sector chains with an allocation table, a directory and a mini-stream for small streams).
// Read-only: a storage opens for reading, its root-level streams open for reading, exclusively.
//
// Every call answers an HRESULT: S_OK, or an STG_E_ code that says what failed. After a failed
// call, TessGetStorageError says why in words (per thread). Streams and storages are counted
// objects: each AddRef is matched by a Release, and the object goes with its last Release. A
// stream may outlive the Release of its storage; its calls then answer STG_E_REVERTED.
#pragma once

#include <cstring>

#include "types.h"

typedef LONG HRESULT;
typedef uint32_t ULONG;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)  // a seek before the start
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)     // no such file, or no such stream
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003L)     // a path that cannot name a file
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)     // writing asked for; stream already open
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)     // a NULL out-pointer or name
#define STG_E_READFAULT ((HRESULT)0x8003001EL)          // the bytes could not be read
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)  // the file is not a compound file
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)   // reserved arguments not NULL/0
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)        // a path or stream name too long
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFL)        // a mode or flag value not accepted
#define STG_E_REVERTED ((HRESULT)0x80030102L)           // the stream's storage was released
#define STG_E_DOCFILECORRUPT ((HRESULT)0x80030109L)     // damaged tables, chains or directory

// Modes: one access value, one sharing value, and STGM_TRANSACTED (accepted; nothing is written).
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_CREATE 0x00001000L

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

#define STATFLAG_DEFAULT 0  // pwcsName is filled, to be freed with CoTaskMemFree
#define STATFLAG_NONAME 1   // pwcsName is NULL

#define STGTY_STORAGE 1
#define STGTY_STREAM 2
#define STGTY_ROOT 5

typedef union {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  int64_t QuadPart;
} LARGE_INTEGER;
typedef union {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  uint64_t QuadPart;
} ULARGE_INTEGER;

typedef struct {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;
typedef struct {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} CLSID;

typedef struct {
  LPSTR pwcsName;  // UTF-8; STATFLAG_DEFAULT only
  DWORD type;      // STGTY_x
  ULARGE_INTEGER cbSize;
  FILETIME mtime, ctime, atime;  // zero: not kept
  DWORD grfMode;                 // the mode the object was opened with
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

typedef LPSTR* SNB;

struct IStream {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Reads up to `cb` bytes from the current position. Reaching the end of the stream is not an
  // error: S_OK with fewer bytes (0 at or past the end) in *pcbRead. pcbRead may be NULL.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  // Moves the position (STREAM_SEEK_x); past the end is allowed, before the start is not.
  virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

 protected:
  ~IStream() = default;
};

// Whether the `n` bytes at `head` begin with the eight bytes every compound file starts with.
inline bool TessIsCompoundFile(const void* head, size_t n) {
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return head != nullptr && n >= sizeof kSignature &&
         std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

// Answers the entries of a storage one at a time (S_FALSE when fewer than asked were left).
struct IEnumSTATSTG {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

struct IStorage {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Opens the stream `pwcsName` (compared ignoring case) directly under this storage. The mode
  // must be STGM_READ | STGM_SHARE_EXCLUSIVE; a stream already open answers STG_E_ACCESSDENIED.
  virtual HRESULT OpenStream(LPCSTR pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                             IStream** ppstm) = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

 protected:
  ~IStorage() = default;
};

// The bytes a storage is read from, when they are not a file (memory, another container).
struct ILockBytes {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Copies up to `cb` bytes at `ulOffset`; fewer at the end.
  virtual HRESULT ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) = 0;
  // Only cbSize is read.
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

 protected:
  ~ILockBytes() = default;
};

// Opens the compound file at `pwcsName` (a regular file; a path longer than TESS_MAX_PATH
// answers STG_E_INVALIDNAME). pstgPriority and snbExclude must be NULL and reserved 0. The mode
// is STGM_READ with any sharing value; a mode asking to write answers STG_E_ACCESSDENIED. A file
// that is not a compound file answers STG_E_FILEALREADYEXISTS, a damaged one
// STG_E_DOCFILECORRUPT. The file stays open until the storage is released.
TESS_API HRESULT StgOpenStorage(LPCSTR pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                SNB snbExclude, DWORD reserved, IStorage** ppstgOpen);
// The same over bytes that are not a file; the storage holds a reference to `plkbyt`.
TESS_API HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority,
                                            DWORD grfMode, SNB snbExclude, DWORD reserved,
                                            IStorage** ppstgOpen);

// A root stream of the compound file at `path` (its name compared ignoring case) as a read-only
// file handle: _lread, _hread, _llseek, TessReadAt, TessFileLength and _lclose work on it as on
// the file of the stream's bytes, so that a reader of plain files reads the stream unchanged.
// The bytes are copied out when the handle is opened (streams of at most
// TESS_STREAM_FILE_MAX bytes); the storage is not kept open. Counted by TessOpenFileCount.
// Answers HFILE_ERROR when the storage or the stream cannot be opened or read (the reason in
// TessGetStorageError).
#define TESS_STREAM_FILE_MAX (512u << 20)
TESS_API HFILE TessOpenStreamAsFile(LPCSTR path, LPCSTR stream);

TESS_API LPVOID CoTaskMemAlloc(size_t cb);
TESS_API void CoTaskMemFree(LPVOID pv);

namespace tess {

// Holds one reference to a storage, stream or list and releases it when it goes.
template <typename T>
class StorageRef {
 public:
  StorageRef() = default;
  ~StorageRef() { reset(); }
  StorageRef(const StorageRef&) = delete;
  StorageRef& operator=(const StorageRef&) = delete;
  // Where an open call stores the new object (whatever was held is released first).
  T** out() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace tess
