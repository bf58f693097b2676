// File type detection: the file's own bytes first (signatures and header checks), the name's
// extension only to settle what the bytes leave open. Answers the file type code the viewers
// take with 1028, and why.
#pragma once

#include <tess/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostcore {

// Random access to the bytes being identified. ReadAt answers how many bytes it copied (fewer
// at the end of the data, 0 past it).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  virtual size_t ReadAt(uint64_t offset, void* out, size_t count) const = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* out, size_t count) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// A regular file opened read-only through the platform for the source's lifetime.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // error() of a path that names anything but a regular file (directory, device, FIFO, ...).
  static constexpr int kNotRegular = -1;
  bool ok() const { return file_ != HFILE_ERROR; }
  int error() const { return error_; }  // errno of a failed open, or kNotRegular
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* out, size_t count) const override;

 private:
  HFILE file_ = HFILE_ERROR;
  int error_ = 0;
  uint64_t size_ = 0;
};

constexpr int kTypeUnknown = -1;

struct Detection {
  int type = kTypeUnknown;       // file type code 0..27, or kTypeUnknown
  std::string format;            // short name: "wp5", "excel5", "zip", "bmp", ... ("unknown")
  std::string description;       // "WordPerfect 5 document"
  std::string reason;            // what in the file decided it
  std::string pictureExtension;  // type 2: "BMP", "PCX", "TIF" or "GIF"
  bool byExtension = false;      // the extension settled it
  bool readable = true;          // false: the file could not be read at all
};

// Identifies the bytes of `source`; `name` (a path or file name) supplies the extension.
Detection Detect(const ByteSource& source, const std::string& name);
// Identifies a file on disk.
Detection DetectFile(const std::string& path);

// The format a type code stands for when the type is given rather than detected (--type N).
Detection DescribeType(int type);

// Every format detection knows, in type-code order (the picture type has a row per picture
// format): its short name, words, the extensions files of it usually have, and its MIME type.
struct FormatInfo {
  int type;
  const char* format;
  const char* description;
  const char* extensions;  // lower case, separated by blanks; "" when files have no usual one
  const char* mimeType;
};
const std::vector<FormatInfo>& Formats();
// The MIME type of what was detected ("application/octet-stream" when unknown).
std::string MimeType(const Detection& d);

// The reader library the parent viewer loads for a type ("ZKWP.DLL"), or nullptr when the
// viewer reads the format itself (hex, graphics, metafile, sound) or none exists.
const char* ReaderLibraryFor(int type);
// The name of a type code in words ("Lotus 1-2-3 WKS or WK1 worksheet").
const char* TypeName(int type);

}  // namespace hostcore
