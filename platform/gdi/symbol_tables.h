// The picture faces' characters: Wingdings, Wingdings 2, Wingdings 3 and Webdings, by byte.
#pragma once

#include <tess/win.h>

#include <cstdint>

namespace tess::gdi {

// One byte of a picture face. `unicode` is the character Unicode has for the byte's picture, 0
// where it has none; `picture` is the code of the same picture among the stand-in face's own
// private characters (kPictureFamily), 0 where the stand-in draws the Unicode character itself
// or has no such picture. A byte with neither is the missing-character box.
struct SymbolCell {
  uint32_t unicode;
  uint32_t picture;
};

// The face whose private characters `SymbolCell::picture` names.
inline constexpr char kPictureFamily[] = "OpenSymbol";

// The cells 0x20..0xFF of the picture face the font names (its face name, ignoring case), or
// nullptr for a face of letters. The Symbol face's own table is apart: its bytes are letters.
const SymbolCell* PictureFaceCells(const LOGFONT& lf);

// The character a byte of a picture face stands for: its Unicode character, else a picture the
// stand-in face draws at the private-use code U+F000 + byte that symbol fonts' bytes take, else 0.
uint32_t PictureCharacter(const SymbolCell* cells, unsigned char b);

}  // namespace tess::gdi
