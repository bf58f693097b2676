// ZKQW.so's entry points, bound by the viewer by name.
#include "filter_exports.h"
#include "zkqw.h"

WPF_EXPORT_ENTRY_POINTS(zkqw)
