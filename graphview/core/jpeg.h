// JPEG streams that a picture carries whole (a BMP of compression 4), decoded through libjpeg.
#pragma once

#include <tess/bytes.h>

#include <cstdint>
#include <functional>

namespace graph {

// The size the stream's frame header gives; false, with the reason set, when it is no JPEG
// stream libjpeg can read.
bool JpegSize(tess::ByteCursor stream, uint32_t* width, uint32_t* height);

// Decodes a stream of `width` x `height` pixels (a different size is refused) and hands every
// row, top first, to `row` as blue, green, red. Grey streams come as grey colour; colour spaces
// libjpeg cannot turn into RGB (CMYK) are refused. Answers false, with the reason set, on any
// failure; rows handed over before it stay.
bool DecodeJpeg(tess::ByteCursor stream, uint32_t width, uint32_t height,
                const std::function<void(uint32_t y, const uint8_t* bgr)>& row);

}  // namespace graph
