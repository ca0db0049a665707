// The home screen's rows that come from the automation library: scenes, timers and the door. (The
// camera rows' link to the preview is in DetailViewController_camera.cpp.)
#include "automation/SceneTableViewCell.h"
#include "automation/TimerTableViewCell.h"
#include "core/cloud_protocol.h"
#include "home/DetailViewController.h"
#include "shell/UIButton+FillColor.h"

using fnd::Value;

namespace {

// The timer switch's request always names timer list 9.
constexpr int64_t kTimerRequestId = 9;

}  // namespace

// --- Scenes, timers and the door -------------------------------------------------------------

std::shared_ptr<ui::TableViewCell> DetailViewController::automationCell(
    ui::TableView& table, const ui::IndexPath& path, const std::shared_ptr<fnd::Record>& record) {
  // showIndex_ decides both which cell class is dequeued and what the record must be. A record of
  // another class casts to null, and automationRowCommand then sends nothing for that row. Null
  // comes back when the dequeued cell is of another class or the category is none of these three.
  switch (showIndex_) {
    case HomeCategoryScene:
    case HomeCategoryDoorAccess: {
      auto row = std::dynamic_pointer_cast<SceneTableViewCell>(
          table.dequeueReusableCellWithIdentifier(SceneTableViewCell::kReuseIdentifier, path));
      if (!row) return nullptr;
      // Scenes and doors share a cell class but keep their record in separate slots;
      // automationRowCommand reads the same slot back, model() for a scene and deviceModel() for a
      // door.
      if (showIndex_ == HomeCategoryScene) {
        row->setModel(std::dynamic_pointer_cast<SceneModel>(record));
      } else {
        row->setDeviceModel(std::dynamic_pointer_cast<DeviceModel>(record));
      }
      if (auto button = row->sceneRightBtn()) {
        ::setBackgroundColor(*button, ui::Color::whiteColor(), ui::ControlStateHighlighted);
        wire(button.get(), &DetailViewController::switchOnOrOffButton);
      }
      return row;
    }
    case HomeCategoryTimer: {
      auto row = std::dynamic_pointer_cast<TimerTableViewCell>(
          table.dequeueReusableCellWithIdentifier(TimerTableViewCell::kReuseIdentifier, path));
      if (!row) return nullptr;
      row->setModel(std::dynamic_pointer_cast<TimerModel>(record));
      if (auto button = row->switchBtn()) wire(button.get(), &DetailViewController::switchOnOrOffButton);
      return row;
    }
    default:
      return nullptr;
  }
}

// Sends the command of one row, going by the category shown at that moment. Only timers use the on
// argument; scenes and doors send 1 whatever it says.
void DetailViewController::automationRowCommand(ui::TableViewCell* cell, bool on) {
  switch (showIndex_) {
    case HomeCategoryScene: {
      auto* row = dynamic_cast<SceneTableViewCell*>(cell);
      if (!row || !row->model()) return;
      const SceneModel& scene = *row->model();
      sendDataWithKeyword(KeywordScene, 1, kDirectionRequest,
                          Value{{"scene_id", scene.scene_id()}, {"name", scene.name()}});
      break;
    }
    case HomeCategoryTimer: {
      auto* row = dynamic_cast<TimerTableViewCell*>(cell);
      if (!row || !row->model()) return;
      TimerModel& timer = *row->model();
      const int64_t state = on ? 1 : 0;
      // The record follows the switch at once; this phone's reply confirms it or puts it back.
      const Value before = timer.state();
      // The old state has to be copied into before ahead of this line, since afterwards the record
      // no longer holds it.
      timer.set_state(state);
      if (sendDataWithKeyword(KeywordTimer, state, kDirectionRequest,
                              Value{{"time", timer.time()},
                                    {"name", timer.name()},
                                    {"state", state},
                                    {"id", kTimerRequestId},
                                    {"timer_id", timer.timer_id()}})) {
        // Reached only when the send returned true. It is given the new and the old state, and the
        // shared record rather than the cell, since a reused cell may show another row by the time
        // a reply comes.
        awaitSwitchReply(KeywordTimer, "timer_id", "state", row->model(), state, before);
      }
      break;
    }
    case HomeCategoryDoorAccess: {
      auto* row = dynamic_cast<SceneTableViewCell*>(cell);
      if (!row || !row->deviceModel()) return;
      const DeviceModel& door = *row->deviceModel();
      // The door record is only read: unlike a timer it gets no new state, and no reply is awaited
      // here.
      sendDataWithKeyword(KeywordDoorAccess, 1, kDirectionRequest,
                          Value{{"device_id", door.device_id()},
                                {"room_id", door.room_id()},
                                {"device_ipcam_ip", 0},
                                {"device_type", door.device_type()}});
      break;
    }
    default:
      break;
  }
}
