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
// The picture pixels the selection covers (left, top inclusive; right, bottom exclusive): the
// whole picture after select all, else rcMark taken back through the zoom, the scroll
// positions and the one-pixel offset at zoom 1 that the picture is painted with, kept inside
// the picture.
RECT MarkedPictureRect(const GraphDataStruct* gd);

// Prints the whole picture (wParam PRINT_ALL) or the selection on the printer DC, which is
// deleted in every case. While the job runs the window is disabled and its messages are let
// through: the host's cancel (1048) clears printflag, and the job is aborted.
void PrintGraph(HWND hwnd, GraphDataStruct* gd, HDC printer, WPARAM wParam);
void PrintPicture(HWND hwnd, HDC printer, GraphDataStruct* gd, WPARAM wParam);
void PrintPictureBanded(HWND hwnd, HDC printer, GraphDataStruct* gd, WPARAM wParam);
// Draws the part of the page inside one band from rows already at printer resolution
// vertically; the page spans `columns` picture columns from `left`, the print rectangle's first.
// Answers 0 when the drawing call fails.
int DrawPrintBand(HDC printer, const RECT& page, const RECT& band, const BITMAPINFO* header,
                  int columns, const BYTE* bits, int left);
