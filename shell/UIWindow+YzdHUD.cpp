/*
 * Shows one small HUD over a window: a spinner with text, a tick or cross that leaves by itself,
 * or the dismissal of what is up. The calls work on four shared views, made on first use and kept
 * in one HudState, and the plate's alpha doubles as the test for being shown. Appearing shrinks
 * the views to normal size while they fade in, and leaving enlarges them while they fade out. Each
 * accepted call raises the generation number, which cuts off the later steps of an earlier tick or
 * cross.
 */
#include "shell/UIWindow+YzdHUD.h"

#include <chrono>

#include "platform/ui/image.h"

namespace {

struct HudState {
  std::shared_ptr<YzdHUDBackgroundView> plate;
  std::shared_ptr<YzdHUDImageView> image;
  std::shared_ptr<YzdHUDLabel> label;
  std::shared_ptr<YzdHUDIndicator> spinner;
  // Set by the first showHUDWithText call, which adds the views to its window and places them;
  // later calls skip that part.
  bool installed = false;
  // Bumped by every call that is not ignored: the chained steps of a tick or cross run only while
  // it is still the one they were started with.
  unsigned long generation = 0;
};

HudState& hud() {
  static HudState s;
  static const bool hooked = [] {
    // A fresh start of the application object (each screen test) also starts a fresh HUD.
    ui::Application::sharedApplication().addResetHook(resetYzdHUDForTesting);
    return true;
  }();
  (void)hooked;
  return s;
}

ui::Rect sized(double w, double h) { return {0, 0, w, h}; }

// Normal size: bounds of 100 by 100 give a plate of 100 and an image of 100 / 2.5 - 5 = 35.
void comeTimeBounds(const ui::Rect& b) {
  const double w = b.width(), h = b.height();
  YzdHUDBackgroundView::shareHUDView()->setBounds(sized(w, h));
  YzdHUDImageView::shareHUDView()->setBounds(sized(w / 2.5 - 5, h / 2.5 - 5));
}

// Enlarged size, used before appearing and after leaving: for 100 by 100 a plate of 150 and an
// image of 70.
void goTimeBounds(const ui::Rect& b) {
  const double w = b.width(), h = b.height();
  YzdHUDBackgroundView::shareHUDView()->setBounds(sized(1.5 * w, 1.5 * h));
  YzdHUDImageView::shareHUDView()->setBounds(sized(2 * (w / 2.5 - 5), 2 * (h / 2.5 - 5)));
}

void comeTimeAlpha(double alpha, bool withImage) {
  YzdHUDBackgroundView::shareHUDView()->setAlpha(alpha);
  YzdHUDLabel::shareHUDView()->setAlpha(1);
  if (withImage) YzdHUDImageView::shareHUDView()->setAlpha(1);
}

// A change of 0.01 can hardly be seen but gives the animation something to run for stayTime; with
// nothing changed it could end at once.
void stayTimeAlpha(double alpha) { YzdHUDBackgroundView::shareHUDView()->setAlpha(alpha - 0.01); }

void goTimeInit() {
  YzdHUDBackgroundView::shareHUDView()->setAlpha(0);
  YzdHUDImageView::shareHUDView()->setAlpha(0);
  YzdHUDLabel::shareHUDView()->setAlpha(0);
  YzdHUDIndicator::shareHUDView()->stopAnimating();
}

// The exact comparison works because hiding sets the alpha to 0 outright.
bool isShowing() { return YzdHUDBackgroundView::shareHUDView()->alpha() != 0; }

void showLoading(const std::string& text, double backgroundAlpha, const ui::Rect& bounds, double comeTime) {
  // A loading call while the HUD is up is ignored, so its text does not replace the one shown.
  if (isShowing()) return;
  ++hud().generation;
  YzdHUDLabel::shareHUDView()->setText(text);
  YzdHUDIndicator::shareHUDView()->stopAnimating();
  YzdHUDImageView::shareHUDView()->setAlpha(0);
  ui::View::animateWithDuration(comeTime, [&] {
    comeTimeBounds(bounds);
    comeTimeAlpha(backgroundAlpha, false);
  }, [](bool) {});
  YzdHUDIndicator::shareHUDView()->startAnimating();
}

void showPhoto(const std::string& text, const char* imageName, double backgroundAlpha, const ui::Rect& bounds,
               double comeTime, double stayTime, double goTime) {
  auto spinner = YzdHUDIndicator::shareHUDView();
  // There are three starts. A running spinner gives way to the image, which begins at double size
  // on the plate already up. A HUD that is up without a spinner makes the call ignored. A hidden
  // one starts enlarged and transparent.
  if (spinner->isAnimating()) {
    spinner->stopAnimating();
    const double w = bounds.width(), h = bounds.height();
    YzdHUDImageView::shareHUDView()->setBounds(sized(2 * (w / 2.5 - 5), 2 * (h / 2.5 - 5)));
  } else if (isShowing()) {
    return;
  } else {
    goTimeBounds(bounds);
    goTimeInit();
  }
  const unsigned long generation = ++hud().generation;
  YzdHUDLabel::shareHUDView()->setText(text);
  YzdHUDImageView::shareHUDView()->setImage(ui::Image::imageNamed(imageName));
  ui::View::animateWithDuration(comeTime, [&] {
    comeTimeBounds(bounds);
    comeTimeAlpha(backgroundAlpha, true);
  }, [=](bool) {
    // Differs once a dismissal or a newer call has raised the count; the remaining steps are then
    // dropped, so they cannot hide the newer HUD.
    if (hud().generation != generation) return;
    ui::View::animateWithDuration(stayTime, [&] { stayTimeAlpha(backgroundAlpha); }, [=](bool) {
      if (hud().generation != generation) return;
      ui::View::animateWithDuration(goTime, [&] {
        goTimeBounds(bounds);
        goTimeInit();
      }, [](bool) {});
    });
  });
}

void showDismiss(const ui::Rect& bounds, double goTime) {
  // Raised even when nothing is shown, so that a tick or cross still waiting to leave takes no
  // further step.
  ++hud().generation;
  auto spinner = YzdHUDIndicator::shareHUDView();
  if (spinner->isAnimating()) spinner->stopAnimating();
  YzdHUDLabel::shareHUDView()->setText({});
  YzdHUDImageView::shareHUDView()->setImage(nullptr);
  ui::View::animateWithDuration(goTime, [&] {
    goTimeBounds(bounds);
    goTimeInit();
  }, [](bool) {});
}

}  // namespace

std::shared_ptr<YzdHUDBackgroundView> YzdHUDBackgroundView::shareHUDView() {
  auto& v = hud().plate;
  if (!v) {
    v = std::make_shared<YzdHUDBackgroundView>();
    // Starts transparent, so isShowing is false before the first show.
    v->setAlpha(0);
    v->layer().masksToBounds = true;
    v->layer().cornerRadius = 5;
    v->setBarStyle(ui::BarStyle::BlackTranslucent);
  }
  return v;
}

std::shared_ptr<YzdHUDImageView> YzdHUDImageView::shareHUDView() {
  auto& v = hud().image;
  if (!v) {
    v = std::make_shared<YzdHUDImageView>();
    v->setAlpha(0);
  }
  return v;
}

std::shared_ptr<YzdHUDLabel> YzdHUDLabel::shareHUDView() {
  auto& v = hud().label;
  if (!v) {
    v = std::make_shared<YzdHUDLabel>();
    v->setAlpha(0);
    v->setNumberOfLines(0);
    v->setTextAlignment(ui::TextAlignment::Center);
    v->setBackgroundColor(ui::Color::clearColor());
    v->setTextColor(ui::Color::whiteColor());
  }
  return v;
}

std::shared_ptr<YzdHUDIndicator> YzdHUDIndicator::shareHUDView() {
  auto& v = hud().spinner;
  if (!v) v = std::make_shared<YzdHUDIndicator>(ui::ActivityIndicatorViewStyle::WhiteLarge);
  return v;
}

// Halves are rounded up: three ASCII letters make 3 halves and give 2, two 3-byte characters make
// 4 and also give 2.
int textLength(const std::string& text) {
  // Counted in halves: a UTF-16 unit of a character that takes 3 UTF-8 bytes is two halves, any
  // other unit one.
  long halves = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off at the end takes just the bytes left, so the loop stops exactly at the
    // end of the text.
    if (i + n > text.size()) n = text.size() - i;
    halves += n == 3 ? 2 : n == 4 ? 2 : 1;  // a character beyond U+FFFF: two half-weight units
    i += n;
  }
  return static_cast<int>((halves + 1) / 2);
}

void showHUDWithText(ui::Window* window, const std::string& text, unsigned type, bool enabled) {
  if (!window) return;
  const ui::Rect wb = window->bounds();
  showHUDWithText(window, text, type, enabled, ui::Rect(0, 0, 100, 100), {wb.width() / 2, wb.height() / 2}, 1.0, 0.15,
                  1.0, 0.15);
}

void showHUDWithText(ui::Window* window, const std::string& text, unsigned type, bool enabled, const ui::Rect& bounds,
                     ui::Point center, double backgroundAlpha, double comeTime, double stayTime, double goTime) {
  if (!window) return;
  auto plate = YzdHUDBackgroundView::shareHUDView();
  auto image = YzdHUDImageView::shareHUDView();
  auto label = YzdHUDLabel::shareHUDView();
  auto spinner = YzdHUDIndicator::shareHUDView();
  const double w = bounds.width(), h = bounds.height();
  if (!hud().installed) {
    hud().installed = true;
    window->addSubview(plate);
    window->addSubview(image);
    window->addSubview(label);
    window->addSubview(spinner);
    plate->setCenter(center);
    label->setCenter({center.x, center.y + h / 3.5});
    image->setCenter({center.x, center.y - h / 6});
    spinner->setCenter({center.x, center.y - h / 6});
    goTimeBounds(bounds);
  }
  label->setBounds(sized(w, h / 2 - 10));
  // For a width of 100, length 5 gives 95 and leaves the font alone, while length 6 gives 112 and
  // takes the 15-point one.
  if (17.0 * textLength(text) + 10 >= w) label->setFont(ui::Font::systemFontOfSize(15));
  // Applied before the switch, so it also holds for a call that is then ignored.
  window->setUserInteractionEnabled(enabled);
  switch (type) {
    case 0: showLoading(text, backgroundAlpha, bounds, comeTime); break;
    case 1: showPhoto(text, "HUD_YES", backgroundAlpha, bounds, comeTime, stayTime, goTime); break;
    case 2: showPhoto(text, "HUD_NO", backgroundAlpha, bounds, comeTime, stayTime, goTime); break;
    case 3: showDismiss(bounds, goTime); break;
    default: break;
  }
}

void resetYzdHUDForTesting() {
  auto& s = hud();
  for (ui::View* v : std::initializer_list<ui::View*>{s.plate.get(), s.image.get(), s.label.get(), s.spinner.get()}) {
    if (v) v->removeFromSuperview();
  }
  // The count goes on: steps still pending from before must never take the fresh HUD for theirs.
  const unsigned long generation = s.generation + 1;
  // Drops the views and clears installed, so the next call makes new ones and adds them to its own
  // window.
  s = HudState{};
  s.generation = generation;
}
