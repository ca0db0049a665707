// The second phone against the home-host simulator: it signs in, its requests are answered with its
// own "Mac", and what one phone causes reaches the other. refuseNext answers one request with the
// scripted Result and changes nothing.
#include <gtest/gtest.h>

#include "testkit/host/host_simulator.h"
#include "testkit/host/phone_client.h"

using fnd::Value;

namespace {

bool isReply(const Value& m, int64_t keyword, int64_t active) {
  return fnd::asInt64(fnd::lookup(m, "Keyword")) == keyword && fnd::asInt64(fnd::lookup(m, "Active")) == active;
}

}  // namespace

TEST(PhoneClientIntegration, TwoPhonesSeeEachOthersRepliesAndARefusalChangesNothing) {
  testkit::HostSimulator host;
  testkit::PhoneClient a(host.port(), "PHONEA000001");
  testkit::PhoneClient b(host.port());
  EXPECT_FALSE(b.signIn("HOST0001", "13800000002", "wrong"));
  ASSERT_TRUE(a.signIn("HOST0001", "13800000001", "123456"));
  ASSERT_TRUE(b.signIn("HOST0001", "13800000002", "abcdef"));
  EXPECT_EQ(b.mac(), "HOST0001&13800000002&PHONEB000002");

  const auto roomsBefore = fnd::lookup(host.home(), "rooms").size();
  host.refuseNext(5120, 14, 0);
  ASSERT_TRUE(b.send(5120, 14, Value{{"room_id", 0}, {"room_name", "Study"}, {"camer_id", 0}}));
  const Value refused = b.waitForReply(5120, 14);
  EXPECT_EQ(fnd::asInt64(fnd::lookup(refused, "Result")), 0);
  EXPECT_EQ(fnd::lookup(host.home(), "rooms").size(), roomsBefore);

  // The refusal is used once: the same request is now stored, and phone A hears B's reply.
  ASSERT_TRUE(b.send(5120, 14, Value{{"room_id", 0}, {"room_name", "Study"}, {"camer_id", 0}}));
  EXPECT_EQ(fnd::asInt64(fnd::lookup(b.waitForReply(5120, 14), "Result")), 1);
  const Value seenByA = a.waitFor([&](const Value& m) {
    return isReply(m, 5120, 14) && fnd::asInt64(fnd::lookup(m, "Result")) == 1 &&
           fnd::lookup(m, "Mac") == Value(b.mac());
  });
  EXPECT_TRUE(seenByA.is_object());
  EXPECT_EQ(fnd::lookup(host.home(), "rooms").size(), roomsBefore + 1);

  host.dropLinks();
  EXPECT_TRUE(b.waitFor([](const Value&) { return false; }, std::chrono::milliseconds(2000)).is_null());
  EXPECT_FALSE(b.connected());
  EXPECT_FALSE(b.send(5120, 25, Value::object()));
}
