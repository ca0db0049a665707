// ScreenInputs: what one screen hands another that it opened by identifier. The opener
// instantiates the screen from the storyboard, casts it to ScreenInputs and sets the inputs the
// screen takes before the push; every input has an empty default, so a screen takes only its own
// and a record of another type is ignored by the screen (it logs it).
//
//   opration    1 the form adds a new record, 0 it edits the record handed over
//   model       the record the screen shows or edits (DeviceModel, RoomModel, SceneManagerModel...)
//   index       a row position (the camera form's next "id")
//   buttonTitle the title of the row that opened the screen (the log screen)
//   sceneModel  an automation action a device screen writes its key code into (the editor's own
//               object, never a copy)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Record;
}
class SceneDeviceModel;

class ScreenInputs {
 public:
  virtual ~ScreenInputs() = default;
  virtual void setOpration(int64_t) {}
  virtual void setModel(std::shared_ptr<fnd::Record>) {}
  virtual void setIndex(int64_t) {}
  virtual void setButtonTitle(std::string) {}
  virtual void setSceneModel(std::shared_ptr<SceneDeviceModel>) {}
};
