#pragma once
// The image picker: a screen presented modally that lets the user take or choose a photo. No
// camera or photo library exists here: the sources a test (or the device set-up) declares
// available are, the camera is not by default. The user's choice comes in through pick() and
// cancel() (the probe calls them), and the delegate hears it; without a delegate the picker
// takes itself down.
#include <memory>

#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"

namespace ui {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct ImagePickerMediaInfo {
  ImagePtr originalImage;
  // With editing allowed: the square the user kept (the middle of the photo by default);
  // otherwise null.
  ImagePtr editedImage;
};

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo&) {}
  virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public NavigationController {
 public:
  ImagePickerController();

  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  static void setSourceTypeAvailable(ImagePickerSourceType type, bool available);
  // Back to the default availability (the camera missing).
  static void resetSourceTypes();

  ImagePickerSourceType sourceType() const { return source_; }
  // An unavailable source is refused (message on standard error); the source stays as it was.
  void setSourceType(ImagePickerSourceType type);
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool a) { allowsEditing_ = a; }
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

  // The user's choice of a photo, or cancelling. False when the picker is not shown.
  bool pick(ImagePtr image);
  bool cancel();

 private:
  ImagePickerSourceType source_ = ImagePickerSourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace ui
