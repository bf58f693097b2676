// ZKWD.so's entry points.
#include "filter_exports.h"
#include "zkwd.h"

WPF_EXPORT_ENTRY_POINTS(zkwd)
