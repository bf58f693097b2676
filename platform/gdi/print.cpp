#include "gdi_internal.h"
namespace tess::gdi {
bool IsPrinter(DC* dc) { return dc->kind == DCKind::Printer; }
void PrinterOutputCall(DC*) {}
void PrinterFillRect(DC*, const RECT&, COLORREF) {}
void PrinterLine(DC*, POINT, POINT, Pen*) {}
void PrinterText(DC*, RealFont*, int, int, const unsigned char*, int, const int*, const TextRunRec&, const RECT*) {}
void PrinterImage(DC*, const RECT&, const Surface&) {}
void PrinterRecordBlit(DC*, int, const RECT&, const RECT&, const BITMAPINFOHEADER*) {}
void PrinterDestroy(DC* dc) { DestroyDC(dc); }
int PrinterCaps(DC*, int) { return 0; }
void PrinterDefaultFont(DC*, LOGFONT*) {}
}
