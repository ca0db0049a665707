/*
 * Builds a modal search card in code and keeps its choices for the screen that opened it. The
 * factory lays out the dimmed layer, then the card, then starts following the keyboard; the type
 * buttons write the chosen type, and the text field accepts digits alone. Closing runs through one
 * animated path that ends both the keyboard observation and the panel's place in the view tree.
 */
#include "camera-client/MonVideoChView.h"

#include "platform/foundation/localization.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "shell/UIButton+FillColor.h"

namespace {

const ui::Color kPanelBlue = ui::Color::colorWithRed(0.0645, 0.6305, 1.0, 1.0);

}  // namespace

// Use this instead of the constructor alone: the set-up steps call shared_from_this, which needs a
// shared_ptr to own the panel already.
std::shared_ptr<MonVideoChView> MonVideoChView::create(const ui::Rect& frame) {
  auto panel = std::make_shared<MonVideoChView>(frame);
  auto dim = std::make_shared<ui::View>(ui::Screen::mainScreen().bounds());
  dim->setBackgroundColor(ui::Color::blackColor());
  dim->setAlpha(0.4);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->addTarget(panel, &MonVideoChView::tapHandle);
  dim->addGestureRecognizer(tap);
  // Added before the card, so the card lies above the dimming. The tap recognizer sits on this
  // layer rather than on the panel.
  panel->addSubview(dim);
  panel->creatSearchView();
  panel->regNotification();
  return panel;
}

void MonVideoChView::creatSearchView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double W = kCardWidth;
  card_ = std::make_shared<ui::View>(ui::Rect((screen.size.width - W) / 2, (screen.size.height - kCardHeight) / 2, W,
                                              kCardHeight));
  card_->setBackgroundColor(ui::Color::whiteColor());
  addSubview(card_);

  auto title = std::make_shared<ui::Label>(ui::Rect(2, 2, W - 4, 43));
  title->setText(fnd::localized("search_videos"));
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setTextColor(ui::Color::whiteColor());
  title->setBackgroundColor(kPanelBlue);
  card_->addSubview(title);

  const char* typeKeys[] = {"Scheduled_recording", "Alarm_recording", "plan_or_alarm"};
  // Three buttons and two gaps of 10 fill the card between margins of 40: (300 - 100) / 3 is about
  // 66.7, so they start at about 40, 116.7 and 193.3 and the last ends at 260.
  const double w = (W - 100) / 3;
  auto self = std::static_pointer_cast<MonVideoChView>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<ui::Button>(ui::Rect(40 + i * (w + 10), 55, w, 40));
    b->setTag(kTypeTagBase + 1 + i);
    b->setTitle(fnd::localized(typeKeys[i]), ui::ControlStateNormal);
    b->titleLabel().setFont(ui::Font::systemFontOfSize(15));
    b->layer().borderWidth = 1;
    b->layer().borderColor = kPanelBlue;
    b->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    ::setBackgroundColor(*b, ui::Color::whiteColor(), ui::ControlStateNormal);
    ::setBackgroundColor(*b, kPanelBlue, ui::ControlStateSelected);
    b->addTarget(self, &MonVideoChView::chooseVideoType, ui::ControlEventTouchUpInside);
    card_->addSubview(b);
    // The preselected button has to agree with the videoType_ of 3 set after the loop, and
    // lastBtn_ has to point at it so that the first choice can deselect it.
    if (i == 2) {
      b->setSelected(true);
      lastBtn_ = b;
    }
  }
  videoType_ = 3;

  dateTextField_ = std::make_shared<ui::TextField>(ui::Rect(5, 105, W - 10, 40));
  dateTextField_->setPlaceholder(fnd::localized("et_hint_str"));
  dateTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
  dateTextField_->layer().borderWidth = 2;
  dateTextField_->layer().borderColor = kPanelBlue;
  dateTextField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
  card_->addSubview(dateTextField_);

  clearBtn_ = std::make_shared<ui::Button>(ui::Rect(2, 155, W - 4, 43));
  clearBtn_->setTitle(fnd::localized("determine"), ui::ControlStateNormal);
  clearBtn_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  ::setBackgroundColor(*clearBtn_, kPanelBlue, ui::ControlStateNormal);
  card_->addSubview(clearBtn_);
}

void MonVideoChView::regNotification() {
  // The panel owns the observer token, so the handler holds it weakly and does not keep it alive.
  std::weak_ptr<MonVideoChView> weak = std::static_pointer_cast<MonVideoChView>(shared_from_this());
  keyboardObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
      ui::kKeyboardWillChangeFrameNotification, [weak](const fnd::Notification& n) {
        if (auto panel = weak.lock()) panel->keyboardWillChangeFrame(n);
      });
}

void MonVideoChView::chooseVideoType(ui::Button* sender) {
  if (!sender) return;
  // Tapping the selected button again skips the swap and leaves it selected, so exactly one type
  // stays chosen. For another button, the search through the subviews finds the shared_ptr that
  // belongs to the raw sender.
  if (lastBtn_.get() != sender) {
    if (lastBtn_) lastBtn_->setSelected(false);
    // The button is one of the card's own.
    for (const auto& v : card_->subviews()) {
      if (v.get() == sender) lastBtn_ = std::static_pointer_cast<ui::Button>(v);
    }
  }
  sender->setSelected(true);
  videoType_ = sender->tag() - kTypeTagBase;
}

void MonVideoChView::tapHandle() {
  // A second tap during the 0.3 s slide would start another animation and another removal.
  if (closing_) return;
  closing_ = true;
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  // Both closures hold the panel strongly, so it lives until the completion has run even if its
  // owner lets go.
  auto self = std::static_pointer_cast<MonVideoChView>(shared_from_this());
  ui::View::animateWithDuration(
      kSlideDuration,
      [self, screen] { self->setFrame(ui::Rect(screen.size.width, 0, screen.size.width, screen.size.height)); },
      [self](bool) {
        self->keyboardObserver_ = fnd::ObserverToken();
        self->removeFromSuperview();
      });
}

// Shifts the origin of the bounds, which moves the contents up while the frame stays put. The sums
// rely on the panel being as tall as the screen, because the card is centred on the screen.
void MonVideoChView::keyboardWillChangeFrame(const fnd::Notification& notification) {
  const ui::Rect end = ui::keyboardFrameEnd(notification);
  const double duration = ui::keyboardAnimationDuration(notification);
  const double height = frame().size.height;
  const double keyboard = end.size.height;
  auto self = std::static_pointer_cast<MonVideoChView>(shared_from_this());
  auto moveTo = [self, duration](double y) {
    ui::View::animateWithDuration(duration, [self, y] {
      ui::Rect b = self->bounds();
      b.origin.y = y;
      self->setBounds(b);
    });
  };
  if (end.origin.y == height) {
    // The keyboard's top is at the panel's bottom edge, so it is hidden and the card returns to
    // the centre.
    moveTo(0);
  } else if (end.origin.y == height - keyboard && keyboard + 100 > height / 2) {
    // The card's bottom edge on the keyboard's top edge.
    moveTo(keyboard + 100 - height / 2);
  }
}

void MonVideoChView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  ui::View::touchesEnded(touches, event);
  if (dateTextField_) dateTextField_->endEditing(true);
}

// Judges the inserted text alone and as a whole: pasting "2024-05" is refused because of the dash,
// not trimmed to its digits.
bool MonVideoChView::shouldChangeCharactersInRange(ui::TextField&, ui::Range, const std::string& replacement) {
  return validateNumber(replacement);
}

bool MonVideoChView::validateNumber(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
