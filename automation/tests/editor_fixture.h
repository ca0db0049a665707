#pragma once
// Set-up shared by the tests of the scene, security-mode and schedule editors: phone A signed in to
// the home-host simulator over loopback and synced (SignedInPhone), a stand-in of the settings list
// as the root screen, which lists one family's records (one Active 25 reply per record), and an
// editor opened by its storyboard identifier with one of them; edits go through taps on the
// editor, its chooser, its rows and its time picker.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/ListView.h"
#include "automation/SceneDeviceTableViewCell.h"
#include "automation/SceneListTableViewCell.h"
#include "automation/TimePickView.h"
#include "automation/register_screens.h"
#include "core/account_records.h"
#include "core/cloud_frame.h"
#include "core/cloud_link.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "core/parent_view_controller.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/storyboard.h"
#include "testkit/host/host_simulator.h"
#include "testkit/host/phone_client.h"
#include "testkit/host/signed_in_phone.h"
#include "testkit/ui/ui_probe.h"

namespace editor_test {

using fnd::Value;

constexpr const char* kHost = "HOST0001";

inline bool runUntil(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done); }

// The settings list of one family, as far as the editors need it.
class ListStandIn : public ParentViewController {
 public:
  std::vector<Value> records;  // MsgData of each Active 25 reply, in order
  int64_t listedKeyword = 0;

  void list(int64_t keyword) {
    records.clear();
    listedKeyword = keyword;
    sendDataWithKeyword(keyword, ActiveList, 0, Value::object());
  }

  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    auto reply = parseCloudMessage(data);
    if (!reply) return;
    handToStore(*reply, StoreRule::NotFailed);
    if (listedKeyword && isReplyTo(*reply, listedKeyword, ActiveList) && resultOf(*reply) == ResultOk &&
        isFromThisPhone(*reply, ClientMac())) {
      records.push_back(fnd::lookup(*reply, "MsgData"));
    }
  }
};

// d_id and operation of each action sent, in order.
inline std::vector<std::pair<Value, int64_t>> idsAndCodes(const Value& actions) {
  std::vector<std::pair<Value, int64_t>> out;
  for (const Value& a : actions) out.emplace_back(a["d_id"], fnd::asInt64(a["operation"]));
  return out;
}

// The actions sent, by d_id and operation in order, are the expected ones.
inline void expectSent(const Value& actions, const std::vector<std::pair<Value, int64_t>>& expected) {
  const auto sent = idsAndCodes(actions);
  ASSERT_EQ(sent.size(), expected.size()) << actions.dump();
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(fnd::isEqual(sent[i].first, expected[i].first)) << sent[i].first.dump();
    EXPECT_EQ(sent[i].second, expected[i].second);
  }
}

// The ids are the expected ones, in order (numbers and texts apart).
inline void expectIds(const std::vector<Value>& ids, const std::vector<Value>& expected) {
  ASSERT_EQ(ids.size(), expected.size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(fnd::isEqual(ids[i], expected[i])) << ids[i].dump();
}

// The host's record of a list by its id, or null.
inline Value storedRecord(const Value& home, const char* list, const char* key, int64_t id) {
  for (const Value& r : home[list]) {
    if (fnd::isEqual(r[key], Value(id))) return r;
  }
  return Value();
}

// The d_id of each action of a stored record, in order.
inline std::vector<Value> storedIds(const Value& record, const char* actionsKey = "devices") {
  std::vector<Value> ids;
  if (!record.is_object() || !record[actionsKey].is_array()) return ids;
  for (const Value& a : record[actionsKey]) ids.push_back(a["d_id"]);
  return ids;
}

inline Value songsFixture(Value f) {
  Value songs = Value::array();
  for (int i = 1; i <= 12; ++i) songs.push_back(Value{{"id", i}, {"name", "Song " + std::to_string(i)}});
  f["songs"] = songs;
  f["music_state"]["mode"] = 2;  // the host lists its songs while playing from its own list
  return f;
}

// One family of records: its save keyword, the host's list of them, their id key and the key of
// their actions.
struct Family {
  int64_t keyword;
  const char* hostList;
  const char* idKey;
  const char* actionsKey = "devices";
};

// Editor: SightViewController, SafeModViewController or ScheduleViewController; Record: the family's
// record the settings list hands it.
template <class Editor, class Record>
class EditorFixture : public ::testing::Test {
 protected:
  EditorFixture(Value fixture, Family family) : host(0, std::move(fixture)), family(family) {}

  void SetUp() override {
    registerAutomationScreens();
    phone = SignedInPhone::signIn(host, "13800000001", "123456", kHost);
    ASSERT_TRUE(phone);
    ASSERT_EQ(MsgManager::sharedInstance().ipcamerArray.size(), 2u);
    list = std::make_shared<ListStandIn>();
    probe.show(list);
  }
  void TearDown() override {
    probe.setRoot(nullptr);
    phone.reset();
  }


 public:
  // The listed record whose id is id, as the list's row holds it.
  std::shared_ptr<Record> listed(int64_t id) {
    list->list(family.keyword);
    const size_t count = host.home()[family.hostList].size();
    EXPECT_TRUE(runUntil([&] { return list->records.size() == count; }));
    for (const Value& r : list->records) {
      if (fnd::isEqual(fnd::lookup(r, family.idKey), Value(id))) {
        auto record = std::make_shared<Record>();
        record->setValuesForKeysWithDictionary(r);
        return record;
      }
    }
    ADD_FAILURE() << "no listed record " << id;
    return nullptr;
  }

  // Opens the editor as the settings list does: by identifier, opration, then the record.
  std::shared_ptr<Editor> open(int64_t opration, std::shared_ptr<fnd::Record> model, size_t songs = 12) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                      ->instantiateViewControllerWithIdentifier(Editor::kStoryboardIdentifier);
    auto* inputs = dynamic_cast<ScreenInputs*>(screen.get());
    EXPECT_NE(inputs, nullptr);
    if (!inputs) return nullptr;
    inputs->setOpration(opration);
    inputs->setModel(std::move(model));
    probe.navigation()->pushViewController(screen, true);
    probe.advance(0.4);
    auto editor = std::dynamic_pointer_cast<Editor>(screen);
    EXPECT_TRUE(runUntil([&] { return editor->musicList().size() == songs; }));
    return editor;
  }
  // Opens the editor on the listed record of that id, to modify it.
  std::shared_ptr<Editor> openListed(int64_t id) { return open(0, listed(id)); }
  // The host's record of that id, or null, and the d_id of its actions.
  Value stored(int64_t id) { return storedRecord(host.home(), family.hostList, family.idKey, id); }
  std::vector<Value> storedIdsOf(int64_t id) { return storedIds(stored(id), family.actionsKey); }

  // Another phone's actions for a save of the record: the ones the host holds, each kept (16),
  // then `added`.
  Value heldActionsAnd(int64_t id, Value added) {
    Value actions = Value::array();
    const Value record = stored(id);  // a copy: the loop must not walk a temporary's parts
    for (Value a : record[family.actionsKey]) {
      a["operation"] = 16;
      actions.push_back(a);
    }
    actions.push_back(std::move(added));
    return actions;
  }

  void expand(Editor& e, long section) {
    if (e.sections().isExpanded(section)) return;
    auto header = e.tableView()->headerViewForSection(section);
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(probe.tap(header.get()));
  }
  void deleteRow(Editor& e, long section, long row) {
    expand(e, section);
    auto cell = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(e.tableView()->cellForRowAtIndexPath({section, row}));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(probe.tap(cell->deleteBtn().get()));
  }
  // The add button, one of the chooser buttons, marks on the named items, OK.
  void choose(Editor& e, std::shared_ptr<ui::Button> button, const std::vector<std::string>& names) {
    ASSERT_TRUE(probe.tapRightBarButton());
    probe.advance(0.3);
    ASSERT_TRUE(probe.tap(button.get()));
    auto chooser = e.openChooserView();
    ASSERT_NE(chooser, nullptr);
    probe.advance(0.3);
    for (const std::string& name : names) {
      long row = -1;
      for (size_t i = 0; i < chooser->dataSource().size(); ++i) {
        if (itemName(*chooser->dataSource()[i]) == name) row = static_cast<long>(i);
      }
      ASSERT_GE(row, 0) << name;
      ASSERT_TRUE(probe.tapRow(chooser->listTableView().get(), {0, row}));
    }
    ASSERT_TRUE(probe.tap(chooser->okButton().get()));
    probe.advance(0.3);
    EXPECT_EQ(chooser->superview(), nullptr);
  }
  void typeName(Editor& e, const std::string& text) { ASSERT_TRUE(probe.type(e.nameTF().get(), text)); }
  // Taps save and returns the family's save request as the host received it.
  Value save(Editor& e) {
    const int64_t keyword = family.keyword;
    const size_t before = host.requests().size();
    EXPECT_TRUE(probe.tap(e.saveButton().get()));
    Value request;
    EXPECT_TRUE(runUntil([&] {
      auto all = host.requests();
      for (size_t i = before; i < all.size(); ++i) {
        if (fnd::asInt64(all[i]["Keyword"]) == keyword) request = all[i];
      }
      return !request.is_null();
    }));
    return request;
  }
  // A name the request cannot carry (not UTF-8): the save sends nothing, so no busy HUD is left
  // spinning for an answer that cannot come and the editor stays. Mended, the name goes out: the
  // family's only request since the refused save is that one (requests arrive in order).
  void unsendableNameShowsNoBusyHud(const std::shared_ptr<Editor>& e) {
    e->nameTF()->setText("Hall \xff");
    const size_t before = host.requests().size();
    ASSERT_TRUE(probe.tap(e->saveButton().get()));
    EXPECT_FALSE(probe.hud().showing);
    EXPECT_EQ(probe.alertCount(), 0u);
    EXPECT_EQ(probe.topScreen(), e);
    e->nameTF()->setText("Hall");
    host.holdReplies();
    EXPECT_EQ(save(*e)["MsgData"]["name"], "Hall");
    const auto all = host.requests();
    size_t sent = 0;
    for (size_t i = before; i < all.size(); ++i) sent += fnd::asInt64(all[i]["Keyword"]) == family.keyword ? 1 : 0;
    EXPECT_EQ(sent, 1u);
    EXPECT_TRUE(probe.hud().busy);
    host.releaseReplies();
    EXPECT_TRUE(waitForClose(e));
  }
  bool waitForClose(const std::shared_ptr<Editor>& e) {
    bool closed = runUntil([&] { return probe.topScreen() != e; });
    probe.advance(0.4);
    return closed;
  }
  // Opens the time picker from a label, turns it to hh:mm and confirms (or taps the dimmed
  // background when `confirm` is false).
  void pickTime(Editor& e, ui::Label* label, int hh, int mm, bool confirm = true) {
    ASSERT_TRUE(probe.tap(label));
    auto picker = e.openTimePickerView();
    ASSERT_NE(picker, nullptr);
    probe.advance(0.3);
    ASSERT_TRUE(probe.pickTime(picker->timePick().get(), hh, mm));
    if (confirm) {
      ASSERT_TRUE(probe.tap(picker->clearBtn().get()));
    } else {
      probe.tapAt({5, 5});
    }
    probe.advance(0.3);
    EXPECT_EQ(picker->superview(), nullptr);
  }

  // Two refusals of a modify (Result 0, then -99): each time the busy HUD goes, the editor stays
  // with no alert, `unchanged` holds, and saving again sends the same request.
  void refuseSavesTwice(const std::shared_ptr<Editor>& e, const std::function<void()>& unchanged) {
    for (int64_t result : {0, -99}) {
      SCOPED_TRACE(result);
      host.refuseNext(family.keyword, ActiveModify, result);
      const Value first = save(*e);
      ASSERT_TRUE(runUntil([&] { return !probe.hud().showing; }));
      probe.advance(0.5);
      EXPECT_EQ(probe.topScreen(), e);
      EXPECT_EQ(probe.alertCount(), 0u);
      unchanged();
      // A second save computes the same request from the same references.
      host.refuseNext(family.keyword, ActiveModify, result);
      EXPECT_EQ(save(*e)["MsgData"], first["MsgData"]);
      ASSERT_TRUE(runUntil([&] { return !probe.hud().showing; }));
    }
  }

  // An editor takes only the answer to its own save. The story: record `saved` is saved, its answer
  // held back; the person goes back, opens record `opened` and types; the late answer for `saved`
  // arrives at the editor of `opened`, which has sent nothing: it stays, with what was typed, and
  // the host's `opened` is as it was. Then that editor saves and, before its own answer (a -99),
  // a confirmation naming `saved` with this phone's "Mac" arrives: it stays again. Last, its own
  // confirmation closes it with the success text, and the host has what was typed.
  void lateAnswersCloseNoOtherEditor(int64_t saved, int64_t opened) {
    auto openedRecord = listed(opened);
    ASSERT_NE(openedRecord, nullptr);
    const Value openedAtHost = stored(opened);
    {
      auto first = openListed(saved);
      ASSERT_NE(first, nullptr);
      host.holdReplies();
      save(*first);
      probe.navigation()->popViewControllerAnimated(false);  // back before the answer
      probe.runUntilIdle();
    }
    // The second editor's song query is held behind the first's answer: its songs mark the answer
    // as handled.
    auto second = open(0, openedRecord, 0);
    ASSERT_NE(second, nullptr);
    typeName(*second, "Typed");
    const std::string typed = second->nameTF()->text();
    host.releaseReplies();
    ASSERT_TRUE(runUntil([&] { return second->musicList().size() == 12; }));
    probe.advance(0.5);
    EXPECT_EQ(probe.topScreen(), second);
    EXPECT_EQ(second->nameTF()->text(), typed);
    EXPECT_EQ(probe.alertCount(), 0u);
    EXPECT_EQ(stored(opened), openedAtHost);

    // Its own save answered -99, a confirmation naming the other record delivered before it.
    host.holdReplies();
    host.refuseNext(family.keyword, ActiveModify, ResultHostOffline);
    save(*second);
    host.push(Value{{"Keyword", family.keyword}, {"Active", ActiveModify}, {"Result", ResultOk}, {"Mac", ClientMac()},
                    {"MsgData", Value{{family.idKey, saved}, {"name", "Other"}}}});
    host.releaseReplies(/*reversed=*/true);
    ASSERT_TRUE(runUntil([&] { return !probe.hud().showing; }));
    probe.advance(0.5);
    EXPECT_EQ(probe.topScreen(), second);
    EXPECT_EQ(second->nameTF()->text(), typed);
    EXPECT_EQ(probe.alertCount(), 0u);
    EXPECT_EQ(stored(opened), openedAtHost);

    save(*second);
    ASSERT_TRUE(waitForClose(second));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
    EXPECT_EQ(stored(opened)["name"], typed);
  }

  // The chooser and the time picker lie over the window, not over the editor: each goes when the
  // editor leaves, by its back button or with the pop to sign-in after a lost link (the home
  // screen's rule, stood in for here), so neither covers the next screen.
  void overlaysGoWithTheEditor(int64_t id, const std::function<ui::Label*(Editor&)>& timeLabel) {
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kTcpConnectStatusNotification,
        [&](const fnd::Notification&) { probe.navigation()->popToRootViewControllerAnimated(false); });
    struct Case {
      const char* name;
      bool timePicker;  // else the song chooser
      bool lostLink;    // else the back button
    };
    const Case cases[] = {{"chooser, back", false, false},
                          {"time picker, back", true, false},
                          {"chooser, lost link", false, true},
                          {"time picker, lost link", true, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A fresh sign-in for each case: the link that was lost comes back signed out.
      TearDown();
      SetUp();
      auto e = openListed(id);
      ASSERT_NE(e, nullptr);
      std::shared_ptr<ui::View> overlay;
      if (c.timePicker) {
        ASSERT_TRUE(probe.tap(timeLabel(*e)));
        overlay = e->openTimePickerView();
      } else {
        ASSERT_TRUE(probe.tapRightBarButton());
        probe.advance(0.5);
        ASSERT_TRUE(probe.tap(e->musicBtn().get()));
        overlay = e->openChooserView();
      }
      ASSERT_NE(overlay, nullptr);
      probe.advance(0.3);
      ASSERT_EQ(overlay->window(), &probe.window());
      if (c.lostLink) {
        host.dropLinks();
        ASSERT_TRUE(runUntil([&] { return probe.topScreen() == list; }));
      } else {
        probe.navigation()->popViewControllerAnimated(true);
      }
      probe.advance(1);  // the pop and the overlay's slide out
      ASSERT_EQ(probe.topScreen(), list);
      EXPECT_EQ(overlay->superview(), nullptr);
      EXPECT_EQ(probe.find<TimePickView>(), nullptr);
      EXPECT_EQ(probe.find<ListView>(), nullptr);
    }
  }

  testkit::HostSimulator host;
  const Family family;
  testkit::UiProbe probe;
  std::shared_ptr<SignedInPhone> phone;
  std::shared_ptr<ListStandIn> list;
};

}  // namespace editor_test
