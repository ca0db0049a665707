/*
 * Passes a chosen photo or a cancellation to the delegate, or dismisses the picker itself when no
 * delegate is alive. Which sources are available is process-wide state shared by all pickers, and
 * a picker checks it when its source is set, not again when a photo is picked.
 */
#include "platform/ui/image_picker.h"

#include <algorithm>
#include <iostream>

namespace ui {
namespace {

// Indexed by the numeric value of ImagePickerSourceType, so the order here must follow the enum.
bool available[3] = {true, false, true};

}  // namespace

ImagePickerController::ImagePickerController() : NavigationController(std::make_shared<ViewController>()) {}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) { return available[int(type)]; }

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool a) { available[int(type)] = a; }

void ImagePickerController::resetSourceTypes() {
  available[0] = true;
  available[1] = false;
  available[2] = true;
}

void ImagePickerController::setSourceType(ImagePickerSourceType type) {
  if (!isSourceTypeAvailable(type)) {
    std::cerr << "image picker: source " << int(type) << " is not available on this device\n";
    return;
  }
  source_ = type;
}

bool ImagePickerController::pick(ImagePtr image) {
  if (!presentingViewController() || !image) return false;
  // The delegate or the dismissal may drop the last other owner of the picker; this reference
  // keeps it alive until the method returns.
  auto keep = shared_from_this();
  ImagePickerMediaInfo info;
  info.originalImage = image;
  if (allowsEditing_) {
    const Size s = image->size();
    // The largest centred square: a 400 x 300 photo gives side 300 at x 50, y 0.
    const double side = std::min(s.width, s.height);
    info.editedImage = image->cropped(Rect((s.width - side) / 2, (s.height - side) / 2, side, side));
  }
  if (auto d = delegate()) {
    d->didFinishPickingMediaWithInfo(*this, info);
  } else {
    dismissViewControllerAnimated(true);
  }
  return true;
}

bool ImagePickerController::cancel() {
  if (!presentingViewController()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate()) {
    d->imagePickerControllerDidCancel(*this);
  } else {
    dismissViewControllerAnimated(true);
  }
  return true;
}

}  // namespace ui
