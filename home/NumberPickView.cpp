/*
 * Puts a full-screen picker over the key window: a dimmed backdrop and a white panel of round
 * keys, four to a row. show() creates it off the right edge, fills it and slides it in; a key
 * reports its text and the picker's tag to the delegate, then closes through the same path as a
 * tap on the backdrop. One closing flag covers both ways out, so a picker answers at most once.
 */
#include "home/NumberPickView.h"

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/window.h"

namespace {

// The 220 and 200 in setTitleArr already include this size, so a change here must be carried into
// them.
constexpr double kKeySide = 50;

}  // namespace

NumberPickView::NumberPickView(const ui::Rect& frame) : ui::View(frame) {}

void NumberPickView::build() {
  // Runs from whichever setter comes first rather than from the constructor, because self() needs
  // an object that a shared pointer already owns.
  if (built_) return;
  built_ = true;
  const double w = ui::Screen::mainScreen().bounds().size.width;
  const double h = ui::Screen::mainScreen().bounds().size.height;

  dimView_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
  dimView_->setBackgroundColor(ui::Color::blackColor());
  dimView_->setAlpha(0.4);
  // The picker owns the backdrop, which owns this recogniser; a strong capture would close a cycle
  // and keep the picker alive for good.
  std::weak_ptr<NumberPickView> weak = self<NumberPickView>();
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object*) {
    if (auto picker = weak.lock()) picker->tapHandle();
  });
  dimView_->addGestureRecognizer(tap);
  addSubview(dimView_);

  bgWhiteView_ = std::make_shared<ui::View>(ui::Rect(10, h / 4, w - 20, h / 2));
  bgWhiteView_->setBackgroundColor(ui::Color::whiteColor());
  bgWhiteView_->layer().cornerRadius = 10;
  // Added beside the backdrop, not inside it, so the panel does not take on its 0.4 alpha or its
  // closing tap.
  addSubview(bgWhiteView_);

  titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, w - 20, 50));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setFont(ui::Font::systemFontOfSize(20));
  bgWhiteView_->addSubview(titleLabel_);
}

void NumberPickView::setTitle(std::string title) {
  build();
  title_ = std::move(title);
  titleLabel_->setText(title_);
}

void NumberPickView::setTitleArr(std::vector<std::string> titles) {
  build();
  // Old keys leave the panel first, so a second call replaces the set instead of stacking on it.
  for (auto& key : keys_) key->removeFromSuperview();
  keys_.clear();
  titleArr_ = std::move(titles);
  const double w = ui::Screen::mainScreen().bounds().size.width;
  const double h = ui::Screen::mainScreen().bounds().size.height;
  // 220 is four keys plus the panel's 20 of side margin, leaving five equal gaps. A width of 320
  // gives gaps of 20 and keys at 20, 90, 160 and 230.
  const double gap = (w - 220) / 5;
  // 200 is the title's 50 plus three rows of keys, so the spacing suits up to twelve titles. A
  // height of 480 gives a step of 60 and rows at 50, 110 and 170.
  const double rowStep = (h / 2 - 200) / 4 + kKeySide;
  std::weak_ptr<NumberPickView> weak = self<NumberPickView>();
  for (std::size_t i = 0; i < titleArr_.size(); ++i) {
    const double x = gap + (gap + kKeySide) * static_cast<double>(i % 4);
    const double y = 50 + rowStep * static_cast<double>(i / 4);
    auto key = std::make_shared<ui::Button>(ui::Rect(x, y, kKeySide, kKeySide), ui::ButtonType::Custom);
    key->layer().cornerRadius = kKeySide / 2;
    key->layer().borderWidth = 1;
    key->layer().borderColor = ui::Color::grayColor();
    key->titleLabel().setFont(ui::Font::systemFontOfSize(15));
    key->setTitle(titleArr_[i], ui::ControlStateNormal);
    key->setTitleColor(ui::Color::grayColor(), ui::ControlStateNormal);
    key->addTarget(this, [weak](ui::Object* sender) {
      if (auto picker = weak.lock()) picker->passBtn(dynamic_cast<ui::Button*>(sender));
    }, ui::ControlEventTouchUpInside);
    bgWhiteView_->addSubview(key);
    keys_.push_back(key);
  }
}

// Returns null when there is no key window. Otherwise the window holds the picker, so the caller
// need not keep the result.
std::shared_ptr<NumberPickView> NumberPickView::show(const std::string& title, std::vector<std::string> titles,
                                                     std::weak_ptr<NumPickViewDelegate> delegate, long tag) {
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return nullptr;
  const double w = ui::Screen::mainScreen().bounds().size.width;
  const double h = ui::Screen::mainScreen().bounds().size.height;
  auto picker = std::make_shared<NumberPickView>(ui::Rect(w, 0, w, h));
  picker->setTitle(title);
  picker->setTitleArr(std::move(titles));
  picker->setDelegate(std::move(delegate));
  picker->setTag(tag);
  window->addSubview(picker);
  std::weak_ptr<NumberPickView> weak = picker;
  ui::View::animateWithDuration(kSlideDuration, [weak, w, h] {
    if (auto p = weak.lock()) p->setFrame(ui::Rect(0, 0, w, h));
  });
  return picker;
}

void NumberPickView::passBtn(ui::Button* sender) {
  if (closing_ || !sender) return;
  // Only the text and tag are passed on, so keys with equal titles look the same to the delegate.
  // If the delegate has gone, the picker still closes.
  if (auto d = delegate_.lock()) d->numPickViewDidClickButtonTitle(sender->titleForState(ui::ControlStateNormal), tag());
  tapHandle();
}

void NumberPickView::tapHandle() {
  // Further taps during the slide out are dropped here and in passBtn.
  if (closing_) return;
  closing_ = true;
  const double w = ui::Screen::mainScreen().bounds().size.width;
  const double h = ui::Screen::mainScreen().bounds().size.height;
  // The picker keeps itself alive until the slide ends and it leaves the window.
  auto keep = self<NumberPickView>();
  ui::View::animateWithDuration(
      kSlideDuration, [keep, w, h] { keep->setFrame(ui::Rect(w, 0, w, h)); },
      [keep](bool) { keep->removeFromSuperview(); });
}

void NumberPickView::dismissSilently() {
  // The flag and delegate are dealt with before removal, since the window may hold the last
  // reference. There is no slide, and the delegate hears nothing.
  closing_ = true;
  delegate_.reset();
  removeFromSuperview();
}
