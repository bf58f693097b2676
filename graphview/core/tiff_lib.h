// The TIFF encodings this viewer's own reader leaves to libtiff. The own reader has walked the
// directories and filled the record's TIFF fields for the page (TiffPage); these take the same
// bytes, open them through libtiff's client I/O on memory (every read is bounded by the file),
// and fill the record or decode the page into the stored picture. Both answer false with the
// reason set.
#pragma once

#include "graph.h"

namespace graph {

bool ReadTiffHeaderWithLibrary(GraphDataStruct* gd, const tess::ByteCursor& file);
bool ReadTiffBitsWithLibrary(GraphDataStruct* gd, const tess::ByteCursor& file);

}  // namespace graph
