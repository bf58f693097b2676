// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the decoder's setjmp. Everything the decoder touches after setjmp lives in a job record
// outside the jumping function's frame, and no C++ object is made or destroyed between the
// setjmp and a jump.
#include "jpeg.h"

#include <tess/hooks.h>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <utility>
#include <vector>

#include "graph.h"

namespace graph {
namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  e->mgr.format_message(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (damaged data libjpeg mends as it goes) are not printed.
void NoMessage(j_common_ptr) {}

struct JpegJob {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool sizeOnly = false;
  uint32_t width = 0, height = 0;
  const std::function<void(uint32_t, const uint8_t*)>* row = nullptr;
  std::vector<uint8_t> line;  // sized before the decoder starts
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  uint32_t foundWidth = 0, foundHeight = 0;  // the stream's own size
};

// Answers 0 on success, 1 after libjpeg's error (the message in job->error), 2 when the stream's
// size is not the one asked for.
int Run(JpegJob* job) {
  job->cinfo.err = jpeg_std_error(&job->error.mgr);
  job->error.mgr.error_exit = ErrorExit;
  job->error.mgr.output_message = NoMessage;
  if (setjmp(job->error.jump) != 0) {
    jpeg_destroy_decompress(&job->cinfo);
    return 1;
  }
  jpeg_create_decompress(&job->cinfo);
  // No backing store: a stream that would need more than the picture limit in memory fails.
  job->cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPictureBytes);
  jpeg_mem_src(&job->cinfo, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&job->cinfo, TRUE);
  job->foundWidth = job->cinfo.image_width;
  job->foundHeight = job->cinfo.image_height;
  if (job->sizeOnly) {
    jpeg_destroy_decompress(&job->cinfo);
    return 0;
  }
  if (job->foundWidth != job->width || job->foundHeight != job->height) {
    jpeg_destroy_decompress(&job->cinfo);
    return 2;
  }
  job->cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&job->cinfo);
  if (job->cinfo.output_components != 3 || job->line.size() < size_t{job->width} * 3) {
    std::snprintf(job->error.message, sizeof job->error.message, "%d colour components, not 3",
                  job->cinfo.output_components);
    jpeg_destroy_decompress(&job->cinfo);
    return 1;
  }
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    JSAMPROW p = job->line.data();
    const uint32_t y = job->cinfo.output_scanline;
    if (jpeg_read_scanlines(&job->cinfo, &p, 1) != 1) break;
    // Red, green, blue to the stored order.
    for (uint32_t x = 0; x < job->width; ++x) std::swap(p[3 * x], p[3 * x + 2]);
    (*job->row)(y, p);
  }
  jpeg_finish_decompress(&job->cinfo);
  jpeg_destroy_decompress(&job->cinfo);
  return 0;
}

bool Refused(const JpegJob& job) {
  TessSetRefusal(TESS_REFUSE_DAMAGED, "embedded JPEG cannot be decoded: %s", job.error.message);
  return false;
}

}  // namespace

bool JpegSize(tess::ByteCursor stream, uint32_t* width, uint32_t* height) {
  if (!stream.ok() || stream.size() == 0) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "embedded JPEG is empty");
    return false;
  }
  JpegJob job;
  job.data = stream.data(), job.size = stream.size(), job.sizeOnly = true;
  if (Run(&job) != 0) return Refused(job);
  *width = job.foundWidth;
  *height = job.foundHeight;
  return true;
}

bool DecodeJpeg(tess::ByteCursor stream, uint32_t width, uint32_t height,
                const std::function<void(uint32_t y, const uint8_t* bgr)>& row) {
  JpegJob job;
  job.data = stream.data(), job.size = stream.size(), job.sizeOnly = false;
  job.width = width, job.height = height, job.row = &row;
  job.line.assign(size_t{width} * 3, 0);
  switch (Run(&job)) {
    case 0: return true;
    case 2:
      TessSetRefusal(TESS_REFUSE_DAMAGED,
                     "embedded JPEG is %u x %u pixels, the header says %u x %u", job.foundWidth,
                     job.foundHeight, width, height);
      return false;
    default: return Refused(job);
  }
}

}  // namespace graph
