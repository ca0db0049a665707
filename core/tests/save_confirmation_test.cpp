// Which reply answers an editor's own save: a table of saves and replies.
#include "core/save_confirmation.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/cloud_protocol.h"

namespace {

using fnd::Value;

constexpr const char* kMac = "HOST0001&13800000001&0123456789ab";

Value reply(int64_t keyword, int64_t active, int64_t result, Value data, Value mac = kMac) {
  return Value{{"Keyword", keyword}, {"Active", active}, {"Result", result}, {"MsgData", std::move(data)},
               {"Mac", std::move(mac)}};
}

TEST(SaveConfirmation, TakesOnlyTheAnswerToItsOwnSave) {
  struct Save {
    int64_t keyword, active;
    Value data;
  };
  struct Case {
    const char* name;
    std::optional<Save> sent;  // none: the editor has sent nothing
    Value reply;
    bool taken;
  } cases[] = {
      {"nothing sent: a confirmation of this phone", std::nullopt,
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 402}}), false},
      {"modify: its own record", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "A"}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}, {"name", "A"}}), true},
      {"modify: a late answer for another record", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 402}}), false},
      {"modify: the id as a text names another record", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", "401"}}), false},
      {"modify: a reply naming no record", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value::object()), true},
      {"modify: an offline host's answer echoing its own save", Save{KeywordTimer, ActiveModify, Value{{"timer_id", 501}}},
       reply(KeywordTimer, ActiveModify, ResultHostOffline, Value{{"timer_id", 501}}), true},
      {"modify: a refusal for another record", Save{KeywordTimer, ActiveModify, Value{{"timer_id", 501}}},
       reply(KeywordTimer, ActiveModify, -1, Value{{"timer_id", 502}}), false},
      {"modify: a late success of another modify of the record", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "B"}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}, {"name", "A"}}), false},
      {"modify: a refusal echoing another modify of the record", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "B"}}},
       reply(KeywordScene, ActiveModify, ResultFailed, Value{{"scene_id", 401}, {"name", "A"}}), false},
      {"modify: its own name, kept percent-escaped", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "Living room"}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}, {"name", "Living%20room"}}), true},
      {"modify: another name, percent-escaped", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "Living room"}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}, {"name", "Dining%20room"}}), false},
      {"modify: the name as a number", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "7"}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}, {"name", 7}}), false},
      {"add: the confirmation of its own name, whatever its new id",
       Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Second"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}, {"name", "Second"}}), true},
      {"add: a late confirmation of another add", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Second"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}, {"name", "First"}}), false},
      {"add: a refusal echoing another add", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Second"}}},
       reply(KeywordScene, ActiveAdd, ResultFailed, Value{{"scene_id", 0}, {"name", "First"}}), false},
      {"add: an offline host's answer echoing its own add", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Second"}}},
       reply(KeywordScene, ActiveAdd, ResultHostOffline, Value{{"scene_id", 0}, {"name", "Second"}}), true},
      {"add: a reply carrying no name", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Second"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}}), true},
      {"another phone's answer", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}}, "HOST0001&13800000002&x"), false},
      {"no Mac", Save{KeywordScene, ActiveAdd, Value::object()},
       reply(KeywordScene, ActiveAdd, ResultOk, Value::object(), Value()), false},
      {"another Active of the family", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 401}}), false},
      {"the family's list", Save{KeywordScene, ActiveAdd, Value::object()},
       reply(KeywordScene, ActiveList, ResultOk, Value{{"scene_id", 401}}), false},
      {"another family", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordTimer, ActiveModify, ResultOk, Value{{"scene_id", 401}}), false},
      {"MsgData no object", Save{KeywordScene, ActiveModify, Value{{"scene_id", 401}}},
       reply(KeywordScene, ActiveModify, ResultOk, Value::array({402})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveConfirmation save(c.sent && c.sent->keyword == KeywordTimer ? "timer_id" : "scene_id", "name", {"name"});
    if (c.sent) save.sent(c.sent->keyword, c.sent->active, c.sent->data);
    EXPECT_EQ(save.take(c.reply, kMac), c.taken);
    // Taken once: a second copy of the answer is no one's.
    EXPECT_FALSE(save.take(c.reply, kMac));
    EXPECT_FALSE(save.waiting() && c.taken);
  }
}

// Editors whose add and modify are told apart by different fields, and a modify by several.
TEST(SaveConfirmation, AModifyComparesEachOfItsFieldsAndAnAddOnlyItsOwn) {
  SaveConfirmation camera("did", "did", {"alias", "user", "password"});
  const Value sent{{"did", "VIEW-000001-ABCDE"}, {"user", "admin"}, {"password", "pw2"}, {"alias", "Gate"}, {"id", 1}};
  auto modified = [&](Value data) {
    camera.sent(KeywordCamera, ActiveModify, sent);
    return camera.take(reply(KeywordCamera, ActiveModify, ResultOk, std::move(data)), kMac);
  };
  EXPECT_FALSE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"user", "admin"}, {"password", "pw1"}, {"alias", "Gate"}}));
  EXPECT_FALSE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"alias", "Porch"}}));
  EXPECT_TRUE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"alias", "Gate"}}));
  EXPECT_TRUE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"id", 2}}));  // no field of the modify carried
  EXPECT_TRUE(modified(sent));

  // The user editor: an add is told apart by the name, a modify (which keeps the name) by the password.
  SaveConfirmation user("user_name", "user_name", {"user_pwd"});
  user.sent(KeywordUser, ActiveAdd, Value{{"user_name", "13900000001"}, {"user_pwd", "123456"}});
  EXPECT_TRUE(user.take(reply(KeywordUser, ActiveAdd, ResultOk, Value{{"user_name", "13900000001"}, {"user_pwd", "x"}}), kMac));
  user.sent(KeywordUser, ActiveModify, Value{{"user_name", "13900000001"}, {"user_pwd", "654321"}});
  EXPECT_FALSE(user.take(reply(KeywordUser, ActiveModify, ResultOk, Value{{"user_name", "13900000001"}, {"user_pwd", "123456"}}), kMac));
  EXPECT_TRUE(user.take(reply(KeywordUser, ActiveModify, ResultOk, Value{{"user_name", "13900000001"}, {"user_pwd", "654321"}}), kMac));
}

TEST(SaveConfirmation, ANewSaveWaitsAgainAndForgetStopsWaiting) {
  SaveConfirmation save("did", "did", {"alias", "user", "password"});
  const Value data{{"did", "VIEW-000001-ABCDE"}, {"alias", "Gate"}};
  save.sent(KeywordCamera, ActiveModify, data);
  EXPECT_TRUE(save.take(reply(KeywordCamera, ActiveModify, 0, data), kMac));
  save.sent(KeywordCamera, ActiveModify, data);
  EXPECT_TRUE(save.waiting());
  save.forget();
  EXPECT_FALSE(save.take(reply(KeywordCamera, ActiveModify, ResultOk, data), kMac));
}

}  // namespace
