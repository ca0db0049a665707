/*
 * Lays a dimmed full-screen view and a card with a title, a time wheel and a button over each
 * other, and slides the whole away on a tap outside the card. Instances come from create(), which
 * calls setUp() only once a shared pointer owns the view, because setUp() hands the view itself to
 * the tap recognizer.
 */
#include "automation/TimePickView.h"

#include "automation/ListView.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/text.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/window.h"

std::shared_ptr<TimePickView> TimePickView::create(const ui::Rect& frame) {
  auto view = std::make_shared<TimePickView>(frame);
  view->setUp();
  return view;
}

void TimePickView::setUp() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double W = screen.size.width, H = screen.size.height;

  auto dim = std::make_shared<ui::View>(screen);
  dim->setBackgroundColor(ui::Color::blackColor());
  dim->setAlpha(0.4);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->addTarget(self<TimePickView>(), &TimePickView::tapHandle);
  dim->addGestureRecognizer(tap);
  addSubview(dim);

  // The card is a sibling above the dimmed view, so the 0.4 alpha does not fade it. Its parts
  // stack to its full height: with H = 480, title 40, wheel 160 and button 40 fill the 240 of H /
  // 2.
  card_ = std::make_shared<ui::View>(ui::Rect(10, H / 4, W - 20, H / 2));
  card_->setBackgroundColor(ui::Color::whiteColor());
  card_->layer().cornerRadius = 8;
  addSubview(card_);

  title_ = std::make_shared<ui::Label>(ui::Rect(10, 0, (W - 20) / 3, H / 12));
  title_->setText(fnd::localized("time_select"));
  title_->setFont(ui::Font::systemFontOfSize(20));
  title_->setAdjustsFontSizeToFitWidth(true);
  title_->setTextColor(ui::Color::grayColor());
  card_->addSubview(title_);

  timePick_ = std::make_shared<ui::DatePicker>(ui::Rect(0, H / 12, W - 20, H / 3));
  timePick_->setBackgroundColor(ui::Color::lightGrayColor());
  timePick_->setDatePickerMode(ui::DatePickerMode::Time);
  if (auto midnight = fnd::parseDate("00:00", "HH:mm")) timePick_->setDate(*midnight);
  card_->addSubview(timePick_);

  clearBtn_ = std::make_shared<ui::Button>(ui::Rect(0, 5 * H / 12, W - 20, H / 12), ui::ButtonType::Custom);
  clearBtn_->setTitle(fnd::localized("determine"), ui::ControlStateNormal);
  clearBtn_->titleLabel().setFont(ui::Font::systemFontOfSize(17));
  clearBtn_->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
  card_->addSubview(clearBtn_);
}

void TimePickView::tapHandle() {
  // A further tap during the slide-out stops here, so the removal is not started twice.
  if (closing_) return;
  closing_ = true;
  slideOutAndRemove(self<TimePickView>());
}
