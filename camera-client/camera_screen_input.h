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
