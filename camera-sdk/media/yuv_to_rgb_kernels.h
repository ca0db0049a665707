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

}  // namespace se_media
