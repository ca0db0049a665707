// The in-app banner: a strip across the top of the key window, above the screens and the HUD,
// that shows a received notification's text. A tap runs the banner's action with the banner (the
// action usually dismisses it); left alone it hides after kShowSeconds; a tapped banner stays
// until it is dismissed. Showing a new banner replaces the one showing.
//
// ui::Application::reset() forgets the banner (each screen test starts without one).
// Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/main_queue.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace svc {

class InAppBanner : public ui::View {
 public:
  using TapAction = std::function<void(InAppBanner& banner)>;
  static constexpr double kShowSeconds = 5;
  static constexpr double kHeight = 64;

  // Null when there is no key window (nothing is shown).
  static std::shared_ptr<InAppBanner> show(const std::string& text, TapAction tapAction);
  // The banner showing now, or null.
  static std::shared_ptr<InAppBanner> current();
  static void resetForTesting();

  explicit InAppBanner(const ui::Rect& frame);
  // Removes the banner from the window; nothing when it is already gone.
  void dismiss();
  const std::string& text() const { return label_->text(); }
  ui::Label* label() const { return label_.get(); }

 private:
  void tapped();
  std::shared_ptr<ui::Label> label_;
  TapAction action_;
  fnd::TimerHandle hide_;
};

}  // namespace svc
