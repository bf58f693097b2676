// ZKWP6.so's entry points.
#include "filter_exports.h"
#include "zkwp6.h"

WPF_EXPORT_ENTRY_POINTS(zkwp6)
