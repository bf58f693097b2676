// ZKAM.so's entry points, bound by the viewer by name.
#include "filter_exports.h"
#include "zkam.h"

WPF_EXPORT_ENTRY_POINTS(zkam)
