#include <algorithm>

#include "shell/SettingDetailTableViewCell.h"
#include "shell/SettingDetailTableViewController.h"
#include "shell/UserViewController.h"
#include "shell/tests/settings_support.h"
#include "testkit/host/phone_client.h"

namespace settings_test {
namespace {

class UserEditorIntegration : public SignedInHome {
 protected:
  // Opens the editor over a root screen, as the users list does.
  std::shared_ptr<UserViewController> open(int64_t opration, std::shared_ptr<fnd::Record> model) {
    auto editor = std::dynamic_pointer_cast<UserViewController>(
        ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
            ->instantiateViewControllerWithIdentifier(UserViewController::kIdentifier));
    EXPECT_NE(editor, nullptr);
    if (!editor) return nullptr;
    editor->setOpration(opration);
    editor->setModel(std::move(model));
    root = std::make_shared<ui::ViewController>();
    nav = probe.show(root);
    nav->pushViewController(editor, true);
    probe.advance(0.5);
    return editor;
  }

  static std::shared_ptr<UserMsgData> user(const char* name, const char* pwd) {
    auto u = std::make_shared<UserMsgData>();
    u->setValuesForKeysWithDictionary(Value{{"user_id", kHost}, {"user_name", name}, {"user_pwd", pwd},
                                            {"user_sec_pwd", "654321"}, {"user_type", "0"}});
    return u;
  }

  void retype(ui::TextField* field, const std::string& text) {
    probe.deleteBackward(field, static_cast<int>(field->text().size()));
    probe.type(field, text);
  }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(UserEditorIntegration, SavesAddAndModifyAndClosesOnItsOwnSuccess) {
  struct Case {
    int64_t opration;
    bool withModel;
    const char* title;
    int64_t active;
    const char* successText;  // null: no alert
  };
  const Case cases[] = {
      {0, true, "modify_user", ActiveModify, "Modify_success"},
      {1, false, "add_user", ActiveAdd, "Add_success"},
      {2, false, "add_user", ActiveAdd, nullptr},  // any other value adds, but without the text
  };
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opration);
    auto editor = open(c.opration, c.withModel ? user("13800000002", "abcdef") : nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), fnd::localized(c.title));
    EXPECT_EQ(editor->tag(), 2);
    EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), editor);
    std::string name;
    if (c.withModel) {
      EXPECT_EQ(editor->userNameTF()->text(), "13800000002");
      EXPECT_EQ(editor->userPwdTF()->text(), "abcdef");
      EXPECT_FALSE(editor->userNameTF()->isEnabled());
      name = "13800000002";
      retype(editor->userPwdTF(), "newpw");
    } else {
      EXPECT_TRUE(editor->userNameTF()->isEnabled());
      name = "1380000007" + std::to_string(++added);
      ASSERT_TRUE(probe.type(editor->userNameTF(), name));
      ASSERT_TRUE(probe.pressReturn(editor->userNameTF()));
      EXPECT_FALSE(editor->userNameTF()->isEditing());
      ASSERT_TRUE(probe.type(editor->userPwdTF(), "newpw"));
    }
    host.holdReplies();
    ASSERT_TRUE(probe.tap(editor->saveButton()));
    ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordUser, c.active).size() == static_cast<std::size_t>(c.withModel ? 1 : added); }));
    const Value sent = requestsOf(KeywordUser, c.active).back();
    Value want{{"user_id", kHost}, {"user_name", name}, {"user_pwd", "newpw"}, {"user_sec_pwd", "130258"}};
    if (c.active == ActiveAdd) {
      want["user_type"] = 0;
    } else {
      want["old_user_name"] = name;
    }
    EXPECT_TRUE(fnd::isEqual(sent["MsgData"], want)) << sent["MsgData"].dump();
    EXPECT_EQ(sent["Mac"], ClientMac());
    auto hud = probe.hud();
    EXPECT_TRUE(hud.showing && hud.busy);
    EXPECT_EQ(hud.text, fnd::localized("Saveing"));

    host.releaseReplies();
    ASSERT_TRUE(runUntil([&] { return probe.topScreen() == root; }));
    probe.advance(0.5);
    EXPECT_FALSE(probe.hud().showing);
    if (c.successText) {
      EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
      EXPECT_EQ(probe.alertMessage(), fnd::localized(c.successText));
      ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
    } else {
      EXPECT_EQ(probe.alert(), nullptr);
    }
  }
  const Value users = host.home()["users"];
  EXPECT_EQ(users[1]["user_pwd"], "newpw");
  EXPECT_EQ(users.size(), 5u);
}

TEST_F(UserEditorIntegration, EmptyOrUnsendableFieldsSendNothing) {
  auto editor = open(1, nullptr);
  const std::size_t before = host.requests().size();
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("user_pw_empty"));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  ASSERT_TRUE(probe.type(editor->userNameTF(), "13800000070"));
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("user_pw_empty"));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  // A password the request cannot carry (not UTF-8): nothing goes out, so no busy HUD is left
  // spinning for an answer that cannot come.
  ASSERT_TRUE(probe.type(editor->userPwdTF(), "pw\xff"));
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  EXPECT_EQ(probe.topScreen(), editor);
  settle();
  EXPECT_EQ(host.requests().size(), before);
  EXPECT_FALSE(probe.hud().showing);
  // A record of another kind is no user to modify.
  auto other = open(0, std::make_shared<RoomModel>());
  EXPECT_EQ(other->model(), nullptr);
  EXPECT_TRUE(other->userNameTF()->text().empty());
}

TEST_F(UserEditorIntegration, RefusalsAndOtherPhonesLeaveTheHudUntilTheEditorIsLeft) {
  auto& store = MsgManager::sharedInstance();
  auto editor = open(0, user("13800000002", "abcdef"));
  host.refuseNext(KeywordUser, ActiveModify, ResultFailed);
  retype(editor->userPwdTF(), "x");
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordUser, ActiveModify).size() == 1; }));
  settle();
  EXPECT_EQ(probe.topScreen(), editor);
  EXPECT_TRUE(probe.hud().busy);

  // The editor hands the store only Result 1: neither a state report answered 0 nor a room added
  // with Result 2 reaches it, though the store itself would take both.
  ASSERT_FALSE(store.deviceArray.empty());
  auto device = store.deviceArray.front();
  const Value state = device->device_state();
  push(KeywordStatePush, 0,
       Value{{"device_id", device->device_id()}, {"device_state", fnd::isEqual(state, Value(1)) ? 0 : 1}},
       ResultFailed, "other");
  push(KeywordRoom, ActiveAdd, Value{{"room_id", 90}, {"room_name", "Hall"}, {"camer_id", 0}}, 2);

  // Another phone's successful replies reach the store only.
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHost, "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(KeywordUser, ActiveModify,
                     Value{{"user_id", kHost}, {"user_name", "13800000009"}, {"user_pwd", "q"}, {"old_user_name", "13800000009"}}));
  ASSERT_TRUE(b.send(KeywordRoom, ActiveAdd, Value{{"room_name", "Study"}, {"camer_id", 0}}));
  ASSERT_TRUE(runUntil([&] {
    return std::any_of(store.roomArray.begin(), store.roomArray.end(),
                       [](const auto& r) { return fnd::isEqual(r->room_name(), Value("Study")); });
  }));
  settle();
  EXPECT_EQ(store.roomArray.size(), 4u);
  EXPECT_TRUE(fnd::isEqual(device->device_state(), state)) << device->device_state().dump();
  EXPECT_EQ(probe.topScreen(), editor);
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.alert(), nullptr);

  // Leaving takes the HUD away.
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), root);
  EXPECT_FALSE(probe.hud().showing);

}

// Only a positive Result closes the editor as saved: a refusal (0, -1) or an offline host's answer
// (-99) to an add or a modify leaves it open with what was typed, shows no text, and the host and
// the store keep what they had.
TEST_F(UserEditorIntegration, RefusedAndOfflineSavesLeaveTheEditorAsTyped) {
  auto& store = MsgManager::sharedInstance();
  struct Case {
    const char* what;
    int64_t opration;
    int64_t active;
  } cases[] = {{"modify", 0, ActiveModify}, {"add", 1, ActiveAdd}};
  for (const Case& c : cases) {
    for (int64_t result : {0, -1, -99}) {
      SCOPED_TRACE(std::string(c.what) + ", answered " + std::to_string(result));
      auto editor = open(c.opration, c.opration == 0 ? user("13800000002", "abcdef") : nullptr);
      ASSERT_NE(editor, nullptr);
      if (c.opration != 0) { ASSERT_TRUE(probe.type(editor->userNameTF(), "13800000077")); }
      retype(editor->userPwdTF(), "typed");
      const Value users = host.home()["users"];
      if (result == ResultHostOffline) {
        host.setHostOnline(false);
      } else {
        host.refuseNext(KeywordUser, c.active, result);
      }
      const std::size_t sent = requestsOf(KeywordUser, c.active).size();
      ASSERT_TRUE(probe.tap(editor->saveButton()));
      ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordUser, c.active).size() == sent + 1; }));
      // A marker behind the answer: another phone's room reaches the store.
      const std::size_t rooms = store.roomArray.size();
      push(KeywordRoom, ActiveAdd, Value{{"room_id", static_cast<int64_t>(900 + rooms)}, {"room_name", "Marker"}}, ResultOk,
           "other");
      ASSERT_TRUE(runUntil([&] { return store.roomArray.size() == rooms + 1; }));
      host.setHostOnline(true);
      probe.advance(0.5);
      EXPECT_EQ(probe.topScreen(), editor);
      EXPECT_EQ(editor->userPwdTF()->text(), "typed");
      EXPECT_EQ(probe.alert(), nullptr);
      EXPECT_EQ(host.home()["users"], users);
    }
  }
}

// The editor takes only the answer to its own save: never one while it has sent nothing (a late
// answer to a save made in an editor left behind, this phone's list reply), nor, once it has sent
// a modify, a confirmation naming another user; its own -99 leaves it as typed; its own
// confirmation closes it.
TEST_F(UserEditorIntegration, OnlyTheAnswerToItsOwnSaveClosesIt) {
  // A marker behind the replies: a room added by this phone reaches the store.
  auto& store = MsgManager::sharedInstance();
  auto passMarker = [&] {
    const std::size_t rooms = store.roomArray.size();
    push(KeywordRoom, ActiveAdd, Value{{"room_id", static_cast<int64_t>(900 + rooms)}, {"room_name", "Marker"}});
    ASSERT_TRUE(runUntil([&] { return store.roomArray.size() == rooms + 1; }));
    probe.advance(0.5);
  };
  auto editor = open(0, user("13800000002", "abcdef"));
  retype(editor->userPwdTF(), "typed");
  // Nothing sent yet: the late answer for another user, one for this user, a list reply.
  push(KeywordUser, ActiveModify, Value{{"user_id", kHost}, {"user_name", "13800000009"}, {"user_pwd", "q"}});
  push(KeywordUser, ActiveModify, Value{{"user_id", kHost}, {"user_name", "13800000002"}, {"user_pwd", "q"}});
  push(KeywordUser, ActiveAdd, Value{{"user_id", kHost}, {"user_name", "13800000071"}, {"user_pwd", "q"}});
  push(KeywordUser, ActiveList, Value::array());
  passMarker();
  EXPECT_EQ(probe.topScreen(), editor);
  EXPECT_EQ(editor->userPwdTF()->text(), "typed");
  EXPECT_EQ(probe.alert(), nullptr);

  // Its own save, answered -99, a confirmation for another user delivered first.
  host.holdReplies();
  host.refuseNext(KeywordUser, ActiveModify, ResultHostOffline);
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordUser, ActiveModify).size() == 1; }));
  push(KeywordUser, ActiveModify, Value{{"user_id", kHost}, {"user_name", "13800000009"}, {"user_pwd", "q"}});
  host.releaseReplies(/*reversed=*/true);
  passMarker();
  EXPECT_EQ(probe.topScreen(), editor);
  EXPECT_EQ(editor->userPwdTF()->text(), "typed");
  EXPECT_EQ(probe.alert(), nullptr);
  EXPECT_EQ(host.home()["users"][1]["user_pwd"], "abcdef");

  // Its own confirmation closes it.
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  ASSERT_TRUE(runUntil([&] { return probe.topScreen() == root; }));
  probe.advance(0.5);
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  EXPECT_EQ(host.home()["users"][1]["user_pwd"], "typed");
}

// "Active" is read as a number: only a reply whose Active is the number of the mode shows its text;
// a text "16" or 16.5 closes the editor without one.
TEST_F(UserEditorIntegration, TheSuccessTextNeedsTheActiveAsANumber) {
  struct Case {
    int64_t opration;
    Value active;
    const char* text;  // null: no alert
  };
  const Case cases[] = {
      {0, Value("16"), nullptr}, {0, Value(16.5), nullptr}, {0, Value(16.0), "Modify_success"},
      {1, Value("14"), nullptr}, {1, Value(14.0), "Add_success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active.dump());
    auto editor = open(c.opration, c.opration == 0 ? user("13800000002", "abcdef") : nullptr);
    ASSERT_NE(editor, nullptr);
    if (c.opration != 0) {
      ASSERT_TRUE(probe.type(editor->userNameTF(), "13800000080"));
      ASSERT_TRUE(probe.type(editor->userPwdTF(), "pw"));
    }
    // The editor's save is answered first by the reply pushed here, then by the host's own.
    host.holdReplies();
    ASSERT_TRUE(probe.tap(editor->saveButton()));
    settle();
    host.push(Value{{"Keyword", KeywordUser}, {"Active", c.active}, {"Result", ResultOk}, {"MsgData", Value::object()},
                    {"Mac", ClientMac()}});
    host.releaseReplies(/*reversed=*/true);
    ASSERT_TRUE(runUntil([&] { return probe.topScreen() == root; }));
    probe.advance(0.5);
    settle();
    if (c.text) {
      EXPECT_EQ(probe.alertMessage(), fnd::localized(c.text));
      ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
    } else {
      EXPECT_EQ(probe.alert(), nullptr);
    }
  }
}

}  // namespace
}  // namespace settings_test

namespace settings_test {
namespace {

// The users list and the real editor together: edit a user's password and come back to the list.
TEST_F(UserEditorIntegration, TheUsersListEditsAUserThroughTheEditor) {
  auto list = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                  ->instantiateViewControllerWithIdentifier("SettingDetailTableViewController");
  auto users = std::dynamic_pointer_cast<SettingDetailTableViewController>(list);
  ASSERT_NE(users, nullptr);
  users->selectedRow = 0;
  nav = probe.show(std::make_shared<ui::ViewController>());
  nav->pushViewController(users, false);
  probe.runUntilIdle();
  ASSERT_TRUE(runUntil([&] { return users->dataArr().size() == 3; }));
  settle();
  auto cell = std::dynamic_pointer_cast<SettingDetailTableViewCell>(users->tableView()->cellForRowAtIndexPath({0, 1}));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(probe.tap(cell->editButton()));
  probe.advance(0.5);
  auto editor = probe.top<UserViewController>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->model(), cell->model());
  EXPECT_EQ(editor->title(), fnd::localized("modify_user"));
  EXPECT_EQ(editor->userNameTF()->text(), "13800000002");
  EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), editor);
  retype(editor->userPwdTF(), "zz");
  ASSERT_TRUE(probe.tap(editor->saveButton()));
  ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), users);
  EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), users);
  // Asked again on the way back; the request reaches the host over a real socket.
  EXPECT_TRUE(runUntil([&] { return requestsOf(KeywordUser, ActiveList).size() == 2u; }));
  ASSERT_TRUE(runUntil([&] { return users->dataArr().size() == 3; }));
  EXPECT_EQ(users->dataArr()[1]->valueForKey("user_pwd"), "zz");
}

}  // namespace
}  // namespace settings_test
