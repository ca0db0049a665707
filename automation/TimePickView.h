#pragma once
// TimePickView: a time-of-day wheel on a white card over a dimmed background, with a confirm
// button that has no action of its own. Its user sets the wheel's date, gives the confirm button a
// tag and an action (held weakly, as every control action bound to a target), puts the view on the
// window with slideInOverWindow() and, in its action, reads the wheel and closes the view with
// slideOutAndRemove(). A tap on the dimmed background closes it reporting nothing.
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"

class TimePickView : public ui::View {
 public:
  static std::shared_ptr<TimePickView> create(const ui::Rect& frame);
  explicit TimePickView(const ui::Rect& frame) : ui::View(frame) {}

  const std::shared_ptr<ui::DatePicker>& timePick() const { return timePick_; }
  const std::shared_ptr<ui::Button>& clearBtn() const { return clearBtn_; }
  const std::shared_ptr<ui::View>& card() const { return card_; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }

  void tapHandle();
  bool isClosing() const { return closing_; }

 private:
  void setUp();
  std::shared_ptr<ui::DatePicker> timePick_;
  std::shared_ptr<ui::Button> clearBtn_;
  std::shared_ptr<ui::View> card_;
  std::shared_ptr<ui::Label> title_;
  bool closing_ = false;
};
