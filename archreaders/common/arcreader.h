// What the two archive readers share (archive bytes are read through tess::ByteCursor, files
// at offsets with TessReadAt): the file-open routine with its message and refusal reason, the work
// buffer and the listing in the viewer's record, and the rules that turn a stored member name into
// the Name and Path fields.
#pragma once

#include <archview/arcdata.h>
#include <tess/bytes.h>
#include <tess/hooks.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace arc {

// Opens ViewFile read-only with sharing allowed. When it cannot be opened, shows
// "Unable to open <path>." (caption "Error") owned by hWndView, sets the refusal reason and
// answers HFILE_ERROR.
HFILE OpenArchive(ArcDataStruct* r);

// The reader's temporary buffer in the record's hWork/Work pair. AllocWork answers false (with
// the refusal reason) when the memory is not there; FreeWork releases it (also when none is held).
bool AllocWork(ArcDataStruct* r, size_t bytes);
void FreeWork(ArcDataStruct* r);

// The listing: (count + 1) zeroed records into Entries/hEntries; NumEntries stays for the
// caller to set; false (with the refusal reason) when the memory is not there. FreeListing releases
// it and sets NumEntries 0.
bool AllocListing(ArcDataStruct* r, DWORD count);
void FreeListing(ArcDataStruct* r);

// Member names are shown in tab-separated lines and copied as CR LF separated text: control
// bytes (TAB, CR, LF, NUL and the rest below 32, and 127) show as '?'.
char DisplayByte(char c);

// How a stored member name is encoded.
enum class NameCharset {
  kAsStored,  // bytes shown as they are (LZH: the archiver's own code page)
  kOem437,    // code page 437 (a ZIP name without the UTF-8 flag), shown through OemToAnsi
  kUtf8,      // UTF-8 (a ZIP name with the flag or the Unicode path field): each character that
              // has an ANSI byte becomes it, the others '?'
};
// `text` in the viewer's ANSI characters, control bytes made displayable.
std::string NameToAnsi(std::string_view text, NameCharset charset);

// Fills NameAt and PathAt: the member's file name part and its directory part (without the
// separator between them), converted to ANSI and appended whole to the listing's name pool. With
// no directory, the directory becomes `noDirectory` (" " for ZIP, "" for LZH). Throws
// std::bad_alloc when the pool cannot grow (GuardedRead answers "not enough memory").
void SetEntryName(ArcDataStruct* r, ArcEntry* e, std::string_view directory, std::string_view name,
                  const char* noDirectory, NameCharset charset = NameCharset::kAsStored);
// Copies a method text (cut at kEntryMethodChars characters).
void SetEntryMethod(ArcEntry* e, std::string_view method);

// What an exported entry point runs: `read`, with any exception (an allocation failure
// included) turned into the answer for "not enough memory" or "not a readable archive" (with
// its refusal reason), the listing and the work buffer released.
int16_t GuardedRead(ArcDataStruct* r, int16_t (*read)(ArcDataStruct*)) noexcept;

}  // namespace arc
