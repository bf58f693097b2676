// Metafile playback. A metafile is an 18-byte header and a sequence of records, each a size in
// 16-bit words, a function number and the function's parameters, stored last argument first.
//
// Every record is checked before it acts: a size below 3 words or past the block ends
// playback; counts, point lists, strings, bitmaps and object indices are bounded by their
// record and by the object table the header declares. Records of unknown functions are
// skipped. The DC's state is saved before the first record and restored after the last, and
// the objects the metafile made are deleted then, so nothing of the metafile outlives the
// call and the caller's objects stay selected.
#include <tess/bytes.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi_internal.h"

namespace tess::gdi {
namespace {

constexpr int kHeaderBytes = 18;

TessMetaPlayInfo gLast{};

// Function numbers of the records.
enum : uint16_t {
  kEof = 0x0000,
  kSaveDC = 0x001E,
  kRealizePalette = 0x0035,
  kSetPalEntries = 0x0037,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetROP2 = 0x0104,
  kSetRelAbs = 0x0105,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kSetTextCharExtra = 0x0108,
  kRestoreDC = 0x0127,
  kInvertRegion = 0x012A,
  kPaintRegion = 0x012B,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kResizePalette = 0x0139,
  kDibCreatePatternBrush = 0x0142,
  kCreatePatternBrush = 0x01F9,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextJustification = 0x020A,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kFillRegion = 0x0228,
  kSetMapperFlags = 0x0231,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kFloodFill = 0x0419,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kFrameRegion = 0x0429,
  kAnimatePalette = 0x0436,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kExtFloodFill = 0x0548,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kEscape = 0x0626,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kBitBlt = 0x0922,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kDibStretchBlt = 0x0B41,
  kSetDIBitsToDevice = 0x0D33,
  kStretchDib = 0x0F43,
};

class Player {
 public:
  Player(HDC hdc, DC* dc, size_t objects)
      : hdc_(hdc),
        dc_(dc),
        table_(objects, nullptr),
        void_(objects, 0),
        callerMaps_(dc->st.mapMode == MM_ISOTROPIC || dc->st.mapMode == MM_ANISOTROPIC),
        callerOrg_(dc->st.vOrg) {}

  ~Player() {
    for (HGDIOBJ& o : table_)
      if (o) DeleteObject(o);
  }

  // Plays one record's parameters; false when the record was refused.
  bool Play(uint16_t fn, tess::ByteCursor p, bool* known) {
    int before = made;
    bool played = PlayRecord(fn, p, known);
    if (made == before && Creates(fn)) Void();
    return played;
  }

  int made = 0;

 private:
  // The parameter words of a record, read by index; a missing one fails the cursor.
  struct Params {
    tess::ByteCursor c;
    int16_t s(size_t i) { return static_cast<int16_t>(c.u16leAt(2 * i)); }
    uint16_t u(size_t i) { return c.u16leAt(2 * i); }
    uint32_t u32(size_t i) { return c.u32leAt(2 * i); }
    bool has(size_t words) const { return c.size() >= 2 * words; }
  };

  bool PlayRecord(uint16_t fn, tess::ByteCursor p, bool* known);
  static bool Creates(uint16_t fn);

  // The first free slot of the object table, or -1 when it is full.
  int FreeSlot() const {
    for (size_t k = 0; k < table_.size(); ++k)
      if (!table_[k] && !void_[k]) return static_cast<int>(k);
    return -1;
  }
  bool Keep(HGDIOBJ o) {
    if (!o) return false;
    int k = FreeSlot();
    if (k < 0) {
      DeleteObject(o);  // the table is full: the header's count was too small
      return false;
    }
    table_[static_cast<size_t>(k)] = o;
    ++made;
    return true;
  }
  // A creation record that was refused still takes the slot the recording system gave its
  // object, so that the records after it name the objects they were recorded with.
  void Void() {
    int k = FreeSlot();
    if (k >= 0) void_[static_cast<size_t>(k)] = 1;
  }
  HGDIOBJ At(uint16_t i) const { return i < table_.size() ? table_[i] : nullptr; }
  bool IsVoid(uint16_t i) const { return i < void_.size() && void_[i]; }

  bool Points(Params& p, size_t at, size_t n, std::vector<POINT>* out) {
    if (!InBounds(2 * at, 4 * static_cast<uint64_t>(n), p.c.size())) return false;
    out->resize(n);
    for (size_t i = 0; i < n; ++i) (*out)[i] = POINT{p.s(at + 2 * i), p.s(at + 2 * i + 1)};
    return p.c.ok();
  }

  bool Text(Params& p, bool ext);
  bool Region(Params& p);
  bool DibBlit(Params& p, uint16_t fn);
  bool BitmapBlit(Params& p, bool stretch);
  HBITMAP DeviceBitmap(Params& p, size_t at, size_t bitsAt);
  bool PaletteRecord(Params& p, uint16_t fn);
  HRGN LogicalToDevice(HRGN rgn);
  POINT OwnDeviceToCaller(int dx, int dy) const;

  HDC hdc_;
  DC* dc_;
  std::vector<HGDIOBJ> table_;
  std::vector<uint8_t> void_;  // slots of objects whose creation was refused
  int saves_ = 0;              // SaveDC records not yet restored
  // The caller scales the picture (a scalable mapping mode when playback began): the
  // metafile's window records still place its logical box, but its mapping mode and viewport
  // extent are the caller's to decide; its viewport origins move the picture by distances in
  // its own device units, which are converted to the caller's.
  bool callerMaps_;
  // Under a caller that scales: the caller's viewport origin, and the viewport extent the
  // metafile set for its own device (none yet: its device units are its logical units).
  POINT callerOrg_;
  SIZE ownViewportExt_{0, 0};
};

// A distance in the device units of the metafile's own viewport as the caller's device units:
// the metafile's device-to-logical scale (its window over its viewport extent) times the
// caller's logical-to-device scale.
POINT Player::OwnDeviceToCaller(int dx, int dy) const {
  const DCState& st = dc_->st;
  auto conv = [](int d, long own, long win, long vp) {
    long long num = static_cast<long long>(d) * vp, den = own != 0 ? own : win;
    if (den == 0) return 0;
    return static_cast<int>(std::clamp<long long>(num / den, -(1 << 27), 1 << 27));
  };
  return POINT{conv(dx, ownViewportExt_.cx, st.wExt.cx, st.vExt.cx),
               conv(dy, ownViewportExt_.cy, st.wExt.cy, st.vExt.cy)};
}

bool Player::Text(Params& p, bool ext) {
  if (!ext) {
    if (!p.has(1)) return false;
    uint16_t n = p.u(0);
    size_t words = (n + 1u) / 2;
    if (!p.has(1 + words + 2)) return false;
    std::string_view str = p.c.sub(2, n).bytes(n);
    int16_t y = p.s(1 + words), x = p.s(2 + words);
    if (str.size() != n) return false;
    return TextOut(hdc_, x, y, str.data(), n) != FALSE;
  }
  if (!p.has(4)) return false;
  int16_t y = p.s(0), x = p.s(1);
  uint16_t n = p.u(2), options = p.u(3);
  size_t at = 8;
  RECT r{0, 0, 0, 0};
  bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
  if (hasRect) {
    if (!p.has(8)) return false;
    r = RECT{p.s(4), p.s(5), p.s(6), p.s(7)};
    at = 16;
  }
  size_t strBytes = (n + 1u) & ~1u;
  if (!InBounds(at, strBytes, p.c.size())) return false;
  std::string_view str = p.c.sub(at, n).bytes(n);
  if (str.size() != n) return false;
  std::vector<int> dx;
  size_t dxAt = at + strBytes;
  if (n > 0 && InBounds(dxAt, 2u * n, p.c.size())) {
    dx.resize(n);
    for (size_t i = 0; i < n; ++i) dx[i] = p.s(dxAt / 2 + i);
  }
  return ExtTextOut(hdc_, x, y, options, hasRect ? &r : nullptr, str.data(), n,
                    dx.empty() ? nullptr : dx.data()) != FALSE;
}

// The region record: a header of 10 words, then scans of (count, top, bottom, count / 2
// pairs of left and right, count again).
bool Player::Region(Params& p) {
  if (!p.has(11)) return false;
  uint16_t scans = p.u(5);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  HRGN band = CreateRectRgn(0, 0, 0, 0);
  size_t w = 11;
  bool good = true;
  for (uint16_t i = 0; i < scans && good; ++i) {
    if (!p.has(w + 3)) {
      good = false;
      break;
    }
    uint16_t count = p.u(w);
    int16_t top = p.s(w + 1), bottom = p.s(w + 2);
    if ((count & 1) || !p.has(w + 3 + count + 1)) {
      good = false;
      break;
    }
    for (uint16_t k = 0; k + 1 < count; k += 2) {
      SetRectRgn(band, p.s(w + 3 + k), top, p.s(w + 4 + k), bottom);
      CombineRgn(rgn, rgn, band, RGN_OR);
    }
    w += 3 + count + 1;
  }
  DeleteObject(band);
  if (!good) {
    DeleteObject(rgn);
    return false;
  }
  return Keep(rgn);
}

// A region of logical rectangles as the device rectangles of this DC.
HRGN Player::LogicalToDevice(HRGN rgn) {
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  if (!o) return nullptr;
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  auto* d = As<RegionObj>(out, OBJ_REGION);
  for (const RECT& r : o->rgn.rects) {
    RECT s = LogRectToSurface(dc_, r);
    if (!Empty(s))
      d->rgn.AddRect(RECT{s.left - dc_->origin.x, s.top - dc_->origin.y, s.right - dc_->origin.x,
                          s.bottom - dc_->origin.y});
  }
  return out;
}

// The layout of the packed DIB a record carries (see PackedDibSize); a run-length compressed
// one is unpacked into `unpacked` first and `dib` and `avail` then point there.
bool LayOutDib(const uint8_t** dib, size_t* avail, UINT usage, size_t* off, size_t* total,
               std::vector<uint8_t>* unpacked) {
  if (usage > DIB_PAL_COLORS) return false;
  if (PackedDibSize(*dib, *avail, usage, off, total)) return true;
  if (!UnpackRleDib(*dib, *avail, usage, unpacked)) return false;
  *dib = unpacked->data();
  *avail = unpacked->size();
  return PackedDibSize(*dib, *avail, usage, off, total);
}

// The records that carry a packed DIB after their parameters.
bool Player::DibBlit(Params& p, uint16_t fn) {
  size_t words = 0;
  UINT usage = DIB_RGB_COLORS;
  DWORD rop = SRCCOPY;
  int xd = 0, yd = 0, wd = 0, hd = 0, xs = 0, ys = 0, ws = 0, hs = 0;
  bool fromTop = true;  // source rows counted from the top of the picture
  if (fn == kDibBitBlt) {
    if (!p.has(8)) return false;
    rop = p.u32(0);
    if (p.c.size() == 2 * 9) {  // no bitmap: a pattern operation with a reserved word
      return PatBlt(hdc_, p.s(8), p.s(7), p.s(6), p.s(5), rop) != FALSE;
    }
    ys = p.s(2), xs = p.s(3), hd = hs = p.s(4), wd = ws = p.s(5), yd = p.s(6), xd = p.s(7);
    words = 8;
  } else if (fn == kDibStretchBlt) {
    if (!p.has(10)) return false;
    rop = p.u32(0);
    if (p.c.size() == 2 * 11) return PatBlt(hdc_, p.s(10), p.s(9), p.s(8), p.s(7), rop) != FALSE;
    hs = p.s(2), ws = p.s(3), ys = p.s(4), xs = p.s(5);
    hd = p.s(6), wd = p.s(7), yd = p.s(8), xd = p.s(9);
    words = 10;
  } else if (fn == kStretchDib) {
    if (!p.has(11)) return false;
    rop = p.u32(0);
    usage = p.u(2);
    hs = p.s(3), ws = p.s(4), ys = p.s(5), xs = p.s(6);
    hd = p.s(7), wd = p.s(8), yd = p.s(9), xd = p.s(10);
    words = 11;
    fromTop = false;
  } else {  // SetDIBitsToDevice
    if (!p.has(9)) return false;
    usage = p.u(0);
    uint16_t scans = p.u(1), start = p.u(2);
    ys = p.s(3), xs = p.s(4), hd = p.s(5), wd = p.s(6), yd = p.s(7), xd = p.s(8);
    words = 9;
    size_t off = 0, total = 0, avail = p.c.size() - 2 * words;
    const uint8_t* dib = p.c.data() + 2 * words;
    std::vector<uint8_t> unpacked;
    if (!LayOutDib(&dib, &avail, usage, &off, &total, &unpacked)) return false;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
    if (hd < 0 || wd < 0) return false;
    return SetDIBitsToDevice(hdc_, xd, yd, static_cast<DWORD>(wd), static_cast<DWORD>(hd), xs, ys,
                             start, scans, dib + off, info, usage) != 0 ||
           scans == 0;
  }
  if (!p.c.ok()) return false;
  const uint8_t* dib = p.c.data() + 2 * words;
  size_t off = 0, total = 0, avail = p.c.size() - 2 * words;
  std::vector<uint8_t> unpacked;
  if (!LayOutDib(&dib, &avail, usage, &off, &total, &unpacked)) return false;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
  int height = info->bmiHeader.biSize == sizeof(BITMAPCOREHEADER)
                   ? reinterpret_cast<const BITMAPCOREHEADER*>(dib)->bcHeight
                   : std::abs(info->bmiHeader.biHeight);
  if (ws == 0 || hs == 0 || wd == 0 || hd == 0) return true;
  // StretchDIBits counts source rows from the bottom of the picture.
  if (fromTop) ys = height - ys - hs;
  if (ws < 0) xs += ws, ws = -ws, xd += wd, wd = -wd;
  if (hs < 0) ys += hs, hs = -hs, yd += hd, hd = -hd;
  StretchDIBits(hdc_, xd, yd, wd, hd, xs, ys, ws, hs, dib + off, info, usage, rop);
  return true;
}

// A device-dependent bitmap stored in a record: its type, width, height, bytes per row,
// planes and bits per pixel from word `at`, its rows from byte `bitsAt`.
HBITMAP Player::DeviceBitmap(Params& p, size_t at, size_t bitsAt) {
  int16_t bw = p.s(at + 1), bh = p.s(at + 2), rowBytes = p.s(at + 3);
  uint8_t planes = p.c.u8At(2 * (at + 4)), bpp = p.c.u8();
  if (!p.c.ok() || bw <= 0 || bh <= 0 || rowBytes <= 0) return nullptr;
  UINT total = static_cast<UINT>(planes) * bpp;
  size_t stride = ((static_cast<size_t>(bw) * total + 15) / 16) * 2;
  if (total == 0 || static_cast<size_t>(rowBytes) != stride ||
      !InBounds(bitsAt, stride * static_cast<uint64_t>(bh), p.c.size()))
    return nullptr;
  return CreateBitmap(bw, bh, planes, bpp, p.c.data() + bitsAt);
}

// The oldest blit records: a device-dependent bitmap (type, width, height, bytes per row,
// planes, bits per pixel, bits) as the source.
bool Player::BitmapBlit(Params& p, bool stretch) {
  size_t words = stretch ? 10 : 8;
  if (!p.has(words + 5)) return false;
  DWORD rop = p.u32(0);
  int hs, ws, ys, xs, hd, wd, yd, xd;
  if (stretch) {
    hs = p.s(2), ws = p.s(3), ys = p.s(4), xs = p.s(5), hd = p.s(6), wd = p.s(7), yd = p.s(8),
    xd = p.s(9);
  } else {
    ys = p.s(2), xs = p.s(3), hd = hs = p.s(4), wd = ws = p.s(5), yd = p.s(6), xd = p.s(7);
  }
  HBITMAP bm = DeviceBitmap(p, words, 2 * (words + 5));
  if (!bm) return false;
  HDC mem = CreateCompatibleDC(hdc_);
  HGDIOBJ old = SelectObject(mem, bm);
  StretchBlt(hdc_, xd, yd, wd, hd, mem, xs, ys, ws, hs, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
  return true;
}

bool Player::PaletteRecord(Params& p, uint16_t fn) {
  if (!p.has(2)) return false;
  uint16_t start = p.u(0), count = p.u(1);
  if (!InBounds(4, 4u * static_cast<uint64_t>(count), p.c.size()) || count == 0) return false;
  std::vector<PALETTEENTRY> e(count);
  std::memcpy(e.data(), p.c.data() + 4, 4u * count);
  if (fn == kCreatePalette) {
    std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * count);
    auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = count;
    std::memcpy(lp->palPalEntry, e.data(), sizeof(PALETTEENTRY) * count);
    return Keep(CreatePalette(lp));
  }
  HPALETTE pal = dc_->st.palette;
  if (fn == kSetPalEntries)
    SetPaletteEntries(pal, start, count, e.data());
  else
    AnimatePalette(pal, start, count, e.data());
  return true;
}

bool Player::Creates(uint16_t fn) {
  switch (fn) {
    case kCreatePalette:
    case kDibCreatePatternBrush:
    case kCreatePatternBrush:
    case kCreatePenIndirect:
    case kCreateFontIndirect:
    case kCreateBrushIndirect:
    case kCreateRegion: return true;
    default: return false;
  }
}

bool Player::PlayRecord(uint16_t fn, tess::ByteCursor cursor, bool* known) {
  Params p{cursor};
  *known = true;
  std::vector<POINT> pts;
  switch (fn) {
    case kSaveDC:
      if (SaveDC(hdc_)) ++saves_;
      return true;
    case kRestoreDC: {
      if (!p.has(1)) return false;
      int n = p.s(0);
      // Only the metafile's own saves are restored; the caller's state stays out of reach.
      int back = n < 0 ? -n : 0;
      if (back < 1 || back > saves_) return false;
      RestoreDC(hdc_, n);
      saves_ -= back;
      return true;
    }
    case kRealizePalette: RealizePalette(hdc_); return true;
    case kSetPalEntries:
    case kAnimatePalette:
    case kCreatePalette: return PaletteRecord(p, fn);
    case kResizePalette:
      if (!p.has(1)) return false;
      ResizePalette(dc_->st.palette, p.u(0));
      return true;
    case kSetBkMode: return p.has(1) && SetBkMode(hdc_, p.u(0)) != 0;
    case kSetMapMode:
      if (callerMaps_) return true;
      return p.has(1) && SetMapMode(hdc_, p.u(0)) != 0;
    case kSetROP2: return p.has(1) && SetROP2(hdc_, p.u(0)) != 0;
    case kSetRelAbs: return p.has(1) && SetRelAbs(hdc_, p.u(0)) != 0;
    case kSetPolyFillMode: return p.has(1) && SetPolyFillMode(hdc_, p.u(0)) != 0;
    case kSetStretchBltMode: return p.has(1) && SetStretchBltMode(hdc_, p.u(0)) != 0;
    case kSetTextCharExtra: return p.has(1) && (SetTextCharacterExtra(hdc_, p.s(0)), true);
    case kSetTextAlign: return p.has(1) && (SetTextAlign(hdc_, p.u(0)), true);
    case kSetBkColor: return p.has(2) && (SetBkColor(hdc_, p.u32(0)), true);
    case kSetTextColor: return p.has(2) && (SetTextColor(hdc_, p.u32(0)), true);
    case kSetTextJustification:
      return p.has(2) && (SetTextJustification(hdc_, p.s(1), p.u(0)), true);
    case kSetMapperFlags: return p.has(2) && (SetMapperFlags(hdc_, p.u32(0)), true);
    case kSetWindowOrg: return p.has(2) && SetWindowOrgEx(hdc_, p.s(1), p.s(0), nullptr);
    case kSetWindowExt: return p.has(2) && SetWindowExtEx(hdc_, p.s(1), p.s(0), nullptr);
    case kSetViewportOrg:
      if (!p.has(2)) return false;
      if (callerMaps_) {
        // Its own device's origin, placed from the caller's origin at the caller's scale.
        POINT d = OwnDeviceToCaller(p.s(1), p.s(0));
        return SetViewportOrgEx(hdc_, callerOrg_.x + d.x, callerOrg_.y + d.y, nullptr);
      }
      return SetViewportOrgEx(hdc_, p.s(1), p.s(0), nullptr);
    case kSetViewportExt:
      if (!p.has(2)) return false;
      if (callerMaps_) {
        ownViewportExt_ = SIZE{p.s(1), p.s(0)};
        return true;
      }
      return SetViewportExtEx(hdc_, p.s(1), p.s(0), nullptr);
    case kOffsetWindowOrg: return p.has(2) && (OffsetWindowOrg(hdc_, p.s(1), p.s(0)), true);
    case kOffsetViewportOrg: {
      if (!p.has(2)) return false;
      POINT d = callerMaps_ ? OwnDeviceToCaller(p.s(1), p.s(0)) : POINT{p.s(1), p.s(0)};
      OffsetViewportOrg(hdc_, d.x, d.y);
      return true;
    }
    case kScaleWindowExt:
      return p.has(4) && (ScaleWindowExt(hdc_, p.s(3), p.s(2), p.s(1), p.s(0)), true);
    case kScaleViewportExt:
      if (callerMaps_) return true;
      return p.has(4) && (ScaleViewportExt(hdc_, p.s(3), p.s(2), p.s(1), p.s(0)), true);
    case kLineTo: return p.has(2) && LineTo(hdc_, p.s(1), p.s(0));
    case kMoveTo: return p.has(2) && MoveToEx(hdc_, p.s(1), p.s(0), nullptr);
    case kExcludeClipRect:
      return p.has(4) && (ExcludeClipRect(hdc_, p.s(3), p.s(2), p.s(1), p.s(0)), true);
    case kIntersectClipRect:
      return p.has(4) && (IntersectClipRect(hdc_, p.s(3), p.s(2), p.s(1), p.s(0)), true);
    case kOffsetClipRgn: return p.has(2) && (OffsetClipRgn(hdc_, p.s(1), p.s(0)), true);
    case kEllipse: return p.has(4) && Ellipse(hdc_, p.s(3), p.s(2), p.s(1), p.s(0));
    case kRectangle: return p.has(4) && Rectangle(hdc_, p.s(3), p.s(2), p.s(1), p.s(0));
    case kRoundRect:
      return p.has(6) && RoundRect(hdc_, p.s(5), p.s(4), p.s(3), p.s(2), p.s(1), p.s(0));
    case kArc:
    case kPie:
    case kChord: {
      if (!p.has(8)) return false;
      auto f = fn == kArc ? Arc : fn == kPie ? Pie : Chord;
      return f(hdc_, p.s(7), p.s(6), p.s(5), p.s(4), p.s(3), p.s(2), p.s(1), p.s(0));
    }
    case kSetPixel: return p.has(4) && (SetPixel(hdc_, p.s(3), p.s(2), p.u32(0)), true);
    case kFloodFill: return p.has(4) && (FloodFill(hdc_, p.s(3), p.s(2), p.u32(0)), true);
    case kExtFloodFill:
      return p.has(5) && (ExtFloodFill(hdc_, p.s(4), p.s(3), p.u32(1), p.u(0)), true);
    case kPatBlt: return p.has(6) && PatBlt(hdc_, p.s(5), p.s(4), p.s(3), p.s(2), p.u32(0));
    case kPolygon:
    case kPolyline: {
      if (!p.has(1) || !Points(p, 1, p.u(0), &pts)) return false;
      if (pts.size() < 2) return true;
      int n = static_cast<int>(pts.size());
      return (fn == kPolygon ? Polygon(hdc_, pts.data(), n) : Polyline(hdc_, pts.data(), n)) !=
             FALSE;
    }
    case kPolyPolygon: {
      if (!p.has(1)) return false;
      uint16_t polys = p.u(0);
      if (polys == 0 || !p.has(1 + static_cast<size_t>(polys))) return false;
      std::vector<int> counts(polys);
      size_t total = 0;
      for (uint16_t i = 0; i < polys; ++i) total += counts[i] = p.u(1 + i);
      if (!Points(p, 1 + polys, total, &pts)) return false;
      return PolyPolygon(hdc_, pts.data(), counts.data(), polys) != FALSE;
    }
    case kTextOut: return Text(p, false);
    case kExtTextOut: return Text(p, true);
    case kCreatePenIndirect: {
      if (!p.has(5)) return false;
      return Keep(CreatePen(p.u(0) & 0xFF, p.s(1), p.u32(3)));
    }
    case kCreateBrushIndirect: {
      if (!p.has(4)) return false;
      LOGBRUSH lb{p.u(0), p.u32(1), p.u(3)};
      // Pattern styles need a bitmap this record does not carry: a solid brush stands in.
      if (lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) lb.lbStyle = BS_SOLID;
      return Keep(CreateBrushIndirect(&lb));
    }
    case kCreateFontIndirect: {
      if (!p.has(9)) return false;
      LOGFONT lf{};
      lf.lfHeight = p.s(0);
      lf.lfWidth = p.s(1);
      lf.lfEscapement = p.s(2);
      lf.lfOrientation = p.s(3);
      lf.lfWeight = p.s(4);
      tess::ByteCursor b = p.c.sub(10, 8);
      lf.lfItalic = b.u8();
      lf.lfUnderline = b.u8();
      lf.lfStrikeOut = b.u8();
      lf.lfCharSet = b.u8();
      lf.lfOutPrecision = b.u8();
      lf.lfClipPrecision = b.u8();
      lf.lfQuality = b.u8();
      lf.lfPitchAndFamily = b.u8();
      size_t faceBytes = std::min<size_t>(p.c.size() - 18, LF_FACESIZE - 1);
      std::memcpy(lf.lfFaceName, p.c.data() + 18, faceBytes);
      lf.lfFaceName[faceBytes] = 0;
      return Keep(CreateFontIndirect(&lf));
    }
    case kDibCreatePatternBrush: {
      if (!p.has(2)) return false;
      UINT usage = p.u(1);
      size_t off = 0, total = 0, avail = p.c.size() - 4;
      const uint8_t* dib = p.c.data() + 4;
      std::vector<uint8_t> unpacked;
      if (!LayOutDib(&dib, &avail, usage, &off, &total, &unpacked)) return false;
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, total);
      void* to = block ? GlobalLock(block) : nullptr;
      if (!to) {
        if (block) GlobalFree(block);
        return false;
      }
      std::memcpy(to, dib, total);
      GlobalUnlock(block);
      HBRUSH b = CreateDIBPatternBrush(block, usage);
      GlobalFree(block);
      return Keep(b);
    }
    case kCreatePatternBrush: {
      // The oldest pattern brush: the bitmap's fields (14 bytes, the last a pointer of no
      // use here), 18 bytes the recording system kept for itself, then the rows.
      HBITMAP bm = DeviceBitmap(p, 0, 32);
      if (!bm) return false;
      HBRUSH b = CreatePatternBrush(bm);
      DeleteObject(bm);
      return Keep(b);
    }
    case kCreateRegion: return Region(p);
    case kSelectObject: {
      if (!p.has(1)) return false;
      HGDIOBJ o = At(p.u(0));
      if (!o) return false;
      if (As<RegionObj>(o, OBJ_REGION)) {
        HRGN dev = LogicalToDevice(static_cast<HRGN>(o));
        SelectClipRgn(hdc_, dev);
        DeleteObject(dev);
        return true;
      }
      if (As<PaletteObj>(o, OBJ_PAL)) return SelectPalette(hdc_, static_cast<HPALETTE>(o), FALSE);
      return SelectObject(hdc_, o) != nullptr;
    }
    case kSelectPalette: {
      if (!p.has(1)) return false;
      auto* pal = static_cast<HPALETTE>(At(p.u(0)));
      return As<PaletteObj>(pal, OBJ_PAL) && SelectPalette(hdc_, pal, FALSE);
    }
    case kSelectClipRegion: {
      if (!p.has(1)) return false;
      uint16_t i = p.u(0);
      HGDIOBJ o = At(i);
      if (!o) {
        // An index with no region behind it clears the clip, as a null region does.
        if (i >= table_.size() || IsVoid(i)) return false;
        SelectClipRgn(hdc_, nullptr);
        return true;
      }
      if (!As<RegionObj>(o, OBJ_REGION)) return false;
      HRGN dev = LogicalToDevice(static_cast<HRGN>(o));
      SelectClipRgn(hdc_, dev);
      DeleteObject(dev);
      return true;
    }
    case kDeleteObject: {
      if (!p.has(1)) return false;
      uint16_t i = p.u(0);
      if (IsVoid(i)) {  // an object that never came to be: its slot is free again
        void_[i] = 0;
        return true;
      }
      if (!At(i)) return false;
      DeleteObject(table_[i]);
      table_[i] = nullptr;
      return true;
    }
    case kFillRegion: {
      if (!p.has(2)) return false;
      auto* rgn = static_cast<HRGN>(At(p.u(0)));
      auto* br = static_cast<HBRUSH>(At(p.u(1)));
      return As<RegionObj>(rgn, OBJ_REGION) && As<Brush>(br, OBJ_BRUSH) && FillRgn(hdc_, rgn, br);
    }
    case kFrameRegion: {
      if (!p.has(4)) return false;
      auto* rgn = static_cast<HRGN>(At(p.u(0)));
      auto* br = static_cast<HBRUSH>(At(p.u(1)));
      return As<RegionObj>(rgn, OBJ_REGION) && As<Brush>(br, OBJ_BRUSH) &&
             FrameRgn(hdc_, rgn, br, p.s(3), p.s(2));
    }
    case kInvertRegion:
    case kPaintRegion: {
      if (!p.has(1)) return false;
      auto* rgn = static_cast<HRGN>(At(p.u(0)));
      if (!As<RegionObj>(rgn, OBJ_REGION)) return false;
      return fn == kInvertRegion ? InvertRgn(hdc_, rgn) : PaintRgn(hdc_, rgn);
    }
    case kDibBitBlt:
    case kDibStretchBlt:
    case kStretchDib:
    case kSetDIBitsToDevice: return DibBlit(p, fn);
    case kBitBlt: return BitmapBlit(p, false);
    case kStretchBlt: return BitmapBlit(p, true);
    case kEscape: return true;  // comments and device escapes change nothing drawn
    default: *known = false; return true;
  }
}

}  // namespace
}  // namespace tess::gdi

using namespace tess::gdi;
using tess::InBounds;

TESS_API HMETAFILE SetMetaFileBits(HGLOBAL block) {
  return reinterpret_cast<HMETAFILE>(block);
}

TESS_API HGLOBAL GetMetaFileBits(HMETAFILE mf) {
  return reinterpret_cast<HGLOBAL>(mf);
}

TESS_API BOOL DeleteMetaFile(HMETAFILE mf) {
  if (!mf) return FALSE;
  return GlobalFree(reinterpret_cast<HGLOBAL>(mf)) == nullptr;
}

TESS_API BOOL PlayMetaFile(HDC hdc, HMETAFILE mf) {
  gLast = TessMetaPlayInfo{};
  gLast.stop = TESS_META_BAD_HEADER;
  DC* dc = GetDCObj(hdc);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(mf);
  if (!dc || !block) return FALSE;
  const void* data = GlobalLock(block);
  if (!data) return FALSE;
  tess::ByteCursor all(data, GlobalSize(block));
  uint16_t type = all.u16leAt(0), headerWords = all.u16le();
  all.u16le();  // version
  all.u32le();  // size in words: the block's own size is what bounds the records
  uint16_t objects = all.u16le();
  BOOL result = FALSE;
  if (all.ok() && (type == 1 || type == 2) && headerWords >= kHeaderBytes / 2 &&
      2u * headerWords <= all.size()) {
    int base = SaveDC(hdc);
    {
      Player player(hdc, dc, objects);
      size_t pos = 2u * headerWords;
      gLast.stop = TESS_META_END_OF_BLOCK;
      while (InBounds(pos, 6, all.size())) {
        uint32_t words = all.u32leAt(pos);
        uint16_t fn = all.u16le();
        uint64_t bytes = 2ull * words;
        if (words < 3 || !InBounds(pos, bytes, all.size())) {
          gLast.stop = words < 3 ? TESS_META_BAD_SIZE : TESS_META_PAST_BLOCK;
          gLast.stopOffset = static_cast<DWORD>(pos);
          break;
        }
        if (fn == kEof) {
          gLast.stop = TESS_META_END;
          gLast.stopOffset = static_cast<DWORD>(pos);
          break;
        }
        bool known = true;
        bool played = player.Play(fn, all.sub(pos + 6, static_cast<size_t>(bytes) - 6), &known);
        if (!known)
          ++gLast.skipped;
        else if (played)
          ++gLast.played;
        else
          ++gLast.refused;
        pos += static_cast<size_t>(bytes);
      }
      if (base) RestoreDC(hdc, base);
      gLast.objectsMade = player.made;
    }
    result = gLast.stop == TESS_META_END || gLast.stop == TESS_META_END_OF_BLOCK;
  }
  GlobalUnlock(block);
  return result;
}

TESS_API BOOL TessGetLastMetaPlay(TessMetaPlayInfo* out) {
  if (!out) return FALSE;
  *out = gLast;
  return TRUE;
}
