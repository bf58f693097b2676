// ZKWP.so's entry points.
#include "filter_exports.h"
#include "zkwp.h"

WPF_EXPORT_ENTRY_POINTS(zkwp)
