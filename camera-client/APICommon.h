// Pictures from raw bytes, for the receivers of the camera client's frames. Any thread may call
// the conversions; they take turns on one lock of the class.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/image.h"

class APICommon {
 public:
  // Copies width x 3 x height bytes of packed RGB24 into a picture of that size; null when the
  // sizes are not positive or no bytes are given.
  static ui::ImagePtr RGB888toImage(const uint8_t* rgb, int width, int height);
  // The same, built in storage the caller's recycler takes back from its earlier pictures (a
  // video's frames): no new buffer per frame. Takes no turn on the class lock.
  static ui::ImagePtr RGB888toImage(const uint8_t* rgb, int width, int height, ui::ImageRecycler& pictures);
  // Planar I420 of `size` bytes converted with yuv420ToRgb24; null when the conversion fails.
  static ui::ImagePtr YUV420ToImage(const uint8_t* yuv, int size, int width, int height);
  // Drawn into the size, then passed through JPEG at quality 1.0.
  static ui::ImagePtr imageWithImage(const ui::ImagePtr& image, ui::Size size);
  // The file `filename` of the folder `folder` in the documents folder, scaled to 75 x 75; null
  // when either name is empty or the file cannot be read.
  static ui::ImagePtr GetImageByNameFromImage(const std::string& folder, const std::string& filename);
};
