// The scene editor as a person uses it: phone A signs in to the home-host simulator over loopback,
// syncs, lists the scenes as the settings list does and opens the editor with one of them; edits go
// through taps on the editor, its chooser and its rows, and the host's record is read afterwards.
#include "automation/SightViewController.h"
#include "automation/tests/editor_fixture.h"
#include "platform/foundation/notification_center.h"
#include "shell/SettingHeaderView.h"

using namespace editor_test;

namespace {

// Stands in for a device screen in action-picking mode: its one key writes the key's code into
// the action it was handed.
class TvStandIn : public ui::ViewController, public ScreenInputs {
 public:
  static constexpr long kKeyTag = 77;
  static constexpr int kKeyCode = 22;
  std::shared_ptr<SceneDeviceModel> sceneModel;
  void setSceneModel(std::shared_ptr<SceneDeviceModel> m) override { sceneModel = std::move(m); }
  void viewDidLoad() override {
    auto key = std::make_shared<ui::Button>(ui::Rect(100, 200, 80, 40));
    key->setTag(kKeyTag);
    key->setTitle("vol+", ui::ControlStateNormal);
    std::weak_ptr<TvStandIn> weak = self<TvStandIn>();
    key->addTarget(this, [weak](ui::Object*) {
      if (auto s = weak.lock(); s && s->sceneModel) s->sceneModel->set_fun(kKeyCode);
    }, ui::ControlEventTouchUpInside);
    view()->addSubview(key);
  }
};

Value homeFixture() {
  Value f = testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath());
  // A sensor whose alarm_id is also a device's id (the colour light's).
  f["alarms"].push_back(Value{{"alarm_id", 104}, {"type", 404}, {"state", 0}, {"name", "Window"},
                              {"alarm_code", "A1B5"}, {"siren", 0}, {"message", 0}, {"relayed_id", 0}});
  // A scene stored with a text id for its device action.
  f["scenes"].push_back(Value{{"scene_id", 403}, {"name", "Text%20ids"}, {"sceneMusic", Value::array()},
                              {"sceneDevice", Value::array({Value{{"d_name", "Ceiling"}, {"d_id", "101"}, {"d_state", 1},
                                                                  {"device_type", 100}, {"fun", 0}, {"val", 0}}})}});
  // Twelve songs, so one choice can exceed ten.
  return songsFixture(f);
}

class SceneEditorIntegration : public EditorFixture<SightViewController, SceneManagerModel> {
 protected:
  SceneEditorIntegration() : EditorFixture(homeFixture(), {KeywordScene, "scenes", "scene_id", "sceneDevice"}) {}

 public:
  // Opens the editor as the settings list does: "Sight" from the storyboard, opration 0 and the
  // listed record to modify, or opration 1 and no record to add.
  std::shared_ptr<SightViewController> openEditor(std::optional<int64_t> sceneId) {
    return sceneId ? openListed(*sceneId) : open(1, nullptr);
  }
};

TEST_F(SceneEditorIntegration, ALateAnswerToAnotherEditorsSaveClosesNothing) { lateAnswersCloseNoOtherEditor(402, 401); }

// ---- Saves: a table of edits, the request they send and what the host keeps

class SceneEditorSavesIntegration;

struct EditCase {
  const char* name;
  std::optional<int64_t> scene;  // none: a new scene
  std::function<void(SceneEditorSavesIntegration&, SightViewController&)> edit;
  std::vector<std::pair<Value, int64_t>> sent;  // "sceneDevice": d_id and operation, in order
  size_t songsSent;
  int64_t storedScene;
  std::vector<Value> stored;  // the host's actions afterwards, by d_id
};

class SceneEditorSavesIntegration : public SceneEditorIntegration, public ::testing::WithParamInterface<EditCase> {};

TEST_P(SceneEditorSavesIntegration, SendsEachActionWithItsCodeAndTheHostKeepsTheMerge) {
  const EditCase& c = GetParam();
  auto editor = openEditor(c.scene);
  ASSERT_NE(editor, nullptr);
  c.edit(*this, *editor);
  const Value request = save(*editor);
  EXPECT_EQ(fnd::asInt64(request["Active"]), c.scene ? ActiveModify : ActiveAdd);
  const Value& data = request["MsgData"];
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(data.size(), 4u);
  EXPECT_TRUE(fnd::isEqual(data["scene_id"], Value(c.scene.value_or(0))));
  ASSERT_NO_FATAL_FAILURE(expectSent(data["sceneDevice"], c.sent));
  // Every action goes in exactly the seven keys; a chooser's mark never goes.
  for (const Value& a : data["sceneDevice"]) {
    EXPECT_EQ(a.size(), 7u) << a.dump();
    for (const char* k : {"d_name", "d_id", "d_state", "device_type", "fun", "operation", "val"}) EXPECT_TRUE(a.contains(k)) << k;
  }
  EXPECT_EQ(data["sceneMusic"].size(), c.songsSent);

  // The confirmation closes the editor; the success text shows once.
  ASSERT_TRUE(waitForClose(editor));
  EXPECT_EQ(probe.alertCount(), 1u);
  EXPECT_EQ(probe.alertMessage(), fnd::localized(c.scene ? "Modify_success" : "Add_success"));
  EXPECT_FALSE(probe.hud().showing);

  ASSERT_NO_FATAL_FAILURE(expectIds(storedIdsOf(c.storedScene), c.stored));
  const Value home = host.home();  // a copy: the loop must not walk a temporary's parts
  for (const Value& s : home["scenes"]) {
    for (const Value& a : s["sceneDevice"]) EXPECT_FALSE(a.contains("operation"));
  }
}

const EditCase kEdits[] = {
    {"Untouched", 401, [](auto&, auto&) {}, {{101, 16}, {102, 16}, {201, 16}}, 1, 401, {101, 201, 102}},
    {"Deleted", 401, [](auto& t, auto& e) { t.deleteRow(e, 1, 0); }, {{102, 16}, {101, 15}, {201, 16}}, 1, 401,
     {201, 102}},
    {"DeletedAndAddedAgain", 401,
     [](auto& t, auto& e) {
       t.deleteRow(e, 1, 0);
       t.choose(e, e.deviceButton(), {"Ceiling"});
     },
     {{102, 16}, {101, 16}, {201, 16}}, 1, 401, {101, 201, 102}},
    {"SensorDeleted", 401, [](auto& t, auto& e) { t.deleteRow(e, 2, 0); }, {{101, 16}, {102, 16}, {201, 15}}, 1,
     401, {101, 102}},
    {"HostTextIdAndChooserNumber", 403,
     [](auto& t, auto& e) {
       t.deleteRow(e, 1, 0);
       t.choose(e, e.deviceButton(), {"Ceiling"});
     },
     {{101, 14}, {"101", 15}}, 0, 403, {101}},
    {"SensorBesideDeviceOfTheSameId", 402, [](auto& t, auto& e) { t.choose(e, e.alarmButton(), {"Window"}); },
     {{104, 16}, {104, 14}}, 0, 402, {104, 104}},
    {"TwelveSongsInOneChoice", 401,
     [](auto& t, auto& e) {
       std::vector<std::string> all;
       for (int i = 1; i <= 12; ++i) all.push_back("Song " + std::to_string(i));
       t.choose(e, e.musicButton(), all);
     },
     {{101, 16}, {102, 16}, {201, 16}}, 11, 401, {101, 201, 102}},
    // A song chosen again is played again: songs go as chosen, devices only once.
    {"SongAndDeviceChosenAgain", 401,
     [](auto& t, auto& e) {
       t.choose(e, e.musicButton(), {"Song 1"});
       t.choose(e, e.musicButton(), {"Song 1"});
       t.choose(e, e.deviceButton(), {"Ceiling"});
     },
     {{101, 16}, {102, 16}, {201, 16}}, 3, 401, {101, 201, 102}},
    {"EmptyAdd", std::nullopt, [](auto& t, auto& e) { t.typeName(e, "Empty"); }, {}, 0, 404, {}},
};

INSTANTIATE_TEST_SUITE_P(Edits, SceneEditorSavesIntegration, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// ---- Loading and the lists

TEST_F(SceneEditorIntegration, LoadsSectionsCollapsedWithDeviceAndSensorActionsApart) {
  auto e = openEditor(401);
  EXPECT_EQ(e->tag(), 8);
  EXPECT_EQ(e->title(), fnd::localized("modify_sence"));
  EXPECT_EQ(e->nameTF()->text(), "Home");
  auto table = e->tableView();
  for (long s = 0; s < 3; ++s) EXPECT_EQ(table->numberOfRowsInSection(s), 0) << s;
  // The renamed lamp stays a device action with its device's type; the door contact is a sensor.
  const auto devices = e->deviceSource().actions(1);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1]->d_name(), "Old lamp");
  EXPECT_EQ(devices[1]->d_type(), 700);
  const auto sensors = e->deviceSource().actions(2);
  ASSERT_EQ(sensors.size(), 1u);
  EXPECT_EQ(sensors[0]->d_type(), 400);
  EXPECT_EQ(e->deviceArr()[0], devices[0]);  // the diff's reference holds the listed objects
  EXPECT_EQ(e->alarmArr()[0], sensors[0]);

  expand(*e, 2);
  auto row = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(table->cellForRowAtIndexPath({2, 0}));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->headImageView()->image()->name(), "ic_defend");
  EXPECT_TRUE(row->selectBtn()->isSelected());
  EXPECT_EQ(std::dynamic_pointer_cast<SettingHeaderView>(table->headerViewForSection(2))->arrowImgView()->image()->name(),
            "arrows");

  // The device chooser never offers the infrared unit; adding leaves a collapsed section closed.
  choose(*e, e->deviceButton(), {"TV"});
  EXPECT_EQ(table->numberOfRowsInSection(1), 0);
  EXPECT_EQ(e->deviceSource().list(1).size(), 3u);
  ASSERT_TRUE(probe.tapRightBarButton());
  ASSERT_TRUE(probe.tap(e->deviceButton().get()));
  auto chooser = e->openChooserView();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->dataSource().size(), 14u);
  for (auto& item : chooser->dataSource()) EXPECT_NE(fnd::asInt64(item->valueForKey("device_type")), 604);
  // Choosing the TV again adds nothing; OK with nothing marked adds nothing either.
  ASSERT_TRUE(probe.tap(chooser->okButton().get()));
  probe.advance(0.3);
  EXPECT_EQ(e->deviceSource().list(1).size(), 3u);
  choose(*e, e->deviceButton(), {"TV"});
  EXPECT_EQ(e->deviceSource().list(1).size(), 3u);
}

TEST_F(SceneEditorIntegration, EmptyOrUnsendableNameSendsNothing) {
  auto e = openEditor(401);
  ASSERT_TRUE(probe.deleteBackward(e->nameTF().get(), 4));
  const size_t before = host.requests().size();
  ASSERT_TRUE(probe.tap(e->saveButton().get()));
  EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("enter_name"));
  probe.runUntilIdle();
  EXPECT_EQ(host.requests().size(), before);
  EXPECT_EQ(probe.topScreen(), e);
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  unsendableNameShowsNoBusyHud(e);
}

// ---- Device screens fill in actions

TEST_F(SceneEditorIntegration, TvRowOpensItsScreenOnTheEditorsOwnActionAndTheSaveCarriesTheKey) {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, "TVViewController",
                                         [] { return std::make_shared<TvStandIn>(); });
  auto e = openEditor(401);
  choose(*e, e->deviceButton(), {"TV", "Curtain", "Warm%20light"});
  choose(*e, e->alarmButton(), {"Smoke"});
  expand(*e, 0);
  expand(*e, 1);
  expand(*e, 2);
  auto table = e->tableView();
  // Devices: Ceiling, Old lamp, Warm light, Curtain, TV (store order); sensors: Door contact, Smoke.
  const size_t depth = probe.stackDepth();
  for (ui::IndexPath p : {ui::IndexPath{1, 3}, ui::IndexPath{2, 1}, ui::IndexPath{1, 0}, ui::IndexPath{0, 0},
                          ui::IndexPath{1, 2}}) {
    // Curtain, sensor, plain light, song: no screen; the warm light's screen is not registered here.
    SCOPED_TRACE(ui::describe(p));
    ASSERT_TRUE(probe.tapRow(table.get(), p));
    probe.advance(0.4);
    EXPECT_EQ(probe.stackDepth(), depth);
  }
  ASSERT_TRUE(probe.tapRow(table.get(), {1, 4}));
  probe.advance(0.4);
  auto tv = probe.top<TvStandIn>();
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->sceneModel, e->deviceSource().actions(1)[4]);
  ASSERT_TRUE(probe.tapTag(TvStandIn::kKeyTag));
  probe.navigation()->popViewControllerAnimated(true);
  probe.advance(0.4);
  ASSERT_EQ(probe.topScreen(), e);
  const Value request = save(*e);
  const Value& tvAction = request["MsgData"]["sceneDevice"][4];
  EXPECT_EQ(tvAction["d_id"], 111);
  EXPECT_EQ(tvAction["fun"], TvStandIn::kKeyCode);
  EXPECT_EQ(tvAction["operation"], 14);
  EXPECT_EQ(tvAction["device_type"], 504);
}

// ---- Replies

TEST_F(SceneEditorIntegration, RefusedSavesLeaveTheEditorAsItWasAndTheSameSaveCanBeSentAgain) {
  auto e = openEditor(401);
  deleteRow(*e, 1, 0);
  ASSERT_NO_FATAL_FAILURE(refuseSavesTwice(e, [&] {
    EXPECT_EQ(e->deviceSource().list(1).size(), 1u);
    EXPECT_EQ(storedIdsOf(401).size(), 3u);
  }));
}

TEST_F(SceneEditorIntegration, OnlyOwnConfirmationsCloseAndDamagedFramesChangeNothing) {
  auto e = openEditor(401);
  auto& store = MsgManager::sharedInstance();
  const std::string mac = ClientMac();
  auto frame = [](const std::string& text) {
    return CloudFrame::encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  };
  auto deliver = [&](const std::vector<uint8_t>& bytes) {
    host.sendRaw(bytes);
    // A marker behind it tells when it has been read.
    host.push(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"MsgData", {{"device_id", 101}, {"device_state", 7}}}, {"Mac", "x"}});
    EXPECT_TRUE(runUntil([&] { return fnd::isEqual(store.deviceArray[0]->device_state(), Value(7)); }));
    store.deviceArray[0]->set_device_state(0);
    probe.runUntilIdle();
  };

  // Another phone renames the scene: the store follows, the editor stays.
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHost, "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "Evening"}}));
  ASSERT_TRUE(runUntil([&] {
    for (auto& s : store.sceneArray) {
      if (fnd::isEqual(s->scene_id(), Value(401)) && s->name() == "Evening") return true;
    }
    return false;
  }));

  // Damage of every kind, and replies that are not this editor's: nothing added, nothing closes.
  const std::string own = fnd::Value(mac).dump();
  const std::vector<std::string> damaged = {
      R"({"Keyword":2048,"Active":16,"Result":1,"Mac":)" + own + R"(,"MsgData":{"scene_id")",  // cut short
      R"([{"Keyword":2048,"Active":16,"Result":1}])",
      R"({"Keyword":[2048],"Active":{},"Result":"yes","Mac":5,"MsgData":3})",
      R"({"Keyword":2048,"Active":16,"Result":1,"MsgData":{"scene_id":401}})",                  // no "Mac"
      R"({"Keyword":2048,"Active":16,"Result":1,"Mac":null,"MsgData":{"scene_id":401}})",
      R"({"Keyword":2048,"Active":25,"Result":1,"Mac":)" + own + R"(,"MsgData":{"scene_id":401,"name":"Home"}})",
      R"({"Keyword":4608,"Active":12,"Result":1,"Mac":)" + own + R"(,"MsgData":{"id":99,"name":"State"}})",
      R"({"Keyword":4608,"Active":12,"Result":1,"Mac":)" + own + R"(,"MsgData":"songs"})",
      R"({"Keyword":4608,"Active":12,"Result":1,"Mac":)" + own + R"(,"MsgData":7})",
      R"({"Keyword":4608,"Active":12,"Result":1,"Mac":)" + own + R"(,"MsgData":[1,"a",null,[]]})",
      R"({"Keyword":4608,"Active":12,"Result":1,"MsgData":[{"id":98,"name":"No mac"}]})",
      R"({"Keyword":4608,"Active":12,"Result":1,"Mac":12,"MsgData":[{"id":97,"name":"Number mac"}]})",
      R"({"Keyword":4608,"Active":12,"Result":1,"Mac":"","MsgData":[{"id":96,"name":"Empty mac"}]})",
      R"({"Keyword":4608,"Active":12,"Result":0,"Mac":)" + own + R"(,"MsgData":[{"id":95,"name":"Refused"}]})",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    deliver(frame(text));
    EXPECT_EQ(probe.topScreen(), e);
    EXPECT_EQ(e->musicList().size(), 12u);
  }
  // A song reply of this phone with a short "Mac" (contained in ClientMac) is taken.
  deliver(frame(R"({"Keyword":4608,"Active":12,"Result":1,"Mac":")" + mac.substr(0, 4) +
                R"(","MsgData":[{"id":13,"name":"Song 13"}]})"));
  EXPECT_EQ(e->musicList().size(), 13u);
  EXPECT_EQ(probe.topScreen(), e);

  // Nor do this phone's confirmations while the editor has sent nothing, even one naming its own
  // scene: they answer saves made elsewhere.
  for (const char* text : {R"({"Keyword":2048,"Active":14,"Result":1,"Mac":%s,"MsgData":{"scene_id":500,"name":"Other"}})",
                           R"({"Keyword":2048,"Active":16,"Result":1,"Mac":%s,"MsgData":{"scene_id":401,"name":"Home"}})"}) {
    std::string message = text;
    message.replace(message.find("%s"), 2, own);
    SCOPED_TRACE(message);
    deliver(frame(message));
    probe.advance(0.5);
    EXPECT_EQ(probe.topScreen(), e);
    EXPECT_EQ(probe.alertCount(), 0u);
  }
}

// ---- Two phones and a lost link

TEST_F(SceneEditorIntegration, TwoPhonesOnOneSceneKeepEachOthersActions) {
  auto e = openEditor(401);
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHost, "13800000002", "abcdef"));
  const Value actions = heldActionsAnd(401, Value{{"d_name", "TV"}, {"d_id", 111}, {"d_state", 1}, {"device_type", 504},
                                                  {"fun", 3}, {"operation", 14}, {"val", 0}});
  ASSERT_TRUE(b.send(KeywordScene, ActiveModify,
                     Value{{"scene_id", 401}, {"name", "Home"}, {"sceneDevice", actions}, {"sceneMusic", Value::array()}}));
  ASSERT_EQ(fnd::asInt64(b.waitForReply(KeywordScene, ActiveModify)["Result"]), 1);

  deleteRow(*e, 1, 0);  // A still shows the scene as it loaded it, and deletes the ceiling light
  save(*e);
  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(storedIdsOf(401), (std::vector<Value>{201, 102, 111}));
  // Songs go whole: A's list replaced B's.
  EXPECT_EQ(host.home()["scenes"][0]["sceneMusic"].size(), 1u);
}

TEST_F(SceneEditorIntegration, LinkLostMidSaveShowsNoSuccessAndLeavesNoOverlay) {
  auto e = openEditor(401);
  // The home screen's rule, stood in for here: a lost link goes back to the start.
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(kTcpConnectStatusNotification, [&](const fnd::Notification&) {
    probe.navigation()->popToRootViewControllerAnimated(false);
  });
  deleteRow(*e, 1, 0);
  host.holdReplies();
  save(*e);
  EXPECT_TRUE(probe.hud().busy);
  ASSERT_TRUE(probe.tapRightBarButton());
  ASSERT_TRUE(probe.tap(e->musicButton().get()));
  std::weak_ptr<ListView> chooser = e->openChooserView();
  ASSERT_FALSE(chooser.expired());
  std::weak_ptr<SightViewController> weak = e;
  host.dropLinks();
  ASSERT_TRUE(runUntil([&] { return probe.topScreen() == list; }));
  probe.advance(1);
  // Leaving takes the chooser down even while the editor is still held (a sign-in shown over it).
  EXPECT_EQ(probe.find<ListView>(), nullptr);
  e.reset();
  host.releaseReplies();
  probe.advance(1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(probe.find<ListView>(), nullptr);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_FALSE(probe.hud().showing);
  // The request was one frame: the host applied all of it.
  EXPECT_EQ(storedIdsOf(401), (std::vector<Value>{201, 102}));
}

// ---- The sensor record

TEST(AlarmModel, UndeclaredKeysAreIgnoredAndTheMarkStartsClear) {
  AlarmModel plain, extra;
  plain.setValuesForKeysWithDictionary(Value{{"alarm_id", 5}, {"name", "Door"}, {"type", 402}, {"state", 1}});
  extra.setValuesForKeysWithDictionary(
      Value{{"alarm_id", 5}, {"name", "Door"}, {"type", 402}, {"state", 1}, {"alarm_code", "A1"}, {"siren", 1}});
  EXPECT_TRUE(fnd::isEqual(plain.fields(), extra.fields()));
  EXPECT_FALSE(extra.isSelected());
  EXPECT_TRUE(extra.valueForKey("alarm_code").is_null());
  EXPECT_EQ(plain.alarm_id(), 5);
  EXPECT_EQ(plain.name(), "Door");
}

}  // namespace
