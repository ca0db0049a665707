// Which instruction level converts I420 to RGB24. The fastest one the processor offers is chosen
// once; tests pin each level to check it against the formula.
#pragma once

namespace se_media {

enum class RgbKernel { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The fastest kernel this processor runs.
RgbKernel bestRgbKernel();

// yuv420ToRgb24 with a given kernel (one the processor cannot run falls back to the best one
// below it).
int yuv420ToRgb24With(RgbKernel kernel, const unsigned char* yuv, int yuvSize, unsigned char* rgb,
                      int* rgbSize, int width, int height);

// Three planes of a 4:2:0 picture, each with its own line size (a decoder's picture, or a
// stretch of rows of one), into packed RGB24 (width x 3 bytes a row) by the same formula and with
// the same bytes as yuv420ToRgb24. Rows pair up from the first: a stretch of rows must start on
// an even row of the picture. Sizes must be positive; nothing is checked.
void planesToRgb24(RgbKernel kernel, const unsigned char* y, int yLineSize, const unsigned char* u,
                   int uLineSize, const unsigned char* v, int vLineSize, unsigned char* rgb, int width,
                   int height);

}  // namespace se_media
