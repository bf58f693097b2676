// The graphics viewer window's routines, apart from its window procedure.
#pragma once

#include "core/graph.h"

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

int OpenPicture(HWND hwnd, GraphDataStruct* gd, const char* path);
void PaintPicture(GraphDataStruct* gd, HDC hdc, const BYTE* bits);
void SetPictureScrollRanges(HWND hwnd, GraphDataStruct* gd);
void DrawMarkFrame(HDC hdc, const GraphDataStruct* gd);
void TrackSelection(GraphDataStruct* gd, int x, int y);
void CopyPicture(GraphDataStruct* gd);
// Frees the picture block and the record itself.
void FreeGraphRecord(GraphDataStruct* gd);

// Prints the whole picture (wParam PRINT_ALL) or the selection on the printer DC; the caller
// deletes the DC.
void PrintGraph(GraphDataStruct* gd, HDC printer, WPARAM wParam);
void PrintPicture(HDC printer, GraphDataStruct* gd, WPARAM wParam);
void PrintPictureBanded(HDC printer, GraphDataStruct* gd, WPARAM wParam);
// Draws the part of the page inside one band from rows already at printer resolution
// vertically; `left` is the print rectangle's first picture column. Answers 0 when the drawing
// call fails.
int DrawPrintBand(HDC printer, const RECT& page, const RECT& band, const BITMAPINFO* header,
                  int scale, const BYTE* bits, int left);
