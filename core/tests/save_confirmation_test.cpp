// Which answer ends which waiting save: a table of saves and answers, then the order of several
// saves of a kind, the endings that are not answers, and an editor's view of its own saves.
#include "core/save_confirmation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cloud_link.h"
#include "core/cloud_protocol.h"
#include "core/cloud_request.h"
#include "core/waiting_saves.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "testkit/cloud/cloud_server.h"
#include "testkit/cloud/stalled_listener.h"

namespace {

using fnd::Value;
using namespace std::chrono_literals;

constexpr const char* kMac = "HOST0001&13800000001&0123456789ab";

Value reply(int64_t keyword, int64_t active, int64_t result, Value data, Value mac = kMac) {
  return Value{{"Keyword", keyword}, {"Active", active}, {"Result", result}, {"MsgData", std::move(data)},
               {"Mac", std::move(mac)}};
}

std::vector<uint8_t> payload(const Value& message) {
  const std::string text = message.dump();
  return {text.begin(), text.end()};
}

// A scene editor's save (a timer's for KeywordTimer), as SaveConfirmation describes it.
SaveRequest saveOf(int64_t keyword, int64_t active, const Value& data) {
  SaveConfirmation keys(keyword == KeywordTimer ? "timer_id" : "scene_id", "name", {"name"});
  return keys.request(keyword, active, data, kMac);
}

TEST(WaitingSaves, AnAnswerEndsOnlyTheSaveItAnswers) {
  struct Save {
    int64_t keyword, active;
    Value data;
  };
  struct Case {
    const char* name;
    Save sent;
    Value reply;
    bool answers;
  } cases[] = {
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
      {"add: its own name, kept percent-escaped", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Movie night"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}, {"name", "Movie%20night"}}), true},
      {"add: its own name in another script, escaped as UTF-8", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "客厅 2"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}, {"name", "%E5%AE%A2%E5%8E%85%202"}}), true},
      {"add: another name, percent-escaped", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Movie night"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}, {"name", "Movie%20day"}}), false},
      {"add: a damaged escape", Save{KeywordScene, ActiveAdd, Value{{"scene_id", 0}, {"name", "Movie night"}}},
       reply(KeywordScene, ActiveAdd, ResultOk, Value{{"scene_id", 404}, {"name", "Movie%2"}}), false},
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
    WaitingSaves saves;
    const auto ticket = saves.add(saveOf(c.sent.keyword, c.sent.active, c.sent.data));
    saves.carried(ticket, 1);
    EXPECT_EQ(saves.pair(payload(c.reply), 1), c.answers ? ticket : 0);
    // Answered once: a second copy of the answer is no one's.
    EXPECT_EQ(saves.pair(payload(c.reply), 1), 0u);
    EXPECT_EQ(saves.waiting(ticket), !c.answers);
  }
}

// Editors whose add and modify are told apart by different fields, and a modify by several.
TEST(WaitingSaves, AModifyComparesEachOfItsFieldsAndAnAddOnlyItsOwn) {
  SaveConfirmation camera("did", "did", {"alias", "user", "password"});
  const Value sent{{"did", "VIEW-000001-ABCDE"}, {"user", "admin"}, {"password", "pw2"}, {"alias", "Gate"}, {"id", 1}};
  auto modified = [&](Value data) {
    return WaitingSaves::consistentWith(camera.request(KeywordCamera, ActiveModify, sent, kMac),
                                        reply(KeywordCamera, ActiveModify, ResultOk, std::move(data)));
  };
  EXPECT_FALSE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"user", "admin"}, {"password", "pw1"}, {"alias", "Gate"}}));
  EXPECT_FALSE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"alias", "Porch"}}));
  EXPECT_TRUE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"alias", "Gate"}}));
  EXPECT_TRUE(modified(Value{{"did", "VIEW-000001-ABCDE"}, {"id", 2}}));  // no field of the modify carried
  EXPECT_TRUE(modified(sent));

  // The user editor: an add is told apart by the name, a modify (which keeps the name) by the password.
  SaveConfirmation user("user_name", "user_name", {"user_pwd"});
  const auto add = user.request(KeywordUser, ActiveAdd, Value{{"user_name", "13900000001"}, {"user_pwd", "123456"}}, kMac);
  EXPECT_TRUE(WaitingSaves::consistentWith(
      add, reply(KeywordUser, ActiveAdd, ResultOk, Value{{"user_name", "13900000001"}, {"user_pwd", "x"}})));
  const auto modify = user.request(KeywordUser, ActiveModify, Value{{"user_name", "13900000001"}, {"user_pwd", "654321"}}, kMac);
  EXPECT_FALSE(WaitingSaves::consistentWith(
      modify, reply(KeywordUser, ActiveModify, ResultOk, Value{{"user_name", "13900000001"}, {"user_pwd", "123456"}})));
  EXPECT_TRUE(WaitingSaves::consistentWith(
      modify, reply(KeywordUser, ActiveModify, ResultOk, Value{{"user_name", "13900000001"}, {"user_pwd", "654321"}})));
}

// The host answers one phone's requests in order on the connection that carried them: an answer
// ends the oldest waiting save it may answer, carried by that connection, and nothing kept for a
// connect under way.
TEST(WaitingSaves, AnAnswerEndsTheOldestSaveItMayAnswerOnItsConnection) {
  const Value data{{"scene_id", 401}, {"name", "Movie night"}};  // both saves keep the name
  const auto answer = payload(reply(KeywordScene, ActiveModify, ResultOk, data));
  WaitingSaves saves;
  const auto first = saves.add(saveOf(KeywordScene, ActiveModify, data));
  const auto second = saves.add(saveOf(KeywordScene, ActiveModify, data));
  EXPECT_EQ(saves.pair(answer, 1), 0u) << "kept by the link: carried by no connection yet";
  saves.carried(first, 1);
  saves.carried(second, 1);
  EXPECT_EQ(saves.pair(answer, 2), 0u) << "an answer on another connection";
  EXPECT_EQ(saves.pair(answer, 0), 0u);
  EXPECT_EQ(saves.pair(answer, 1), first);
  EXPECT_EQ(saves.pair(answer, 1), second);
  EXPECT_EQ(saves.size(), 0u);

  // An older save the answer contradicts is passed over, and goes on waiting.
  const auto alpha = saves.add(saveOf(KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "Alpha"}}));
  const auto beta = saves.add(saveOf(KeywordScene, ActiveModify, Value{{"scene_id", 401}, {"name", "Beta"}}));
  saves.carried(alpha, 1);
  saves.carried(beta, 1);
  EXPECT_EQ(saves.pair(payload(reply(KeywordScene, ActiveModify, ResultOk, Value{{"scene_id", 401}, {"name", "Beta"}})), 1), beta);
  EXPECT_TRUE(saves.waiting(alpha));

  // Damaged frames answer nothing.
  for (const std::string text : {"", "{", "[1,2]", "null", "{\"Keyword\":\"2048\"}"}) {
    EXPECT_EQ(saves.pair(std::vector<uint8_t>(text.begin(), text.end()), 1), 0u) << text;
  }
  EXPECT_TRUE(saves.waiting(alpha));
}

// A save whose answer can no longer come ends: its write dropped, its connection ended, or the link
// gone. Its age ends nothing: it is judged when the answer comes.
TEST(WaitingSaves, ASaveEndsWhenItsAnswerCanNoLongerCome) {
  fnd::VirtualTime vt;
  const Value data{{"scene_id", 401}, {"name", "A"}};
  const auto answer = payload(reply(KeywordScene, ActiveModify, ResultOk, data));
  WaitingSaves saves;
  const auto dropped = saves.add(saveOf(KeywordScene, ActiveModify, data));
  const auto onOne = saves.add(saveOf(KeywordScene, ActiveModify, data));
  const auto kept = saves.add(saveOf(KeywordScene, ActiveModify, data));
  const auto onTwo = saves.add(saveOf(KeywordScene, ActiveModify, data));
  saves.carried(onOne, 1);
  saves.carried(onTwo, 2);
  saves.end(dropped);
  EXPECT_FALSE(saves.waiting(dropped));
  saves.connectionEnded(0);  // a failed connect attempt carried nothing
  EXPECT_EQ(saves.size(), 3u);
  saves.connectionEnded(1);
  EXPECT_FALSE(saves.waiting(onOne));
  EXPECT_TRUE(saves.waiting(kept)) << "a write still kept was carried by no connection";
  EXPECT_TRUE(saves.waiting(onTwo));
  saves.end(kept);
  EXPECT_EQ(saves.size(), 1u);

  // The host never answers `onTwo`: long past its age it keeps its place, and the answer to a later
  // save ends it and is nobody's; the save after it takes the next answer.
  vt.advance(WaitingSaves::kLongestWait * 3);
  EXPECT_TRUE(saves.waiting(onTwo));
  const auto later = saves.add(saveOf(KeywordScene, ActiveModify, data));
  saves.carried(later, 2);
  EXPECT_EQ(saves.pair(answer, 2), 0u);
  EXPECT_FALSE(saves.waiting(onTwo));
  EXPECT_TRUE(saves.waiting(later));
  EXPECT_EQ(saves.pair(answer, 2), later);
  saves.connectionEnded(2);

  saves.add(saveOf(KeywordScene, ActiveModify, data));
  saves.clear();
  EXPECT_EQ(saves.size(), 0u);
}

// The answer is judged against its request's age when it comes, and left in the place its screen
// gave while that place still exists.
TEST(WaitingSaves, AnAnswerIsItsRequestsWithinItsAgeAndLeftInItsPlace) {
  const Value data{{"scene_id", 401}, {"name", "A"}};
  const auto answer = payload(reply(KeywordScene, ActiveModify, ResultOk, data));
  struct Case {
    const char* name;
    fnd::Duration age;
    fnd::Duration after;
    bool placeKept;
    bool answers;  // the ticket comes back and the place holds the answer
  } cases[] = {
      {"a save answered just inside its age", WaitingSaves::kLongestWait, WaitingSaves::kLongestWait - 1s, true, true},
      {"a save answered at its age", WaitingSaves::kLongestWait, WaitingSaves::kLongestWait, true, false},
      {"a sign-in answered just inside its shorter age", 30s, 29s, true, true},
      {"a sign-in answered past it", 30s, 31s, true, false},
      {"a save whose screen is gone", WaitingSaves::kLongestWait, 1s, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fnd::VirtualTime vt;
    WaitingSaves saves;
    auto place = std::make_shared<AnswerPlace>();
    const auto ticket = saves.add(saveOf(KeywordScene, ActiveModify, data), c.age, place);
    saves.carried(ticket, 1);
    std::weak_ptr<AnswerPlace> weak = place;
    if (!c.placeKept) place.reset();
    vt.advance(c.after);
    EXPECT_EQ(saves.pair(answer, 1), c.answers ? ticket : 0u);
    EXPECT_FALSE(saves.waiting(ticket)) << "the answer ends its request either way";
    if (c.placeKept) {
      EXPECT_EQ(place->reply.has_value(), c.answers);
      if (c.answers) {
        EXPECT_EQ(fnd::lookup(*place->reply, "Result"), Value(ResultOk));
      }
    } else {
      EXPECT_TRUE(weak.expired()) << "nothing is kept for a screen that is gone";
    }
  }
}

}  // namespace

// ---- Through the link, against the test cloud server

namespace {

using namespace std::chrono_literals;
using testkit::CloudServer;

struct Holder : singelSocketDelegate {
  std::function<void()> onData;
  void dataFromServer(const std::vector<uint8_t>&, int64_t) override {
    if (onData) onData();
  }
};

class WaitingSavesIntegration : public ::testing::Test {
 protected:
  fnd::VirtualTime vt;
  CloudServer server;
  std::shared_ptr<Holder> holder = std::make_shared<Holder>();
  SaveConfirmation keys{"scene_id", "name", {"name"}};

  void SetUp() override { SingelSocket::useServer({"127.0.0.1", server.port(), nullptr}); }
  void TearDown() override {
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
  }
  static bool runUntil(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done, 5s); }

  std::shared_ptr<SingelSocket> connected() {
    auto link = SingelSocket::sharedInstance();
    EXPECT_TRUE(runUntil([&] { return link->state() == SingelSocket::State::Connected && server.openConnections() == 1; }));
    return link;
  }
  // A modify of scene 401 that keeps its name, sent as an editor sends it.
  static Value kept() { return Value{{"scene_id", 401}, {"name", "Home"}, {"sceneDevice", Value::array()}}; }
  bool send(SaveConfirmation& save, SingelSocket& link, const Value& data = kept()) {
    CloudRequestBuilder builder;
    builder.setMacOverride(kMac);
    return save.send(link, KeywordScene, ActiveModify, data, kMac,
                     [&](std::function<void()> onDropped, std::function<void(ConnectionId)> onCarried) {
                       return builder.send(link, KeywordScene, ActiveModify, 0, data, std::move(onDropped),
                                           std::move(onCarried));
                     });
  }
  void answer(const Value& data = kept()) {
    ASSERT_TRUE(server.send(testkit::cloudFrame(std::string_view(reply(KeywordScene, ActiveModify, ResultOk, data).dump()))));
  }
};

// The answer to a save is its own wherever it is handed out: while no screen holds the link, to an
// editor that saved twice (the first answer ends the first save and is not the editor's last), and
// after the saving editor is gone.
TEST_F(WaitingSavesIntegration, TheAnswerToASaveIsItsOwnWhoeverGetsTheFrame) {
  auto link = connected();
  SaveConfirmation left = keys;
  ASSERT_TRUE(send(left, *link));
  EXPECT_TRUE(left.waiting());
  answer();
  ASSERT_TRUE(runUntil([&] { return link->statistics().framesDropped == 1; }));
  EXPECT_FALSE(left.waiting()) << "answered while no screen held the link";
  EXPECT_EQ(link->waitingSaves().size(), 0u);
  // Its editor finds the answer once it is shown again, once.
  const auto found = left.kept();
  ASSERT_TRUE(found);
  EXPECT_EQ(fnd::lookup(*found, "Result"), Value(ResultOk));
  EXPECT_FALSE(left.kept());

  link->setDelegate(holder);
  {
    SaveConfirmation gone = keys;  // its editor is left before the answer
    ASSERT_TRUE(send(gone, *link));
  }
  SaveConfirmation editor = keys;
  ASSERT_TRUE(send(editor, *link));
  ASSERT_TRUE(send(editor, *link));
  std::vector<bool> taken, answering;
  holder->onData = [&] {
    answering.push_back(link->frameAnswers() != 0);
    taken.push_back(editor.take());
  };
  for (int i = 0; i < 3; ++i) answer();
  ASSERT_TRUE(runUntil([&] { return taken.size() == 3; }));
  EXPECT_EQ(answering, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(taken, (std::vector<bool>{false, false, true})) << "only the answer to its last save";
  EXPECT_EQ(link->frameAnswers(), 0u);
  EXPECT_FALSE(editor.waiting());
  EXPECT_FALSE(editor.kept()) << "taken while handed out: nothing left for later";
  EXPECT_EQ(link->waitingSaves().size(), 0u);
  // A copy of the answer is nobody's.
  answer();
  ASSERT_TRUE(runUntil([&] { return taken.size() == 4; }));
  EXPECT_FALSE(taken.back());
  EXPECT_EQ(answering.back(), false);
}

// A save made while the first connect is under way is kept by the link, carried by no connection:
// the failed attempt and its immediate retry end nothing, and it waits on the connection that
// carries it, until that one ends (at its notice, before any observer runs).
TEST_F(WaitingSavesIntegration, ASaveWaitsFromItsCarryingToTheEndOfThatConnection) {
  server.setMode(CloudServer::Mode::Refuse);
  auto link = SingelSocket::sharedInstance();
  link->setDelegate(holder);
  SaveConfirmation save = keys;
  ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
  ASSERT_TRUE(send(save, *link));
  std::vector<bool> waitingAtNotice;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(kTcpConnectStatusNotification, [&](const fnd::Notification&) {
    waitingAtNotice.push_back(save.waiting());
    if (waitingAtNotice.size() == 1) server.setMode(CloudServer::Mode::Accept);  // the retry gets through
  });
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 1; }));
  EXPECT_EQ(waitingAtNotice, std::vector<bool>{true});
  EXPECT_TRUE(save.waiting());

  vt.advance(SingelSocket::kSteadyConnection);
  server.dropConnections();
  ASSERT_TRUE(runUntil([&] { return waitingAtNotice.size() == 2; }));
  EXPECT_EQ(waitingAtNotice, (std::vector<bool>{true, false}));
  // The next connection's answer of the same kind is not taken for it.
  ASSERT_TRUE(runUntil([&] { return link->state() == SingelSocket::State::Connected && server.openConnections() == 1; }));
  bool taken = false;
  holder->onData = [&] { taken = save.take(); };
  answer();
  ASSERT_TRUE(runUntil([&] { return link->statistics().framesDelivered == 1; }));
  EXPECT_FALSE(taken);
}

// A save whose write the link drops ends, at once or when the link tells its writer; the link's
// destruction ends every save, telling no one.
TEST_F(WaitingSavesIntegration, ADroppedWriteOrTheLinksEndEndsTheSave) {
  testkit::StalledListener stalled;
  SingelSocket::useServer({"127.0.0.1", stalled.port(), nullptr});
  auto link = SingelSocket::sharedInstance();
  fnd::MainQueue::main().runUntil([] { return false; }, 50ms);
  ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
  SaveConfirmation held = keys;
  ASSERT_TRUE(send(held, *link));
  EXPECT_TRUE(held.waiting());
  vt.advance(SingelSocket::kWriteHold);
  EXPECT_FALSE(held.waiting()) << "dropped past the hold, with no notice";
  EXPECT_EQ(link->waitingSaves().size(), 0u);

  SaveConfirmation last = keys;
  ASSERT_TRUE(send(last, *link));
  SingelSocket::destroySharedInstance();
  EXPECT_FALSE(last.waiting());
  EXPECT_EQ(link->waitingSaves().size(), 0u);
  // The stopped link drops a write at once: the save never waits.
  SaveConfirmation refused = keys;
  EXPECT_FALSE(send(refused, *link));
  EXPECT_FALSE(refused.waiting());
  EXPECT_EQ(link->waitingSaves().size(), 0u);
}

}  // namespace
