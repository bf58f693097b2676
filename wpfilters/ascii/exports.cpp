// ZKA.so's entry points, bound by the viewer by name. Nothing may escape them.
#include "filter_exports.h"
#include "zka.h"

WPF_EXPORT_ENTRY_POINTS(zka)
