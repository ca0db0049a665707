/*
 * Turns the visible state of the interface into text lines and logs how they change. Every 100 ms
 * a look collects the current lines for screens, alerts and the HUD, compares them with those of
 * the previous look, and logs the differences. Lines are compared by their whole text, so a
 * changed title or message reads as one thing going and another coming. What appears and vanishes
 * between two looks is not logged.
 */
#include "app/screen_log.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <typeinfo>

#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "shell/UIWindow+YzdHUD.h"

namespace {

constexpr std::chrono::milliseconds kLookInterval{100};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string describeScreen(const char* role, const ui::ViewController& screen) {
  std::string line = std::string(role) + ": " + ScreenLog::screenName(screen);
  if (!screen.title().empty()) line += " " + quoted(screen.title());
  return line;
}

// The screen a person looks at inside a container: a navigation controller's top screen.
const ui::ViewController* visibleIn(const ui::ViewController* vc) {
  // Loops because a navigation controller can sit inside another. One with an empty stack is
  // itself the result.
  while (auto* nav = dynamic_cast<const ui::NavigationController*>(vc)) {
    auto top = nav->topViewController();
    if (!top) break;
    vc = top.get();
  }
  return vc;
}

std::string describeHud() {
  auto plate = YzdHUDBackgroundView::shareHUDView();
  auto label = YzdHUDLabel::shareHUDView();
  auto image = YzdHUDImageView::shareHUDView();
  auto spinner = YzdHUDIndicator::shareHUDView();
  // An empty result means no HUD shows: a piece is missing, the plate is in no view, or it is
  // fully transparent.
  if (!plate || !label || !image || !spinner || !plate->superview() || plate->alpha() == 0) return {};
  std::string kind = "HUD";
  // A turning spinner wins over an image. Otherwise "HUD_NO" is a cross and any other visible
  // image a tick; with neither, the line is plain "HUD".
  if (spinner->isAnimating()) {
    kind += " busy";
  } else if (image->image() && image->alpha() != 0) {
    kind += image->image()->name() == "HUD_NO" ? " cross" : " tick";
  }
  return kind + ": " + quoted(label->text());
}

}  // namespace

std::string ScreenLog::screenName(const ui::ViewController& screen) {
  const char* mangled = typeid(screen).name();
  int status = 0;
  // The demangler allocates its result with malloc, so it is copied into name and then freed.
  // "19LoginViewController" becomes "LoginViewController"; if demangling fails, the raw name is
  // used, and freeing null does nothing.
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && plain) ? plain : mangled;
  std::free(plain);
  return name;
}

std::vector<std::string> ScreenLog::describe(ui::Window& window) {
  std::vector<std::string> lines;
  const ui::ViewController* root = window.rootViewController().get();
  if (const ui::ViewController* top = visibleIn(root)) {
    lines.push_back(describeScreen("screen", *top));
    const ui::ViewController* on = top;
    // Follows the chain of presentations, since a presented screen can present another.
    for (auto p = on->presentedViewController(); p; p = p->presentedViewController()) {
      lines.push_back(describeScreen("presented", *visibleIn(p.get())));
    }
    // The container can present screens as well as its top screen. When root is itself the top,
    // its chain has already been listed.
    if (root != top) {
      for (auto p = root->presentedViewController(); p; p = p->presentedViewController()) {
        lines.push_back(describeScreen("presented", *visibleIn(p.get())));
      }
    }
  }
  // Alerts come from the application, not from this window's controllers, so they are listed even
  // when the window has no root.
  for (const auto& alert : ui::Application::sharedApplication().visibleAlerts()) {
    std::string line = std::string(alert->isActionSheet() ? "sheet: " : "alert: ") + quoted(alert->title());
    if (!alert->message().empty()) line += " " + quoted(alert->message());
    std::string buttons;
    for (const auto& b : alert->buttonTitles()) buttons += (buttons.empty() ? "" : ", ") + b;
    line += " [" + buttons + "]";
    lines.push_back(line);
  }
  if (auto hud = describeHud(); !hud.empty()) lines.push_back(hud);
  return lines;
}

std::unique_ptr<ScreenLog> ScreenLog::start(std::weak_ptr<ui::Window> window, Log log) {
  std::unique_ptr<ScreenLog> watcher(new ScreenLog(std::move(window), std::move(log)));
  // The first look runs before start returns, so what already shows is logged at once.
  watcher->look();
  return watcher;
}

ScreenLog::ScreenLog(std::weak_ptr<ui::Window> window, Log log)
    : window_(std::move(window)), log_(std::move(log)) {}

// The posted look holds a bare this, so it is cancelled here.
ScreenLog::~ScreenLog() { timer_.cancel(); }

void ScreenLog::look() {
  // The watcher doesn't keep the window alive. Once it is gone, looks go on but log nothing.
  if (auto window = window_.lock()) {
    auto now = describe(*window);
    // What went away, then what came; a line that stays is not repeated.
    for (const auto& line : shown_) {
      // No "gone" line for a screen, because the next screen's line already tells it. A HUD going
      // from busy "Saving" to tick "Saved" logs the first as gone, then the second.
      if (std::find(now.begin(), now.end(), line) == now.end() && line.rfind("screen:", 0) != 0) {
        log_("gone: " + line);
      }
    }
    for (const auto& line : now) {
      if (std::find(shown_.begin(), shown_.end(), line) == shown_.end()) log_(line);
    }
    shown_ = std::move(now);
  }
  timer_ = fnd::MainQueue::main().postAfter(kLookInterval, [this] { look(); });
}
