// Pictures from a camera client's loop thread to a view on the main queue, without waiting: the
// loop leaves its picture in a one-picture slot and posts a main-queue turn only when none is
// pending, so a newer picture replaces one not yet shown and a stalled main queue holds one
// picture. A loop never waits on the main queue here (a stop on the main queue joins the loop).
// The pending turn holds the hand-over weakly: once its owner (the screen) is gone, nothing is
// shown.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/image.h"

class CameraPictureHandOver : public std::enable_shared_from_this<CameraPictureHandOver> {
 public:
  using Show = std::function<void(const ui::ImagePtr&)>;

  // show runs on the main queue with the newest picture.
  static std::shared_ptr<CameraPictureHandOver> create(Show show);

  // Any thread. A null picture is skipped.
  void handOver(ui::ImagePtr picture);
  // Pictures replaced before they were shown (for tests and benchmarks).
  long replaced() const;

  explicit CameraPictureHandOver(Show show) : show_(std::move(show)) {}

 private:
  void showPending();

  const Show show_;
  mutable std::mutex m_;
  ui::ImagePtr pending_;
  bool posted_ = false;
  long replaced_ = 0;
};
