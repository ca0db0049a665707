// What a person sees, as log lines (`make run`): the screen on top of the navigation stack and
// any screen it presents, the alerts that are up (title, message, buttons) and the window HUD
// (busy, tick or cross, and its text). The watcher looks at the key window a few times a second on
// the main queue and logs each change once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/main_queue.h"

namespace ui {
class Window;
class ViewController;
}

class ScreenLog {
 public:
  using Log = std::function<void(const std::string&)>;

  // Starts watching the window; destroying the result stops it.
  static std::unique_ptr<ScreenLog> start(std::weak_ptr<ui::Window> window, Log log);
  ~ScreenLog();

  // The lines describing what shows now, one per thing (tests and the first look).
  static std::vector<std::string> describe(ui::Window& window);

  // The class name a screen is known by in the log ("LoginViewController").
  static std::string screenName(const ui::ViewController& screen);

 private:
  ScreenLog(std::weak_ptr<ui::Window> window, Log log);
  void look();

  std::weak_ptr<ui::Window> window_;
  Log log_;
  std::vector<std::string> shown_;
  fnd::TimerHandle timer_;
};
