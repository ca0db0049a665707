/*
 * Moves the client into an otherwise empty posted block, whose destruction drops that reference on
 * the main queue.
 */
#include "camera-client/camera_screen_input.h"

#include "camera-client/QVMCamera.h"
#include "platform/foundation/main_queue.h"

CameraScreenInput::~CameraScreenInput() = default;

void releaseCameraOffItsThreads(std::shared_ptr<QVMCamera>& camera) {
  if (camera && !fnd::MainQueue::main().isCurrent()) fnd::MainQueue::main().post([c = std::move(camera)] {});
}
