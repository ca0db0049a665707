// The simulator against a plain blocking phone of this file (its own framing), so the
// application's link and envelope play no part in these checks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testkit/cloud/cloud_server.h"
#include "testkit/host/host_simulator.h"

using fnd::Value;
using testkit::HostSimulator;

namespace {

// One blocking connection with a reassembly buffer. next() hands out messages strictly in the
// order the host sent them, so a test has to read or skip each reply and push before it can look
// at a later one; whatever it leaves unread is what a later next() returns.
class Phone {
 public:
  explicit Phone(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A constructor cannot use a fatal gtest assertion, so a failed connect is recorded here and
    // the test still runs on with this socket.
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Phone() { ::close(fd_); }
  // The whole buffer has to go in one call, as a short write fails the test. The fatal assertion
  // returns from this helper only; the calling test goes on.
  void sendBytes(const std::vector<uint8_t>& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), 0), ssize_t(b.size())); }
  void send(const Value& v) { sendBytes(testkit::cloudFrame(std::string_view(v.dump()))); }
  // The host puts `mac` into its reply, so tests give distinct values to tell which request a
  // message answers.
  void request(int64_t keyword, int64_t active, const Value& data, const std::string& mac = "M") {
    send(Value{{"Keyword", keyword}, {"Active", active}, {"Direction", 0}, {"MsgData", data}, {"Mac", mac}});
  }
  // The next message, or null after `ms` without one (or when the link closed).
  Value next(int ms = 2000) {
    // The buffer is tried before the socket: when one recv brings two frames, the second call
    // returns the second frame without waiting. A frame still incomplete falls through to poll and
    // is tried again after more bytes.
    while (true) {
      if (buf_.size() >= 8) {
        // The length is little-endian in bytes 4 to 7: 3, 0, 0, 0 gives 3. The last byte is
        // widened to unsigned first, since shifting a value of 0x80 or more by 24 would overflow
        // int.
        uint32_t len = buf_[4] | buf_[5] << 8 | buf_[6] << 16 | uint32_t(buf_[7]) << 24;
        if (buf_.size() >= 8 + len) {
          auto v = fnd::parse(std::span<const uint8_t>(buf_.data() + 8, len));
          // Only this frame leaves the buffer; bytes of the following one stay for the next call.
          buf_.erase(buf_.begin(), buf_.begin() + 8 + len);
          // A body that does not parse becomes a text, so callers can tell it from the null of a
          // time-out or a closed link.
          return v ? *v : Value("unparsable");
        }
      }
      pollfd p{fd_, POLLIN, 0};
      // `ms` bounds each wait, not the whole call: a frame that arrives in pieces starts the wait
      // anew with each piece. A time-out leaves closed_ false and keeps the partial frame.
      if (::poll(&p, 1, ms) <= 0) return Value();
      uint8_t chunk[65536];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero is an orderly close and a negative value an error such as a reset; both count as
      // closed.
      if (n <= 0) {
        closed_ = true;
        return Value();
      }
      buf_.insert(buf_.end(), chunk, chunk + n);
    }
  }
  // Reads at most one message, so it needs an empty queue: with a message still unread, next()
  // returns that one and the close is not noticed yet.
  bool closed() {
    next(500);
    return closed_;
  }
  // The user name doubles as the "Mac". The reply is simply the next message, so nothing else may
  // be waiting when this is called.
  Value signIn(const char* name = "13800000001", const char* pwd = "123456") {
    request(512, 13, Value{{"user_id", "HOST0001"}, {"user_name", name}, {"user_pwd", pwd}, {"user_type", 0}}, name);
    return next();
  }

 private:
  int fd_;
  bool closed_ = false;
  std::vector<uint8_t> buf_;
};

int64_t result(const Value& v) { return fnd::asInt64(fnd::lookup(v, "Result")); }

// Failed sign-ins must not use up the only place: phone a fails twice and still gets in, and then
// b is turned away. Later the host goes offline, which changes the answer even for the phone
// already signed in.
TEST(HostSimulatorIntegration, SignInResults) {
  Value fixture = HostSimulator::loadFixture(HostSimulator::defaultFixturePath());
  ASSERT_TRUE(fixture.is_object());
  // The limit goes into the fixture before the host is built from it.
  fixture["max_phones"] = 1;
  HostSimulator host(0, fixture);
  Phone a(host.port()), b(host.port());
  EXPECT_EQ(result(a.signIn("13800000001", "wrong")), -1);
  EXPECT_EQ(result(a.signIn("nobody", "123456")), -1);
  Value ok = a.signIn();
  EXPECT_EQ(result(ok), 1);
  EXPECT_EQ(ok["Mac"], "13800000001");
  // The request carried the number 0, so the text "1" cannot be an echo of what was sent.
  EXPECT_EQ(ok["MsgData"]["user_type"], "1");
  // This name and password are accepted in the two-phone test below, so -2 comes from the limit of
  // one phone and not from the account.
  EXPECT_EQ(result(b.signIn("13800000002", "abcdef")), -2);
  // Before signing in, nothing but accounts is answered.
  b.request(12800, 25, 0);
  EXPECT_EQ(result(b.next()), 0);

  host.setHostOnline(false);
  a.request(12800, 25, 0);
  EXPECT_EQ(result(a.next()), -99);
  // signIn() already takes one reply, so the short read after it shows that no second one follows.
  // A null message is expected to read as 0 in result().
  b.signIn();
  EXPECT_EQ(result(b.next(200)), 0);  // nothing more queued
}

TEST(HostSimulatorIntegration, OfflineHostAnswersEveryRequestWithMinus99) {
  HostSimulator host;
  host.setHostOnline(false);
  Phone a(host.port());
  EXPECT_EQ(result(a.signIn()), -99);
  // The keywords range from ones used throughout these tests to 99999, so the answer does not
  // depend on the request's family.
  for (int64_t k : {0, 1024, 4608, 12800, 99999}) {
    a.request(k, 1, Value::object());
    EXPECT_EQ(result(a.next()), -99) << k;
  }
}

// One request brings six replies, each naming its category in MsgData1. The kinds matter because
// clients compare ids by kind: a device's own id is a number while its room_id is text.
TEST(HostSimulatorIntegration, FullSyncOneReplyPerCategoryWithFixedKinds) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  a.request(12800, 25, 0);
  std::vector<std::string> categories;
  for (int i = 0; i < 6; ++i) {
    Value r = a.next();
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(result(r), 1);
    // Stored before the records are walked, because the checks below choose their rules by
    // categories.back().
    categories.push_back(fnd::asString(r["MsgData1"]));
    ASSERT_TRUE(r["MsgData"].is_array());
    for (const Value& rec : r["MsgData"]) {
      if (categories.back() == "device") {
        EXPECT_TRUE(rec["device_id"].is_number());
        EXPECT_TRUE(rec["room_id"].is_string());
        // Types 400 to 499 are kept out of the device list; the add tests below show 403 refused
        // as a device and 402 accepted as a sensor.
        EXPECT_FALSE(fnd::asInt64(rec["device_type"]) >= 400 && fnd::asInt64(rec["device_type"]) <= 499);
      }
      if (categories.back() == "alarm") {
        EXPECT_TRUE(rec["alarm_id"].is_number());
      }
      if (categories.back() == "ipcamer") {
        EXPECT_TRUE(rec["did"].is_string());
      }
    }
  }
  EXPECT_EQ(categories, (std::vector<std::string>{"device", "room", "scene", "timer", "alarm", "ipcamer"}));
  // Two cameras, each a room's camer_id.
  Value home = host.home();
  ASSERT_EQ(home["ipcamers"].size(), 2u);
  EXPECT_TRUE(fnd::isEqual(home["rooms"][0]["camer_id"], home["ipcamers"][0]["id"]));
}

// A device command brings two messages, first the reply and then a state report, and both must be
// read before the next command. setStateReport changes the form of the second one only.
TEST(HostSimulatorIntegration, DeviceCommandsAndEveryStateReportForm) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  Value lamp{{"device_id", 101}, {"room_id", "1"}, {"device_ipcam_ip", 0}, {"device_type", 100}};

  a.request(1024, 1, lamp);
  EXPECT_EQ(result(a.next()), 1);
  Value push = a.next();
  EXPECT_EQ(push["Keyword"], 12544);
  // The whole object is compared, so a push with extra fields, such as the lamp's room_id, would
  // fail.
  EXPECT_TRUE(fnd::isEqual(push["MsgData"], Value{{"device_id", 101}, {"device_state", 1}}));

  // In this form the report comes under the command's own keyword: switching off with 1024/0
  // reports as 1024/0 with device_state 0, where the push before used 12544.
  host.setStateReport(HostSimulator::StateReport::FamilyReply);
  a.request(1024, 0, lamp);
  a.next();
  Value report = a.next();
  EXPECT_EQ(report["Keyword"], 1024);
  EXPECT_EQ(report["Active"], 0);
  EXPECT_EQ(report["MsgData"]["device_state"], 0);

  host.setStateReport(HostSimulator::StateReport::StatePush);
  a.request(1280, 35, Value{{"device_id", 106}, {"room_id", "1"}, {"device_type", 300}, {"bar", 40}});
  a.next();
  // A dimmer's push keeps Active 35 and carries the level: bar 40 was sent, so bar 40 comes back
  // in place of a device_state.
  push = a.next();
  EXPECT_EQ(push["Active"], 35);
  EXPECT_TRUE(fnd::isEqual(push["MsgData"], Value{{"device_id", 106}, {"bar", 40}}));

  a.request(2304, 0, Value{{"timer_id", 501}, {"state", 0}});
  // The new state is in the reply itself and no report follows; the next read already belongs to
  // the alarm request.
  EXPECT_EQ(a.next()["MsgData"]["state"], 0);
  a.request(4096, 1, Value{{"alarm_id", 202}, {"name", "Smoke"}, {"type", 403}});
  a.next();
  EXPECT_TRUE(fnd::isEqual(a.next()["MsgData"], Value{{"alarm_id", 202}, {"state", 1}}));

  // A text id names no device.
  a.request(1024, 1, Value{{"device_id", "101"}});
  EXPECT_EQ(result(a.next()), 0);
  // A refused command must not produce a state report either.
  EXPECT_TRUE(a.next(200).is_null());
}

// Only phone a asks, yet both read the same reply, and its "Mac" still names a. As a's first read
// after b signed in is the room reply, b's sign-in reply went to b alone.
TEST(HostSimulatorIntegration, RepliesGoToEveryPhoneWithTheRequestersMac) {
  HostSimulator host;
  Phone a(host.port()), b(host.port());
  a.signIn();
  b.signIn("13800000002", "abcdef");
  a.request(5120, 14, Value{{"room_id", 0}, {"room_name", "Study"}, {"camer_id", 0}}, "A-mac");
  for (Phone* p : {&a, &b}) {
    Value r = p->next();
    EXPECT_EQ(r["Mac"], "A-mac");
    // The request's room_id 0 asks for a new room, and the host fills in the id it chose, here 4.
    EXPECT_EQ(r["MsgData"]["room_id"], 4);
    EXPECT_EQ(r["MsgData"]["room_name"], "Study");
  }
  a.request(5120, 15, Value{{"room_id", 4}});
  EXPECT_EQ(result(b.next()), 1);
  // Deleting the same room again finds nothing, so the second reply has Result 0 where the first
  // had 1.
  a.request(5120, 15, Value{{"room_id", 4}});
  EXPECT_EQ(result(b.next()), 0);
}

TEST(HostSimulatorIntegration, ListFormsSecurityModesAndSensorsAreNoDevices) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  // Scenes, timers and security modes: one record per reply.
  struct {
    int64_t keyword;
    const char* key;
    std::vector<int64_t> ids;
  } lists[] = {{2048, "scene_id", {401, 402}}, {2304, "timer_id", {501, 502}}, {5376, "alarm_id", {301}}};
  // Replies must come in the order of the ids: scenes give 401 and then 402, each as a single
  // object and not as an array.
  for (const auto& l : lists) {
    a.request(l.keyword, 25, Value::object());
    for (int64_t id : l.ids) {
      Value r = a.next();
      EXPECT_EQ(r["Keyword"], l.keyword);
      ASSERT_TRUE(r["MsgData"].is_object()) << l.keyword;
      EXPECT_EQ(r["MsgData"][l.key], id);
    }
  }
  // Silence here shows that no list had more records than expected and that no closing message
  // follows.
  EXPECT_TRUE(a.next(200).is_null());
  // Users and panels: the whole list in one reply.
  a.request(6400, 25, Value::object());
  EXPECT_EQ(a.next()["MsgData"].size(), 6u);
  a.request(512, 25, Value{{"user_id", "HOST0001"}, {"user_name", "13800000001"}, {"user_pwd", "123456"}});
  EXPECT_EQ(a.next()["MsgData"].size(), 3u);
  // A signed-in phone manages the home's users.
  Value user{{"user_id", "HOST0001"}, {"user_name", "13800000003"}, {"user_pwd", "p"},
             {"user_sec_pwd", "s"}, {"user_type", "0"}};
  a.request(512, 14, user);
  EXPECT_EQ(result(a.next()), 1);
  a.request(512, 14, user);
  EXPECT_EQ(result(a.next()), 0);  // already a user
  // A modify finds the account by old_user_name. The name stays the same here, so only the
  // password changes.
  user["old_user_name"] = "13800000003";
  user["user_pwd"] = "q";
  a.request(512, 16, user);
  EXPECT_EQ(result(a.next()), 1);
  // The home starts with three users, so index 3 is the added one. The delete that follows brings
  // the count back to three.
  EXPECT_EQ(host.home()["users"][3]["user_pwd"], "q");
  a.request(512, 15, user);
  EXPECT_EQ(result(a.next()), 1);
  EXPECT_EQ(host.home()["users"].size(), 3u);

  // A security mode can be deleted like a sensor; then the list has nothing to send.
  a.request(5376, 15, Value{{"alarm_id", 301}, {"name", "Away"}});
  EXPECT_EQ(result(a.next()), 1);
  // With one record per reply an empty list sends nothing at all, so a client can only learn of it
  // by its own time-out.
  a.request(5376, 25, Value::object());
  EXPECT_TRUE(a.next(200).is_null());

  // A sensor is never a device record.
  a.request(8448, 14, Value{{"device_id", 0}, {"device_type", 403}, {"device_name", "Smoke"}, {"room_id", "1"}});
  EXPECT_EQ(result(a.next()), 0);
  // 403 lies within 400 to 499 and was refused; 504 lies outside and is stored under a newly
  // assigned id.
  a.request(8448, 14, Value{{"device_id", 0}, {"device_type", 504}, {"device_name", "TV2"}, {"room_id", "1"}});
  Value added = a.next();
  EXPECT_EQ(result(added), 1);
  EXPECT_EQ(added["MsgData"]["device_id"], 116);
}

// Two degrees of damage: a bad body inside a whole frame is counted and the link lives on, while a
// bad head ends the link, since the start of the next frame can no longer be found. Two bodies and
// three heads make the final count of 5.
TEST(HostSimulatorIntegration, DamagedInputLosesNothingElse) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  a.sendBytes(testkit::cloudFrame(std::string_view("not json")));
  // This body is valid JSON but not an object, so it counts as damaged just like text that does
  // not parse.
  a.sendBytes(testkit::cloudFrame(std::string_view("[12800]")));
  a.request(12800, 25, 0);
  // The first message read belongs to the sync, so neither damaged frame was answered.
  EXPECT_EQ(a.next()["MsgData1"], "device");
  EXPECT_EQ(host.damagedInputs(), 2);

  // Each bad head needs a phone of its own because the host closes that link.
  Phone b(host.port());
  b.sendBytes(testkit::cloudHead(-5));
  EXPECT_TRUE(b.closed());
  Phone c(host.port());
  // The length of 0 is harmless here; the first letter, X in place of @, is what makes the head
  // invalid.
  c.sendBytes({'X', 'Q', 'I', 'N', 0, 0, 0, 0});
  EXPECT_TRUE(c.closed());
  Phone d(host.port());
  // Only the head is sent. The host has to refuse by the announced length, without waiting for a
  // body that never comes.
  d.sendBytes(testkit::cloudHead(0x7fffffff));  // far larger than any request
  EXPECT_TRUE(d.closed());
  EXPECT_EQ(host.damagedInputs(), 5);
  // The signed-in phone kept its link through all of it.
  a.request(2048, 1, Value{{"scene_id", 401}});
  EXPECT_EQ(result(a.next()), 1);
}

// Every family and operation with MsgData of every kind, and with ids and fields of the wrong
// kinds, is answered or ignored: none of it stops the host.
TEST(HostSimulatorIntegration, RequestsOfEveryShapeLeaveTheHostAnswering) {
  HostSimulator host;
  Phone a(host.port());
  ASSERT_EQ(result(a.signIn()), 1);
  // Known field names with values of unexpected kinds: text, arrays, objects, a boolean or null
  // where ids and names belong. This reaches code that looks a field up and then uses it, which
  // the plain shapes above all bypass.
  const Value odd{{"device_id", "1"}, {"scene_id", Value::array({1})}, {"did", 5},
                  {"alarm_id", Value::object()}, {"timer_id", true}, {"room_id", nullptr},
                  {"old_user_name", 5}, {"user_name", Value::array()}, {"user_id", "HOST0001"},
                  {"mode", Value::object()}, {"bar", "x"}, {"type", "100"}, {"remoteId", 0},
                  {"number", -1}, {"name", Value::array({Value::object()})}};
  const Value shapes[] = {Value::array({1}), 5, "x", nullptr, Value::object(), odd};
  const int64_t keywords[] = {0, 256, 1024, 1280, 1536, 1792, 2048, 2304, 4096, 4352, 4608,
                              4864, 5120, 5376, 5632, 6144, 6400, 8448, 12544, 12800, 512};
  const int64_t actives[] = {-1, 0, 1, 2, 3, 4, 8, 9, 11, 12, 13, 14, 15, 16, 25, 29, 30, 34, 35, 41};
  // 21 keywords, 20 actives and 6 shapes make 2520 requests, and no reply is read until all of
  // them are sent.
  for (int64_t k : keywords) {
    for (int64_t act : actives) {
      for (const Value& d : shapes) a.request(k, act, d, "13800000001");
    }
  }
  // Everything above is answered in order before this request is.
  a.request(12800, 25, 0, "last");
  Value v;
  // Skips the unknown number of replies to the earlier requests. The loop ends at the marked reply
  // or at two seconds of silence; the check after it tells which.
  while (!(v = a.next()).is_null() && fnd::lookup(v, "Mac") != "last") {
  }
  EXPECT_EQ(fnd::lookup(v, "Mac"), "last");
  EXPECT_EQ(fnd::lookup(v, "MsgData1"), "device");
}

TEST(HostSimulatorIntegration, ScriptedPushesReorderingAndDrops) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  // Held replies are kept by the host, not lost, until releaseReplies sends them.
  host.holdReplies();
  a.request(2048, 1, Value{{"scene_id", 401}, {"name", "Home"}}, "first");
  a.request(2048, 1, Value{{"scene_id", 402}, {"name", "Night"}}, "second");
  EXPECT_TRUE(a.next(200).is_null());
  // Reversed order puts the later request first, so a client has to match replies by "Mac" and not
  // by position.
  host.releaseReplies(/*reversed=*/true);
  EXPECT_EQ(a.next()["Mac"], "second");
  EXPECT_EQ(a.next()["Mac"], "first");

  host.push(Value{{"Keyword", 12544}, {"Active", 0}, {"Result", 0}, {"MsgData", {{"alarm_id", 201}, {"state", 0}}}});
  EXPECT_EQ(a.next()["Result"], 0);
  // A frame written by hand: four letters of head, length 3 in little-endian order, then three
  // bytes that are not JSON. The framing is sound, so only the body fails to parse and the
  // following messages stay readable.
  host.sendRaw({'@', 'Q', 'I', 'N', 3, 0, 0, 0, 'a', 'b', 'c'});
  EXPECT_EQ(a.next(), Value("unparsable"));

  host.setReplyDelay(std::chrono::milliseconds(400));
  a.request(2048, 1, Value{{"scene_id", 401}, {"name", "Home"}}, "late");
  // 50 ms is well inside the 400 ms delay, so nothing is there yet; the second read waits up to
  // two seconds and gets the late reply.
  EXPECT_TRUE(a.next(50).is_null());
  EXPECT_EQ(a.next()["Mac"], "late");
  host.setReplyDelay(std::chrono::milliseconds(0));

  host.dropLinks();
  // closed() sees the drop only because every earlier message has been read.
  EXPECT_TRUE(a.closed());
}

TEST(HostSimulatorIntegration, SensorPairingAndAddsAndContactsAsSent) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  const Value pairing{{"alarm_code", ""}, {"alarm_id", 0}, {"state", 0}, {"type", 0}, {"siren", 0}, {"message", 0}, {"relayed_id", 0}};
  a.request(5376, 34, pairing, "p1");
  Value learnt = a.next();
  EXPECT_EQ(result(learnt), 1);
  // Exact equality: the reply holds the learnt code alone and none of the other fields that were
  // sent.
  EXPECT_EQ(learnt["MsgData"], (Value{{"alarm_code", "A1C9"}}));
  host.setPairingCode("77E1");
  a.request(5376, 34, pairing);
  EXPECT_EQ(a.next()["MsgData"]["alarm_code"], "77E1");
  // The scripted refusal serves one request of this keyword and active, and is then used up.
  host.refuseNext(5376, 34, 0);
  a.request(5376, 34, pairing);
  EXPECT_EQ(result(a.next()), 0);
  // A silent sensor: no answer, the next request's reply comes first.
  host.setPairingCode(std::nullopt);
  a.request(5376, 34, pairing, "silent");
  a.request(6144, 25, Value::array(), "after");
  // Had the silent request been answered, its "Mac" would be read here first.
  EXPECT_EQ(a.next()["Mac"], "after");

  // Sensor adds: a text name and a sensor type, else Result 0 and nothing stored.
  const std::size_t before = host.home()["alarms"].size();
  // The numeric types test both edges: 402 and 499 are accepted, 401 and 500 refused. 401 is thus
  // no valid sensor although it lies in the range barred to devices. The other cases get the kind
  // of the type or the name wrong.
  struct Case {
    Value type, name;
    int64_t result;
  } cases[] = {{402, "Door", 1}, {499, "Other", 1}, {401, "Low", 0}, {500, "High", 0},
               {"405", "Text type", 0}, {405, 7, 0}, {405, nullptr, 0}, {Value(), "No type", 0}};
  for (const auto& c : cases) {
    Value d{{"alarm_code", "-1"}, {"name", c.name}, {"siren", 0}, {"state", 0}, {"relayed_id", 0}, {"message", 0}, {"type", c.type}, {"alarm_id", 0}};
    a.request(5376, 14, d);
    Value r = a.next();
    EXPECT_EQ(result(r), c.result) << c.type.dump() << " " << c.name.dump();
  }
  // Only the 402 and 499 cases were stored; the six refused ones left no record.
  EXPECT_EQ(host.home()["alarms"].size(), before + 2);

  // Contacts by number, the message kept exactly as sent.
  a.request(5632, 14, Value{{"number", "137"}, {"ph_msg", 1}, {"ph_mms", 1}, {"data", "a%00%00%00%20b"}, {"data1", "a%00%00%00%20b"}});
  EXPECT_EQ(result(a.next()), 1);
  a.request(5632, 16, Value{{"number", "137"}, {"ph_msg", 1}, {"ph_mms", 1}, {"data", "100%"}, {"data1", "100%"}});
  // A lone percent sign is not a valid escape, so any decoding or encoding on the way would show
  // here.
  EXPECT_EQ(a.next()["MsgData"]["data"], "100%");
  a.request(5632, 25, Value::object());
  Value list = a.next()["MsgData"];
  // The modify found the contact by its number and changed it in place: the list has two entries,
  // and the added one at index 1 holds the new text.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["data"], "100%");
}

// A request the host never answers changes nothing and leaves the next one answered; adds answered
// with their names escaped keep them as sent in the home.
TEST(HostSimulatorIntegration, UnansweredRequestsAndEscapedAddNames) {
  HostSimulator host;
  Phone a(host.port());
  a.signIn();
  host.ignoreNext(2048, 16);
  a.request(2048, 16, Value{{"scene_id", 401}, {"name", "Lost"}}, "lost");
  a.request(2048, 16, Value{{"scene_id", 402}, {"name", "Kept"}}, "kept");
  Value r = a.next();
  EXPECT_EQ(r["Mac"], "kept");
  EXPECT_EQ(r["MsgData"]["name"], "Kept");
  // Sign-in, "lost" and "kept" make three: a request that goes unanswered is still logged.
  EXPECT_EQ(host.requests().size(), 3u);
  const Value before = host.home();
  for (const Value& scene : before["scenes"]) EXPECT_NE(scene["name"], "Lost");

  host.setEscapedAddNames(true);
  a.request(2048, 14, Value{{"scene_id", 0}, {"name", "Movie night"}, {"sceneDevice", Value::array()}});
  EXPECT_EQ(a.next()["MsgData"]["name"], "Movie%20night");
  a.request(5120, 14, Value{{"room_id", 0}, {"room_name", "客厅 2"}, {"camer_id", 0}});
  // Each of the two characters is three UTF-8 bytes, each byte written as %XX; the space becomes
  // %20 and the digit stays as it is.
  EXPECT_EQ(a.next()["MsgData"]["room_name"], "%E5%AE%A2%E5%8E%85%202");
  a.request(5120, 16, Value{{"room_id", 3}, {"room_name", "Kitchen 2"}, {"camer_id", 0}});
  EXPECT_EQ(a.next()["MsgData"]["room_name"], "Kitchen 2") << "modifies answer as stored";
  host.refuseNext(5120, 14, 0);
  a.request(5120, 14, Value{{"room_id", 0}, {"room_name", "Hall 2"}, {"camer_id", 0}});
  EXPECT_EQ(a.next()["MsgData"]["room_name"], "Hall 2") << "a refusal echoes the request";
  const Value home = host.home();
  std::size_t held = 0;
  // The comparison adds 1 for a match. Exactly one room holds the unescaped name, so escaping
  // affects the reply and not the stored home.
  for (const Value& room : home["rooms"]) held += room["room_name"] == "客厅 2";
  EXPECT_EQ(held, 1u);
}

TEST(HostSimulatorIntegration, EchoModeSendsFramesBack) {
  HostSimulator host;
  host.setEchoMode(true);
  Phone a(host.port());
  // No sign-in comes first: echo mode returns the frame itself, so the "Mac" read back is the one
  // just sent.
  a.request(1024, 1, Value{{"device_id", 101}}, "e");
  EXPECT_EQ(a.next()["Mac"], "e");
}

}  // namespace
