// The search panel of the memory-card playback screen: over a dimmed window, a white card with
// the recording type (three buttons, tags 901 scheduled, 902 alarm, 903 both; 903 to begin with),
// the month to search (digits only, yyyymm) and the confirm button (`clearBtn`, the screen
// registers its own action on it). It slides in from the right over the key window and slides out
// and removes itself when the dimmed background is tapped or the screen closes it; it moves up so
// the card stays above the keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"

class MonVideoChView : public ui::View, public ui::TextFieldDelegate {
 public:
  static constexpr double kSlideDuration = 0.3;
  static constexpr double kCardWidth = 300, kCardHeight = 200;
  static constexpr long kTypeTagBase = 900;

  // initWithFrame: the dimmed background, the card and the keyboard observer.
  static std::shared_ptr<MonVideoChView> create(const ui::Rect& frame);
  explicit MonVideoChView(const ui::Rect& frame) : ui::View(frame) {}

  const std::shared_ptr<ui::TextField>& dateTextField() const { return dateTextField_; }
  const std::shared_ptr<ui::Button>& clearBtn() const { return clearBtn_; }
  const std::shared_ptr<ui::View>& card() const { return card_; }
  int64_t videoType() const { return videoType_; }
  ui::Button* lastBtn() const { return lastBtn_.get(); }

  // A type button: it becomes the selected one and sets videoType to its tag - 900.
  void chooseVideoType(ui::Button* sender);
  // Slides out to the right, then stops following the keyboard and leaves the window.
  void tapHandle();
  void keyboardWillChangeFrame(const fnd::Notification& notification);
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
  bool shouldChangeCharactersInRange(ui::TextField& field, ui::Range range, const std::string& replacement) override;
  // True when every character is a decimal digit 0-9 (also for the empty text: deleting works).
  static bool validateNumber(const std::string& text);

 private:
  void creatSearchView();
  void regNotification();

  std::shared_ptr<ui::View> card_;
  std::shared_ptr<ui::TextField> dateTextField_;
  std::shared_ptr<ui::Button> clearBtn_;
  std::shared_ptr<ui::Button> lastBtn_;
  int64_t videoType_ = 3;
  bool closing_ = false;
  fnd::ObserverToken keyboardObserver_;
};
