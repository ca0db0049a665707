// The home rows on their own: what a device, camera or sensor row shows, and reuse.
#include <gtest/gtest.h>

#include "home/CurtainTableViewCell.h"
#include "home/LightTableViewCell.h"

namespace {

// Builds a fresh record through the dictionary setter. Every record gets device_id 1, so two calls
// give distinct objects with equal ids; the curtain test relies on this to show that a matching id
// alone does not make a cell treat two records as the same.
std::shared_ptr<DeviceModel> device(fnd::Value type, fnd::Value state, const char* name = "Lamp") {
  auto d = std::make_shared<DeviceModel>();
  d->setValuesForKeysWithDictionary(
      fnd::Value{{"device_id", 1}, {"device_type", type}, {"device_state", state}, {"device_name", name}});
  return d;
}

TEST(HomeRows, DeviceRowsShowIconSwitchAndDecodedName) {
  struct Case {
    int type;
    int state;
    const char* icon;
    bool switchShown;
  };
  // One cell runs through all the cases in order, so each row must also undo the one before: 501
  // follows 999, whose switch was shown, and has to hide it again.
  const std::vector<Case> cases = {
      {100, 1, "single_light", true},  {100, 0, "light_off", true},
      {700, 0, "light_off", true},     {700, 1, "single_light", true},
      {701, 1, "warm_light", true},    {701, 0, "warm_light_off", true},
      {702, 1, "color_light", true},   {702, 0, "color_light_off", true},
      {999, 1, "ic_others_ele", true}, {999, 0, "ic_others_ele", true},
      {501, 1, "ic_dvd", false},       {502, 0, "ic_audio", false},
      {503, 0, "ic_projector", false}, {504, 0, "ic_tv", false},
      {505, 0, "ic_aircondition", false}, {506, 0, "ic_alarm_bell", false},
      // 500 and types without a row kind: the generic icon and no switch.
      {500, 1, "ic_others_ele", false}, {150, 1, "ic_others_ele", false},
  };
  LightTableViewCell cell;
  for (const auto& c : cases) {
    // Type and state joined into one number to name a failing case: 701 switched on reads 7011.
    // States are only 0 or 1, so no two cases share a number.
    SCOPED_TRACE(c.type * 10 + c.state);
    cell.setModel(device(c.type, c.state, "Living%20room"));
    EXPECT_EQ(cell.headImageView()->image()->name(), c.icon);
    EXPECT_EQ(!cell.switchButton()->isHidden(), c.switchShown);
    // Checked for hidden switches too: 501 with state 1 is selected although its switch is not
    // shown.
    EXPECT_EQ(cell.switchButton()->isSelected(), c.state != 0);
    EXPECT_EQ(cell.lightName()->text(), "Living room");
  }
  // A damaged escape shows no name rather than mangled bytes.
  cell.setModel(device(100, 0, "Bad%zz"));
  EXPECT_EQ(cell.lightName()->text(), "");
}

TEST(HomeRows, AReusedCameraRowShowsNoMarkerForADeviceOrASensor) {
  LightTableViewCell cell;
  auto camera = std::make_shared<IpcamerModel>();
  camera->setValuesForKeysWithDictionary(fnd::Value{{"did", "VIEW-1"}, {"alias", "Living%20room"}});
  cell.setCamerModel(camera);
  EXPECT_EQ(cell.lightName()->text(), "Living%20room");  // aliases are shown as they are
  EXPECT_EQ(cell.headImageView()->image()->name(), "ic_camera");
  EXPECT_TRUE(cell.switchButton()->isHidden());
  // Shown by hand, as on a watched camera's row; otherwise the check after setModel could pass on
  // a marker that was hidden all along.
  cell.cameraMarker()->setHidden(false);
  cell.setModel(device(100, 1));
  EXPECT_TRUE(cell.cameraMarker()->isHidden());
  // The device row has just hidden the marker, so it is shown again to test setAlarmModel by
  // itself.
  cell.cameraMarker()->setHidden(false);
  auto alarm = std::make_shared<AlarmModel>();
  alarm->setValuesForKeysWithDictionary(fnd::Value{{"alarm_id", 3}, {"name", "Door%20contact"}, {"state", 1}});
  cell.setAlarmModel(alarm);
  EXPECT_TRUE(cell.cameraMarker()->isHidden());
  EXPECT_FALSE(cell.switchButton()->isHidden());
  EXPECT_TRUE(cell.switchButton()->isSelected());
  EXPECT_EQ(cell.headImageView()->image()->name(), "ic_defend");
  // Sensor names keep their escapes, like camera aliases; only device names are decoded.
  EXPECT_EQ(cell.lightName()->text(), "Door%20contact");
  EXPECT_EQ(cell.viewWithTag(LightTableViewCell::kCameraMarkerTag), cell.cameraMarker());
}

TEST(HomeRows, ACurtainRowKeepsWhatItShowsForTheSameRecord) {
  CurtainTableViewCell cell;
  auto screen = device(301, 0, "Rolling%20screen");
  cell.setModel(screen);
  EXPECT_EQ(cell.curtainName()->text(), "Rolling screen");
  EXPECT_EQ(cell.headImageView()->image()->name(), "ic_rollingscreen");
  // The record changes in place and the same object is handed over again: the cell keeps the old
  // text, so a rename reaches it only with another record object.
  screen->set_device_name("Renamed");
  cell.setModel(screen);
  EXPECT_EQ(cell.curtainName()->text(), "Rolling screen");
  cell.setModel(device(300, 0, "Curtain"));
  EXPECT_EQ(cell.curtainName()->text(), "Curtain");
  EXPECT_EQ(cell.headImageView()->image()->name(), "ic_curtain");
  // Another type keeps the icon it had.
  cell.setModel(device(100, 0, "Odd"));
  EXPECT_EQ(cell.headImageView()->image()->name(), "ic_curtain");
  // Open carries the higher tag of the pair, 501 against 500 for close.
  EXPECT_EQ(cell.openBtn()->tag(), 501);
  EXPECT_EQ(cell.closeBtn()->tag(), 500);
  EXPECT_EQ(cell.pauseBtn()->tag(), 502);
}

}  // namespace
