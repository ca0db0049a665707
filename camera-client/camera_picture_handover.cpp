/*
 * Guards the picture slot and the posted_ flag with one lock, so handOver on any thread and
 * showPending on the main queue agree on whether a turn is due.
 */
#include "camera-client/camera_picture_handover.h"

#include "platform/foundation/main_queue.h"

std::shared_ptr<CameraPictureHandOver> CameraPictureHandOver::create(Show show) {
  return std::make_shared<CameraPictureHandOver>(std::move(show));
}

void CameraPictureHandOver::handOver(ui::ImagePtr picture) {
  if (!picture) return;
  {
    std::lock_guard<std::mutex> g(m_);
    if (pending_) ++replaced_;
    pending_ = std::move(picture);
    if (posted_) return;
    posted_ = true;
  }
  std::weak_ptr<CameraPictureHandOver> weak = weak_from_this();
  fnd::MainQueue::main().post([weak] {
    if (auto self = weak.lock()) self->showPending();
  });
}

long CameraPictureHandOver::replaced() const {
  std::lock_guard<std::mutex> g(m_);
  return replaced_;
}

void CameraPictureHandOver::showPending() {
  ui::ImagePtr picture;
  {
    // Slot and flag are cleared together, so a picture arriving afterwards posts its own turn.
    // show_ runs outside the lock and cannot hold up handOver.
    std::lock_guard<std::mutex> g(m_);
    picture = std::move(pending_);
    posted_ = false;
  }
  if (picture && show_) show_(picture);
}
