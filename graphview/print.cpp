// Printing of the graphics viewer: not built yet. The window still disables itself, hands the
// printer DC back (deletes it) and answers 1; nothing reaches the printer.
#include "window.h"

void PrintGraph(GraphDataStruct* /*gd*/, HDC /*printer*/, WPARAM /*wParam*/) {}
