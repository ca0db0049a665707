/*
 * Checks the JSON envelope that carries requests to the host and replies back: building a request,
 * parsing received bytes into an object, recognising whose reply it is, and deciding whether it
 * goes on to the store. Messages are made in memory, with no network. The store-rule cases also
 * hand each reply to a fresh MsgManager. The Mac test writes an identifier file to a temporary
 * directory and swaps the user model of the shared store, so it has to put the old model back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/files.h"

using fnd::Value;
namespace fs = std::filesystem;

namespace {

// Views the text without copying it, so the text must outlive the span; the callers pass literals.
std::span<const uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(CloudMessage, RequestsHoldExactlyTheFiveKeysWithTheirKinds) {
  struct Case {
    Value keyword, active, direction, msgData;
  } cases[] = {
      {KeywordSync, ActiveList, 0, 0},
      {KeywordAlarmLog, ActiveList, 0, Value::array()},
      {KeywordFeedback, 0, kDirectionFeedback, Value{{"userid", "H1"}, {"suggestion", "ok"}}},
      {KeywordLight, 1, 0, Value{{"device_id", 9}, {"room_id", "7"}, {"device_ipcam_ip", 0}}},
  };
  for (const Case& c : cases) {
    auto text = buildCloudRequest(c.keyword, c.active, c.direction, c.msgData, "A1&138&9F3A0C7D21E4");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find('\n'), std::string::npos) << "pretty-printed";
    auto back = fnd::parse(*text);
    ASSERT_TRUE(back && back->is_object());
    // The count makes an extra key fail, which the lookups by name below would not notice.
    EXPECT_EQ(back->size(), 5u);
    EXPECT_EQ((*back)["Keyword"], c.keyword);
    EXPECT_TRUE((*back)["Keyword"].is_number());
    EXPECT_EQ((*back)["Active"], c.active);
    EXPECT_EQ((*back)["Direction"], c.direction);
    EXPECT_TRUE(fnd::isEqual((*back)["MsgData"], c.msgData));
    EXPECT_EQ((*back)["Mac"], "A1&138&9F3A0C7D21E4");
  }
}

TEST(CloudMessage, UnwritableRequestsAreNotBuilt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(buildCloudRequest(KeywordLight, 40, 0, Value{{"device_id", 9}, {"val", nan}}, "m"));
  EXPECT_FALSE(buildCloudRequest(KeywordLight, inf, 0, Value::object(), "m"));
  // The infinity sits two arrays deep, so the check has to walk into nested containers and not
  // only look at top-level values.
  EXPECT_FALSE(buildCloudRequest(KeywordLight, 1, 0, Value::array({Value::array({-inf})}), "m"));
  // A null MsgData is refused, although the number 0 and an empty array are accepted in the test
  // above.
  EXPECT_FALSE(buildCloudRequest(KeywordLight, 1, 0, Value(), "m"));
  EXPECT_FALSE(buildCloudRequest(KeywordLight, 1, 0, Value::object(), "bad \xff utf-8"));
  // A whole number held as floating point is written as an integer.
  auto text = buildCloudRequest(KeywordLight, 40, 0, Value{{"val", 49.0}}, "m");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("49"), std::string::npos);
  EXPECT_EQ(text->find("49.0"), std::string::npos);
}

TEST(CloudMessage, RepliesParseAsObjectsOnly) {
  auto reply = parseCloudMessage(bytes(
      R"({"Keyword": 512, "Active": 13, "Result": -1, "Mac": "a", "MsgData": {"user_id": "7"}, "MsgData1": "x"})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(keywordOf(*reply), KeywordUser);
  EXPECT_EQ(resultOf(*reply), ResultWrongPassword);
  EXPECT_TRUE((*reply)["MsgData"]["user_id"].is_string());
  // Valid JSON that is no object is refused just like broken text. The last entry ends its string
  // after the lead byte of a two-byte UTF-8 sequence.
  for (const char* damaged : {"", "[1, 2]", "5", "\"text\"", "null", "{\"Keyword\": 5", "{} {}",
                              "{\"a\": \"\xc3\"}"}) {
    EXPECT_FALSE(parseCloudMessage(bytes(damaged))) << damaged;
  }
  // A missing Result reads as 0, which StoreRule::NotFailed and StoreRule::OkOnly both keep from
  // the store.
  EXPECT_EQ(resultOf(Value::object()), 0);
}

TEST(CloudMessage, ReplyRecognition) {
  Value reply{{"Keyword", KeywordRoom}, {"Active", ActiveAdd}, {"Result", 1}, {"Mac", "A&B&C"}};
  // Without an Active argument the Keyword alone decides; with one, both must match.
  EXPECT_TRUE(isReplyTo(reply, KeywordRoom));
  EXPECT_TRUE(isReplyTo(reply, KeywordRoom, ActiveAdd));
  EXPECT_FALSE(isReplyTo(reply, KeywordRoom, ActiveModify));
  EXPECT_FALSE(isReplyTo(Value{{"Keyword", "5120"}}, KeywordRoom));
  EXPECT_TRUE(isFromThisPhone(reply, "A&B&C"));
  EXPECT_FALSE(isFromThisPhone(reply, "A&B&D"));
  EXPECT_FALSE(isFromThisPhone(Value{{"Mac", 5}}, "5"));
}

TEST(CloudMessage, StoreRules) {
  // The applied field is what handToStore returns, which is not the same as a changed store.
  // EveryMessage with -99 returns true, yet no room is added.
  struct Case {
    StoreRule rule;
    int64_t result;
    bool applied;
  } cases[] = {
      {StoreRule::EveryMessage, 0, true}, {StoreRule::EveryMessage, -99, true},
      {StoreRule::NotFailed, 0, false},   {StoreRule::NotFailed, 2, true},
      {StoreRule::OkOnly, 1, true},       {StoreRule::OkOnly, 2, false},
      {StoreRule::OkOnly, 0, false},      {StoreRule::Never, 1, false},
  };
  for (const Case& c : cases) {
    MsgManager store;
    Value reply{{"Keyword", KeywordRoom}, {"Active", ActiveAdd}, {"Result", c.result},
                {"Mac", "m"}, {"MsgData", {{"room_id", 8}, {"room_name", "Bed"}}}};
    EXPECT_EQ(handToStore(reply, c.rule, store), c.applied);
    // A reply that reaches the store adds only with a positive Result (-99: the host is offline).
    EXPECT_EQ(store.roomArray.size(), c.applied && c.result > 0 ? 1u : 0u);
  }
}

TEST(ClientMacTest, JoinsAccountAndVendorTail) {
  fs::path root = fs::temp_directory_path() / ("core-mac-" + std::to_string(::getpid()));
  fs::create_directories(root);
  { std::ofstream(root / "vendor-identifier") << "6B29FC40-CA47-4067-B31D-9F3A0C7D21E4\n"; }
  fnd::setDataRoot(root);
  // Only the part after the identifier's last hyphen is used, without the newline that ends the
  // file.
  EXPECT_EQ(clientMacFor("A1", "138"), "A1&138&9F3A0C7D21E4");

  auto& store = MsgManager::sharedInstance();
  auto saved = store.userModel;
  // A new model is installed instead of editing the current one, so the saved model keeps its own
  // values. The checks that follow are EXPECT, so a failure still reaches the line that restores
  // it.
  store.userModel = std::make_shared<UserInfoModel>();
  store.userModel->set_user_id("A1");
  store.userModel->set_user_name("138");
  EXPECT_EQ(ClientMac(), "A1&138&9F3A0C7D21E4");
  // Recomputed at every call: a new sign-in gives a new Mac.
  store.userModel->set_user_name("139");
  EXPECT_EQ(ClientMac(), "A1&139&9F3A0C7D21E4");
  store.userModel = saved;
  fs::remove_all(root);
}

}  // namespace
