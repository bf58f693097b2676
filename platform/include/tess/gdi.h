// Graphics: device contexts, objects, drawing, text, bitmaps, palettes, mapping, printing.
#pragma once

#include "types.h"

TESS_API HDC GetDC(HWND hwnd);  // GetDC(NULL) is the screen
TESS_API int ReleaseDC(HWND hwnd, HDC hdc);
TESS_API HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
TESS_API HDC CreateCompatibleDC(HDC hdc);
TESS_API BOOL DeleteDC(HDC hdc);
TESS_API int SaveDC(HDC hdc);
TESS_API BOOL RestoreDC(HDC hdc, int saved);

TESS_API HGDIOBJ GetStockObject(int index);
TESS_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
TESS_API BOOL DeleteObject(HGDIOBJ object);
TESS_API int GetObject(HGDIOBJ object, int size, LPVOID out);
// OBJ_PEN, OBJ_BRUSH, OBJ_DC (window, screen and printer DCs), OBJ_MEMDC, ...; 0 for a handle
// that is no live object.
TESS_API DWORD GetObjectType(HGDIOBJ object);
TESS_API HPEN CreatePen(int style, int width, COLORREF colour);
TESS_API HPEN CreatePenIndirect(const LOGPEN* lp);
TESS_API HBRUSH CreateSolidBrush(COLORREF colour);
TESS_API HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
TESS_API HFONT CreateFontIndirect(const LOGFONT* lf);
TESS_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                          BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                          BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                          LPCSTR face);

TESS_API COLORREF SetTextColor(HDC hdc, COLORREF c);
TESS_API COLORREF GetTextColor(HDC hdc);
TESS_API COLORREF SetBkColor(HDC hdc, COLORREF c);
TESS_API COLORREF GetBkColor(HDC hdc);
TESS_API int SetBkMode(HDC hdc, int mode);
TESS_API int GetBkMode(HDC hdc);
TESS_API UINT SetTextAlign(HDC hdc, UINT align);
TESS_API UINT GetTextAlign(HDC hdc);
TESS_API int SetROP2(HDC hdc, int rop);
TESS_API int GetROP2(HDC hdc);
TESS_API int SetStretchBltMode(HDC hdc, int mode);
TESS_API int GetStretchBltMode(HDC hdc);
TESS_API int SetPolyFillMode(HDC hdc, int mode);

TESS_API int SetMapMode(HDC hdc, int mode);
TESS_API int GetMapMode(HDC hdc);
TESS_API DWORD SetWindowOrg(HDC hdc, int x, int y);
TESS_API DWORD SetWindowExt(HDC hdc, int x, int y);
TESS_API DWORD SetViewportOrg(HDC hdc, int x, int y);
TESS_API DWORD SetViewportExt(HDC hdc, int x, int y);
TESS_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
TESS_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
TESS_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
TESS_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
TESS_API BOOL LPtoDP(HDC hdc, POINT* pts, int count);
TESS_API BOOL DPtoLP(HDC hdc, POINT* pts, int count);

TESS_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
TESS_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
TESS_API int GetClipBox(HDC hdc, RECT* r);

// Fonts and text. Byte strings are decoded by the selected font's character set: ANSI is
// Windows-1252, OEM is code page 437.
TESS_API BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
TESS_API BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths);
TESS_API DWORD GetTextExtent(HDC hdc, LPCSTR s, int n);  // LOWORD width, HIWORD height
TESS_API BOOL GetTextExtentPoint(HDC hdc, LPCSTR s, int n, SIZE* size);
TESS_API DWORD GetTabbedTextExtent(HDC hdc, LPCSTR s, int n, int nTabs, const int* tabs);
TESS_API BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int n);
TESS_API BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT n,
                         const int* dx);
TESS_API LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const int* tabs,
                            int tabOrigin);
TESS_API int DrawText(HDC hdc, LPCSTR s, int n, RECT* rect, UINT format);
TESS_API int GetTextFace(HDC hdc, int size, LPSTR face);

// Lines, shapes and fills.
TESS_API DWORD MoveTo(HDC hdc, int x, int y);
TESS_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
TESS_API BOOL LineTo(HDC hdc, int x, int y);
TESS_API BOOL Polyline(HDC hdc, const POINT* pts, int count);
TESS_API BOOL Polygon(HDC hdc, const POINT* pts, int count);
TESS_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
TESS_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
TESS_API int FillRect(HDC hdc, const RECT* r, HBRUSH brush);
TESS_API int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
TESS_API void InvertRect(HDC hdc, const RECT* r);
TESS_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
TESS_API BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop);
TESS_API BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws,
                         int hs, DWORD rop);
TESS_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
TESS_API COLORREF GetPixel(HDC hdc, int x, int y);

// Bitmaps and palettes.
TESS_API HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h);
TESS_API HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits);
TESS_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init,
                                const void* bits, const BITMAPINFO* info, UINT usage);
TESS_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                               UINT startScan, UINT scanLines, const void* bits,
                               const BITMAPINFO* info, UINT usage);
TESS_API int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                           int wSrc, int hSrc, const void* bits, const BITMAPINFO* info, UINT usage,
                           DWORD rop);
TESS_API int GetDIBits(HDC hdc, HBITMAP bm, UINT startScan, UINT scanLines, void* bits,
                       BITMAPINFO* info, UINT usage);
TESS_API int SetDIBits(HDC hdc, HBITMAP bm, UINT startScan, UINT scanLines, const void* bits,
                       const BITMAPINFO* info, UINT usage);
TESS_API HPALETTE CreatePalette(const LOGPALETTE* lp);
TESS_API HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
TESS_API UINT RealizePalette(HDC hdc);
TESS_API UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
TESS_API UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);

TESS_API int GetDeviceCaps(HDC hdc, int index);

// Printing through escapes on a printer DC handed over by the host.
TESS_API int Escape(HDC hdc, int escape, int inCount, LPCSTR inData, LPVOID outData);

// Curves and compound shapes. Arcs run counter-clockwise as seen on the device from the radial
// through the start point to the radial through the end point.
TESS_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                  int xEnd, int yEnd);
TESS_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                  int xEnd, int yEnd);
TESS_API BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                    int xEnd, int yEnd);
TESS_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
TESS_API BOOL PolyPolygon(HDC hdc, const POINT* pts, const int* counts, int polygons);
// Fills from (x, y) with the current brush: FLOODFILLBORDER up to pixels of `colour`,
// FLOODFILLSURFACE over pixels of `colour`. Devices without pixels (printers) answer FALSE.
TESS_API BOOL FloodFill(HDC hdc, int x, int y, COLORREF colour);
TESS_API BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF colour, UINT type);

// Pattern brushes: a bitmap (monochrome: 0 bits the text colour, 1 bits the background) or a
// packed DIB in a global block, repeated from the device origin.
TESS_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
TESS_API HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage);

// Regions: rectangles in logical units where drawn (FillRgn, FrameRgn, InvertRgn, PaintRgn),
// device units as a clip (SelectClipRgn copies the region; NULL removes the clip).
TESS_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
TESS_API HRGN CreateRectRgnIndirect(const RECT* r);
TESS_API void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
TESS_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
TESS_API int OffsetRgn(HRGN rgn, int dx, int dy);
TESS_API int GetRgnBox(HRGN rgn, RECT* r);
TESS_API BOOL PtInRegion(HRGN rgn, int x, int y);
TESS_API int SelectClipRgn(HDC hdc, HRGN rgn);
TESS_API int OffsetClipRgn(HDC hdc, int dx, int dy);
TESS_API BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
TESS_API BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height);
TESS_API BOOL InvertRgn(HDC hdc, HRGN rgn);
TESS_API BOOL PaintRgn(HDC hdc, HRGN rgn);

// Text spacing for the next outputs: `extra` pixels spread over `breaks` break characters,
// and a fixed extra space after every character.
TESS_API int SetTextJustification(HDC hdc, int extra, int breaks);
TESS_API int SetTextCharacterExtra(HDC hdc, int extra);
TESS_API int GetTextCharacterExtra(HDC hdc);

// Relative changes of the mapping; each answers the previous value packed as x, y.
TESS_API DWORD OffsetWindowOrg(HDC hdc, int dx, int dy);
TESS_API DWORD OffsetViewportOrg(HDC hdc, int dx, int dy);
TESS_API DWORD ScaleWindowExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom);
TESS_API DWORD ScaleViewportExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom);

// Palette changes.
TESS_API UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
TESS_API void AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
TESS_API BOOL ResizePalette(HPALETTE pal, UINT count);

// Accepted and kept; they change nothing in the drawing.
TESS_API DWORD SetMapperFlags(HDC hdc, DWORD flags);
TESS_API int SetRelAbs(HDC hdc, int mode);

// Metafiles. A metafile handle is the global block that holds the metafile's bytes (header
// and records); SetMetaFileBits takes the block over, DeleteMetaFile frees it. Playback checks
// every record against the block and the header's object count before it draws, skips
// records it does not know, and deletes the objects the metafile made when it ends.
TESS_API HMETAFILE SetMetaFileBits(HGLOBAL block);
TESS_API HGLOBAL GetMetaFileBits(HMETAFILE mf);
TESS_API BOOL PlayMetaFile(HDC hdc, HMETAFILE mf);
TESS_API BOOL DeleteMetaFile(HMETAFILE mf);
