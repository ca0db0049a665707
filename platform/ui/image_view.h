/*
 * Holds the state of a picture view with an optional highlighted variant, and of a spinner whose
 * visibility is tied to its animation. The setters of the picture view only store; shownImage()
 * works out the picture from the current state each time it is asked. The spinner hides and shows
 * itself through the view's hidden flag as it starts and stops.
 */
#pragma once
// Image views and activity indicators. Image views take no touches by default.
#include "platform/ui/view.h"

namespace ui {

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = {}) : View(frame) { setUserInteractionEnabled(false); }
  // The base class is initialised before image_, so the size is read while the argument still
  // holds the image; the move comes after. A null image gives an empty frame.
  explicit ImageView(ImagePtr image) : View(Rect({0, 0}, image ? image->size() : Size{})), image_(std::move(image)) {
    setUserInteractionEnabled(false);
  }

  const ImagePtr& image() const { return image_; }
  // The frame stays as it was; sizeThatFits() gives the new image's size to a caller that wants to
  // resize.
  void setImage(ImagePtr img) { image_ = std::move(img); }
  const ImagePtr& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(ImagePtr img) { highlightedImage_ = std::move(img); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }

  // A highlighted view without a highlighted image falls back to the normal one.
  ImagePtr shownImage() const override { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }
  Size sizeThatFits(Size) const override { return image_ ? image_->size() : Size{}; }

 private:
  ImagePtr image_, highlightedImage_;
  bool highlighted_ = false;
};

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White)
      : View(Rect(0, 0, style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20,
                  style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20)),
        style_(style) {
    // A new indicator is not animating and hidesWhenStopped_ starts true, so it begins hidden
    // until startAnimating().
    setHidden(hidesWhenStopped_);
  }

  ActivityIndicatorViewStyle style() const { return style_; }
  void setStyle(ActivityIndicatorViewStyle s) { style_ = s; }
  void startAnimating() {
    animating_ = true;
    setHidden(false);
  }
  void stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
  }
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // Turning the option off does not bring back an indicator that is already hidden;
    // startAnimating() or setHidden(false) does.
    if (h && !animating_) setHidden(true);
  }
  const Color& color() const { return color_; }
  void setColor(const Color& c) { color_ = c; }

 protected:
  void describeSelf(std::string& out) const override {
    if (animating_) out += " animating";
  }

 private:
  ActivityIndicatorViewStyle style_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  Color color_ = Color::whiteColor();
};

}  // namespace ui
