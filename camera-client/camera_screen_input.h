// How a camera screen takes the camera it shows: the opening screen hands its camera client
// over through this interface before the push (the same object, held strongly by the screen).
#pragma once

#include <memory>

class QVMCamera;

class CameraScreenInput {
 public:
  virtual ~CameraScreenInput();
  virtual void setM_pCamera(std::shared_ptr<QVMCamera>) {}
};

// For a camera screen's destructor. The client's reports hold their receiver while they run, so a
// screen's last release can come on one of the client's threads: the client is then let go on the
// main queue, never inside its own call (its teardown joins that very thread).
void releaseCameraOffItsThreads(std::shared_ptr<QVMCamera>& camera);
