// The panel key editors through the probe against the home-host simulator: new panels saved at
// once, binding keys in each editor, editing a record (untouched entries go back as they came),
// and the host's replies.
#include <gtest/gtest.h>

#include "automation/PanelKeyEditors.h"
#include "automation/tests/form_fixture.h"
#include "automation/register_screens.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/storyboard.h"
#include "testkit/host/signed_in_phone.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;

namespace {

Value unbound() { return Value{{"d_id", 0}, {"d_state", 0}, {"key_type", "-1"}}; }

}  // namespace

class PanelEditorIntegration : public formtest::FormIntegration {
 protected:
  // The home fixture's panels: scene panels of 2 (601), 4 (603), 7 (605) and 3 (606) keys, the remote
  // (602) and the linked switch (604).
  PanelEditorIntegration()
      : FormIntegration(testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath())) {}

  // Opens an editor on the panel when given (opration 0), else to add one (opration 1).
  template <class T>
  std::shared_ptr<T> open(const std::string& id, std::shared_ptr<RemoteManagerModel> model = nullptr) {
    return FormIntegration::open<T>(id, model ? 0 : 1, model);
  }
  std::shared_ptr<RemoteManagerModel> panel(int64_t id) {
    const Value record = hostPanel(id);
    if (record.is_null()) return nullptr;
    auto m = std::make_shared<RemoteManagerModel>();
    m->setValuesForKeysWithDictionary(record);
    return m;
  }
  Value hostPanel(int64_t id) {
    const Value home = host.home();
    for (const auto& p : home["panels"]) {
      if (p["remoteId"] == id) return p;
    }
    return Value();
  }
  Value nextPanelRequest() { return nextRequest(6400); }
  void save(PanelEditorViewController& e, const std::string& name = "P") {
    if (e.nameTF()->text().empty()) e.nameTF()->setText(name);
    ASSERT_TRUE(probe.tap(e.saveButton()));
  }
  void popToRootIfNeeded() {
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.runUntilIdle();
  }
  void pickRow(PanelEditorViewController& e, long row) { ASSERT_TRUE(probe.tapRow(e.listView(), {0, row})); }
};

TEST_F(PanelEditorIntegration, NewPanelsSavedAtOnceSendUnboundKeys) {
  struct Case {
    const char* id;
    std::size_t keys;
    const char* type;
    const char* hud;
  } cases[] = {{"RemConViewController", 7, "scene", "Adding_device"}, {"Four", 4, "scene", "Adding_device"},
               {"Two", 2, "scene", "Adding_device"},                   {"RemoterViewController", 14, "device", "Adding_device"},
               {"HKS", 3, "105", "Adding_device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto e = open<PanelEditorViewController>(c.id);
    ASSERT_TRUE(e);
    // A name the request cannot carry (not UTF-8): nothing goes out, so no busy HUD is left
    // spinning for an answer that cannot come; the next request the host sees is the save below.
    e->nameTF()->setText("P\xff");
    ASSERT_TRUE(probe.tap(e->saveButton()));
    EXPECT_FALSE(probe.hud().showing);
    EXPECT_EQ(probe.topScreen(), e);
    e->nameTF()->setText("");
    host.holdReplies();
    save(*e);
    Value r = nextPanelRequest();
    EXPECT_EQ(r["MsgData"]["name"], "P");
    EXPECT_EQ(r["Active"], 14);
    EXPECT_EQ(r["MsgData"]["type"], c.type);
    EXPECT_EQ(r["MsgData"]["remoteId"], 0);
    EXPECT_EQ(r["MsgData"]["fun"], Value(std::vector<Value>(c.keys, unbound())));
    EXPECT_EQ(probe.hud().text, fnd::localized(c.hud));
    host.releaseReplies();
    fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
    EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
    ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
    probe.advance(0.4);
    EXPECT_EQ(probe.topScreen(), root);
  }
}

TEST_F(PanelEditorIntegration, SevenKeysBindScenesAndDevicesAndTheLastRowUnbinds) {
  auto e = open<RemConViewController>("RemConViewController");
  // Key 3 while the list is open for key 1 only closes it.
  ASSERT_TRUE(probe.tapTag(901, e->view().get()));
  EXPECT_EQ(e->listView()->tag(), 701);
  ASSERT_TRUE(probe.tapTag(903, e->view().get()));
  EXPECT_EQ(e->flag, 0);
  ASSERT_TRUE(probe.tapTag(903, e->view().get()));
  EXPECT_EQ(e->listView()->tag(), 703);
  // Rows: 2 scenes, the devices, the cancel row. A device, then "off".
  const long firstDevice = 2;
  pickRow(*e, firstDevice);
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("off")));
  EXPECT_EQ(e->funArray[3], (Value{{"d_id", 101}, {"d_state", 0}, {"key_type", "device"}}));
  EXPECT_EQ(dynamic_cast<ui::Label*>(e->view()->viewWithTag(803))->text(), "Ceiling," + fnd::localized("off"));
  // A device, then cancel: the key stays.
  ASSERT_TRUE(probe.tapTag(903, e->view().get()));
  pickRow(*e, firstDevice + 1);
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("cancle")));
  EXPECT_EQ(e->funArray[3]["d_id"], 101);
  // A scene: d_state 1; the last row unbinds.
  ASSERT_TRUE(probe.tapTag(900, e->view().get()));
  pickRow(*e, 1);
  EXPECT_EQ(e->funArray[0], (Value{{"d_id", 402}, {"d_state", 1}, {"key_type", "scene"}}));
  EXPECT_EQ(dynamic_cast<ui::Label*>(e->view()->viewWithTag(800))->text(), "Night");
  ASSERT_TRUE(probe.tapTag(900, e->view().get()));
  pickRow(*e, static_cast<long>(e->dataSource.size()) - 1);
  EXPECT_EQ(e->funArray[0], unbound());
  EXPECT_DOUBLE_EQ(e->btnWidth(), (320.0 - 120) / 5);
  EXPECT_DOUBLE_EQ(e->btnWidth2(), 1.5 * (320.0 - 120) / 5);
}

TEST_F(PanelEditorIntegration, EditingSendsUntouchedEntriesAsTheyCameAndGrowsAShortArray) {
  auto e = open<RemConViewController>("RemConViewController", panel(606));
  EXPECT_EQ(e->title(), fnd::localized("modify_senceboard"));
  EXPECT_EQ(dynamic_cast<ui::Label*>(e->view()->viewWithTag(800))->text(), "Home");
  EXPECT_EQ(dynamic_cast<ui::Label*>(e->view()->viewWithTag(801))->text(), "TV," + fnd::localized("off"));
  EXPECT_EQ(dynamic_cast<ui::Label*>(e->view()->viewWithTag(802))->text(), "");  // a scene gone
  ASSERT_TRUE(probe.tapTag(905, e->view().get()));
  pickRow(*e, 0);
  save(*e);
  Value r = nextPanelRequest();
  EXPECT_EQ(r["Active"], 16);
  EXPECT_EQ(r["MsgData"]["remoteId"], 606);
  const Value& fun = r["MsgData"]["fun"];
  ASSERT_EQ(fun.size(), 6u);
  EXPECT_EQ(fun[0]["extra"], "kept");
  EXPECT_EQ(fun[2]["d_id"], 499);
  EXPECT_EQ(fun[3], unbound());
  EXPECT_EQ(fun[5]["d_id"], 401);
  fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  EXPECT_EQ(hostPanel(606)["fun"].size(), 6u);
}

TEST_F(PanelEditorIntegration, TheDeviceStateSheetGoesWithItsEditor) {
  for (const char* id : {"RemConViewController", "RemoterViewController"}) {
    SCOPED_TRACE(id);
    auto e = open<PanelEditorViewController>(id);
    ASSERT_TRUE(e);
    if (auto* seven = dynamic_cast<RemConViewController*>(e.get())) {
      seven->panelButtonSelect(dynamic_cast<ui::Button*>(e->view()->viewWithTag(900)));
    } else {
      ASSERT_TRUE(probe.longPress(e->view()->viewWithTag(500)));
    }
    pickRow(*e, static_cast<long>(e->sceneArray.size()));  // the first device
    ASSERT_TRUE(probe.alert());
    EXPECT_TRUE(probe.alert()->isActionSheet());
    popToRootIfNeeded();
    EXPECT_EQ(probe.alert(), nullptr);
  }
}

// Each editor on the host's own record shows what its keys hold (nothing for a scene that is gone or
// an entry that is no object) and, saved untouched, sends every entry back as it came.
TEST_F(PanelEditorIntegration, HostPanelsShowTheirKeysAndGoBackUntouched) {
  auto text = [](PanelEditorViewController& e, long tag) {
    ui::View* v = e.view()->viewWithTag(tag);
    if (auto* label = dynamic_cast<ui::Label*>(v)) return label->text();
    if (auto* button = dynamic_cast<ui::Button*>(v)) return button->titleForState(ui::ControlStateNormal);
    return std::string("(none)");
  };
  struct Case {
    const char* id;
    int64_t remoteId;
    std::vector<std::pair<long, std::string>> shown;  // view tag, text
  };
  const Case cases[] = {
      {"Two", 601, {{100, "Home"}, {101, "Night"}}},
      {"Four", 603, {{100, "Night"}, {101, ""}}},
      {"RemConViewController", 605,
       {{800, "Home"}, {801, "Ceiling," + fnd::localized("on")}, {802, ""}, {803, ""}, {804, ""}, {806, "Night"}}},
      {"RemConViewController", 606, {{800, "Home"}, {801, "TV," + fnd::localized("off")}, {802, ""}}},
      {"HKS", 604, {{100, "Ceiling"}, {101, ""}, {102, ""}}},
      {"RemoterViewController", 602, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remoteId);
    const Value record = hostPanel(c.remoteId);
    auto e = open<PanelEditorViewController>(c.id, panel(c.remoteId));
    ASSERT_TRUE(e);
    for (const auto& [tag, shown] : c.shown) EXPECT_EQ(text(*e, tag), shown) << tag;
    if (auto* remote = dynamic_cast<RemoterViewController*>(e.get())) {
      // A tap shows a key's binding; the next tap only hides it.
      const std::pair<long, std::string> keys[] = {{500, "Home"}, {501, "TV," + fnd::localized("on")},
                                                   {502, "Ceiling," + fnd::localized("off")}};
      for (const auto& [tag, shown] : keys) {
        ASSERT_TRUE(probe.tap(e->view()->viewWithTag(tag)));
        EXPECT_FALSE(remote->nameLabel()->isHidden()) << tag;
        EXPECT_EQ(remote->nameLabel()->text(), shown);
        ASSERT_TRUE(probe.tap(e->view()->viewWithTag(tag)));
      }
      ASSERT_TRUE(probe.tap(e->view()->viewWithTag(503)));  // unbound: nothing shows
      EXPECT_TRUE(remote->nameLabel()->isHidden());
    }
    host.holdReplies();
    save(*e);
    const Value r = nextPanelRequest();
    EXPECT_EQ(r["Active"], 16);
    EXPECT_EQ(r["MsgData"]["remoteId"], c.remoteId);
    EXPECT_EQ(r["MsgData"]["fun"], record["fun"]);
    host.releaseReplies();
    fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
    ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
    popToRootIfNeeded();
  }
}

TEST_F(PanelEditorIntegration, FourKeysBindScenesWithStateZeroAndKeepExtraKeys) {
  auto e = open<FourViewController>("Four", panel(603));
  EXPECT_EQ(dynamic_cast<ui::Button*>(e->view()->viewWithTag(100))->titleForState(ui::ControlStateNormal), "Night");
  ASSERT_TRUE(probe.tapTag(101, e->view().get()));
  pickRow(*e, 0);
  EXPECT_EQ(e->funArray[1], (Value{{"d_id", 401}, {"d_state", 0}, {"key_type", "scene"}}));
  ASSERT_TRUE(probe.tapTag(100, e->view().get()));
  pickRow(*e, 2);  // the last row
  EXPECT_EQ(e->funArray[0], (Value{{"d_id", 0}, {"d_state", 0}, {"key_type", "-1"}, {"x", 1}}));
  host.holdReplies();
  save(*e);
  EXPECT_EQ(nextPanelRequest()["Active"], 16);
  EXPECT_EQ(probe.hud().text, fnd::localized("modifying_device"));
}

TEST_F(PanelEditorIntegration, RemoteShowsBindingsOnTapAndOpensTheListOnALongPress) {
  auto e = open<RemoterViewController>("RemoterViewController");
  auto* key2 = e->view()->viewWithTag(502);
  ASSERT_TRUE(probe.tap(key2));
  EXPECT_TRUE(e->nameLabel()->isHidden());
  ASSERT_TRUE(probe.longPress(key2));
  EXPECT_EQ(e->listFlag, 1);
  EXPECT_EQ(e->listView()->tag(), 702);
  EXPECT_FALSE(e->listView()->isHidden());
  ASSERT_TRUE(probe.longPress(key2));
  EXPECT_EQ(e->listFlag, 1);
  pickRow(*e, 0);  // scene "Home"
  EXPECT_TRUE(e->listView()->isHidden());
  ASSERT_TRUE(probe.tap(key2));
  EXPECT_FALSE(e->nameLabel()->isHidden());
  EXPECT_EQ(e->nameLabel()->text(), "Home");
  EXPECT_EQ(e->cancelBtn()->tag(), 602);
  ASSERT_TRUE(probe.tap(e->cancelBtn()));
  EXPECT_EQ(e->funArray[2], unbound());
  EXPECT_TRUE(e->nameLabel()->isHidden());
}

TEST_F(PanelEditorIntegration, LinkedSwitchMovesALightBetweenKeys) {
  auto e = open<HKSwitchViewController>("HKS");
  EXPECT_EQ(e->deviceArray.size(), 1u);  // only type 100: lights of 700-702 are not offered
  ASSERT_TRUE(probe.tapTag(102, e->view().get()));
  EXPECT_EQ(e->dataSource.size(), 2u);
  pickRow(*e, 0);
  EXPECT_EQ(e->funArray[2], (Value{{"d_id", 101}, {"d_state", 0}, {"key_type", "105"}}));
  ASSERT_TRUE(probe.tapTag(102, e->view().get()));
  EXPECT_EQ(e->dataSource.size(), 1u);  // its own light left out
  ASSERT_TRUE(probe.tapTag(102, e->view().get()));  // closes
  ASSERT_TRUE(probe.tapTag(100, e->view().get()));
  pickRow(*e, 0);
  EXPECT_EQ(e->funArray[0]["d_id"], 101);
  EXPECT_EQ(e->funArray[2], unbound());
  EXPECT_EQ(dynamic_cast<ui::Button*>(e->view()->viewWithTag(102))->titleForState(ui::ControlStateNormal), "");
  EXPECT_EQ(dynamic_cast<ui::Button*>(e->view()->viewWithTag(100))->titleForState(ui::ControlStateNormal), "Ceiling");
}

TEST_F(PanelEditorIntegration, ListRowsOfTheTwoFourAndLinkedSwitchEditorsShowTheNameAlone) {
  struct Case {
    const char* id;
    long key;
    bool detail;
  } cases[] = {{"Two", 100, false}, {"Four", 100, false}, {"HKS", 100, false}, {"RemConViewController", 900, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto e = open<PanelEditorViewController>(c.id);
    ASSERT_TRUE(e);
    if (auto* seven = dynamic_cast<RemConViewController*>(e.get())) {
      seven->panelButtonSelect(dynamic_cast<ui::Button*>(e->view()->viewWithTag(c.key)));
    } else {
      ASSERT_TRUE(probe.tapTag(c.key, e->view().get()));
    }
    const long rows = e->listView()->numberOfRowsInSection(0);
    ASSERT_GE(rows, 2);
    for (long row = 0; row < rows; ++row) {
      auto cell = e->cellForRowAtIndexPath(*e->listView(), {0, row});  // the row as the list draws it
      ASSERT_TRUE(cell);
      if (c.detail) {
        ASSERT_TRUE(cell->detailTextLabel());
        EXPECT_EQ(cell->detailTextLabel()->text().empty(), row == rows - 1) << row;
        continue;
      }
      EXPECT_FALSE(cell->detailTextLabel() && !cell->detailTextLabel()->text().empty()) << row;
      EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::whiteColor()) << row;
      EXPECT_EQ(cell->backgroundColor(), ui::Color::clearColor()) << row;
      EXPECT_FALSE(cell->textLabel()->text().empty()) << row;
    }
    popToRootIfNeeded();
  }
}

TEST_F(PanelEditorIntegration, TheLinkedSwitchReadsTheDeviceTypeAsAnInteger) {
  auto& store = MsgManager::sharedInstance();
  const auto saved = store.deviceArray;
  auto text100 = std::make_shared<DeviceModel>();
  text100->setValuesForKeysWithDictionary(Value{{"device_id", 190}, {"device_name", "Porch"}, {"device_type", "100"}});
  auto text700 = std::make_shared<DeviceModel>();
  text700->setValuesForKeysWithDictionary(Value{{"device_id", 191}, {"device_name", "Lamp"}, {"device_type", "700"}});
  store.deviceArray.push_back(text100);
  store.deviceArray.push_back(text700);
  auto e = open<HKSwitchViewController>("HKS");
  store.deviceArray = saved;
  ASSERT_TRUE(e);
  std::vector<std::string> names;
  for (const auto& light : e->deviceArray) names.push_back(fnd::asString(light->device_name()));
  EXPECT_EQ(names, (std::vector<std::string>{"Ceiling", "Porch"}));
}

TEST_F(PanelEditorIntegration, RepliesDecideWhetherTheEditorStays) {
  auto e = open<TwoViewController>("Two");
  host.refuseNext(6400, 14, 0);
  save(*e);
  Value first = nextPanelRequest();
  deliver({});  // the refusal came before this marker
  EXPECT_EQ(probe.hud().imageName, "HUD_NO");
  EXPECT_EQ(probe.topScreen(), e);
  probe.advance(5);
  save(*e);
  EXPECT_EQ(nextPanelRequest()["MsgData"], first["MsgData"]);
  fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  probe.advance(1);
  popToRootIfNeeded();
  // Modify refused: the busy HUD goes, the editor stays.
  auto m = open<FourViewController>("Four", panel(603));
  host.refuseNext(6400, 16, 0);
  save(*m);
  nextPanelRequest();
  deliver({});
  EXPECT_FALSE(probe.hud().busy);
  EXPECT_EQ(probe.topScreen(), m);
  // Another phone's reply, an own list reply and damaged frames change nothing; nor does an own
  // delete (the panel list's, not this editor's save).
  host.sendRaw({'@', 'Q', 'I', 'N', 4, 0, 0, 0, 'n', 'u', 'l', 'x'});
  deliver({Value{{"Keyword", 6400}, {"Active", 16}, {"Result", 1}, {"MsgData", "x"}, {"Mac", "other"}},
           Value{{"Keyword", 6400}, {"Active", 25}, {"Result", 1}, {"MsgData", Value::array()}, {"Mac", ClientMac()}},
           Value::array({1, 2})});
  EXPECT_EQ(probe.topScreen(), m);
  deliver({Value{{"Keyword", 6400}, {"Active", 15}, {"Result", 1}, {"MsgData", {{"remoteId", 1}}}, {"Mac", ClientMac()}}});
  probe.advance(0.4);
  EXPECT_EQ(probe.topScreen(), m);
  EXPECT_EQ(probe.alertCount(), 0u);
}

// An editor takes only the answer to its own save. The story, for each kind of editor: panel 606
// is saved in its editor, the answer held back; the person goes back, opens panel 603 in an editor
// of the kind and types a name; the late answer for 606 arrives: the editor stays with what was
// typed. Its own save answered -99, a confirmation for 606 delivered first: it stays. Its own
// confirmation closes it.
TEST_F(PanelEditorIntegration, ALateAnswerToAnotherEditorsSaveClosesNothing) {
  auto& store = MsgManager::sharedInstance();
  // A marker behind the replies: a room added by this phone reaches the store.
  auto passMarker = [&] {
    const std::size_t rooms = store.roomArray.size();
    host.push(Value{{"Keyword", KeywordRoom}, {"Active", ActiveAdd}, {"Result", 1}, {"Mac", ClientMac()},
                    {"MsgData", {{"room_id", static_cast<int64_t>(900 + rooms)}, {"room_name", "Marker"}}}});
    ASSERT_TRUE(formtest::runUntil([&] { return store.roomArray.size() == rooms + 1; }));
    probe.advance(0.5);
  };
  for (const char* kind : {"RemConViewController", "Four", "Two", "RemoterViewController", "HKS"}) {
    SCOPED_TRACE(kind);
    {
      auto first = open<PanelEditorViewController>("RemConViewController", panel(606));
      ASSERT_TRUE(first);
      host.holdReplies();
      save(*first);
      nextPanelRequest();
      popToRootIfNeeded();
    }
    const std::string held = panel(603)->name();
    auto e = open<PanelEditorViewController>(kind, panel(603));
    ASSERT_TRUE(e);
    ASSERT_TRUE(probe.type(e->nameTF(), " typed"));
    const std::string typed = e->nameTF()->text();
    host.releaseReplies();
    passMarker();
    EXPECT_EQ(probe.topScreen(), e);
    EXPECT_EQ(e->nameTF()->text(), typed);
    EXPECT_EQ(probe.alertCount(), 0u);
    EXPECT_EQ(panel(603)->name(), held);

    host.holdReplies();
    host.refuseNext(6400, 16, ResultHostOffline);
    save(*e);
    nextPanelRequest();
    host.push(Value{{"Keyword", 6400}, {"Active", 16}, {"Result", 1}, {"Mac", ClientMac()},
                    {"MsgData", {{"remoteId", 606}, {"name", "Porch%20panel"}}}});
    host.releaseReplies(/*reversed=*/true);
    passMarker();
    EXPECT_EQ(probe.topScreen(), e);
    EXPECT_EQ(e->nameTF()->text(), typed);
    EXPECT_EQ(probe.alertCount(), 0u);
    EXPECT_EQ(panel(603)->name(), held);

    save(*e);
    ASSERT_TRUE(formtest::runUntil([&] { return probe.alertCount() > 0; }));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
    EXPECT_EQ(panel(603)->name(), typed);
    ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
    probe.advance(0.4);
    EXPECT_EQ(probe.topScreen(), root);
  }
}

TEST_F(PanelEditorIntegration, LeavingTakesTheBusyHudDownAndAnOpenStateSheetKeepsNoEditor) {
  auto e = open<RemConViewController>("RemConViewController");
  std::weak_ptr<RemConViewController> weak = e;
  host.holdReplies();
  save(*e);
  ASSERT_TRUE(probe.hud().busy);
  ASSERT_TRUE(probe.tapTag(903, e->view().get()));
  pickRow(*e, 2);  // a device: its on/off sheet comes up
  ASSERT_GT(probe.alertCount(), 0u);
  e.reset();
  probe.navigation()->popViewControllerAnimated(false);
  probe.runUntilIdle();
  probe.advance(1);
  EXPECT_FALSE(probe.hud().busy);
  EXPECT_FALSE(probe.hud().showing);
  // The sheet holds the editor weakly: gone with the screen, a late choice writes into nothing.
  EXPECT_TRUE(weak.expired());
  if (probe.alertCount() > 0) { EXPECT_TRUE(probe.tapAlertButton(fnd::localized("on"))); }
}

TEST_F(PanelEditorIntegration, TheCancelRowIsTheLastRowNotARowOfItsText) {
  // A scene and a light named like the cancel row are bound like any other.
  for (auto& s : MsgManager::sharedInstance().sceneArray) {
    if (fnd::isEqual(s->scene_id(), Value(401))) s->setValue(fnd::localized("cancle"), "name");
  }
  for (auto& d : MsgManager::sharedInstance().deviceArray) {
    if (fnd::isEqual(d->device_id(), Value(101))) d->setValue(fnd::localized("cancle"), "device_name");
  }
  struct Case {
    const char* id;
    long keyTag;
    bool longPress;
    Value bound;
  } cases[] = {{"RemConViewController", 900, false, {{"d_id", 401}, {"d_state", 1}, {"key_type", "scene"}}},
               {"Four", 100, false, {{"d_id", 401}, {"d_state", 0}, {"key_type", "scene"}}},
               {"RemoterViewController", 500, true, {{"d_id", 401}, {"d_state", 1}, {"key_type", "scene"}}},
               {"HKS", 100, false, {{"d_id", 101}, {"d_state", 0}, {"key_type", "105"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto e = open<PanelEditorViewController>(c.id);
    auto* key = e->view()->viewWithTag(c.keyTag);
    ASSERT_TRUE(c.longPress ? probe.longPress(key) : probe.tap(key));
    pickRow(*e, 0);
    EXPECT_EQ(e->funArray[0], c.bound);
    popToRootIfNeeded();
  }
}
