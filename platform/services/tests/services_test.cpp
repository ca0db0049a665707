/*
 * Runs the SMS code and push clients against local peer servers, and the in-app banner against a
 * UI probe. The service tests share one rhythm: issue calls whose completions write into locals
 * captured by reference, drain() the network and the main queue, then assert on those locals and
 * on what the peer recorded. A drain must therefore come before the asserts and before the locals
 * leave scope. The banner test has no requests to wait for and moves time with probe.advance()
 * instead.
 */
#include <gtest/gtest.h>

#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "platform/net/http_client.h"
#include "platform/services/in_app_banner.h"
#include "platform/services/push_service.h"
#include "platform/services/sms_code_service.h"
#include "testkit/services/push_service_peer.h"
#include "testkit/services/sms_service_peer.h"
#include "testkit/ui/ui_probe.h"

using namespace std::chrono_literals;
using fnd::MainQueue;
using testkit::HttpServer;

namespace {

const char* kKey = "7c1e95a0d3f8";
const char* kSecret = "9b7032bf5e063955970e36c216b470f4";

// Waits in two stages: up to 10 s for the in-flight count to reach zero, then until the main queue
// has nothing left to run, so completions still queued when the last request ended are delivered
// too. A timeout is recorded as a failure, but ASSERT_TRUE returns only from this helper and the
// calling test goes on.
void drain() {
  ASSERT_TRUE(MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; }, 10s));
  MainQueue::main().runUntilIdle();
}

// Counting calls apart from the error tells a completion that never ran (calls 0) from a success
// (calls 1, no error), and shows a completion that ran twice.
struct Result {
  int calls = 0;
  std::optional<svc::ServiceError> error;
};

// The completion holds r by reference, so the Result must outlive the request; a later call
// overwrites the error of an earlier one.
svc::SmsCodeService::Completion into(Result& r) {
  return [&r](const std::optional<svc::ServiceError>& e) {
    ++r.calls;
    r.error = e;
  };
}

class SmsCodeServiceIntegration : public ::testing::Test {
 protected:
  // Declared before sms because members are built in this order: the peer must exist for
  // peer.url(), and it is destroyed after the client that talks to it.
  testkit::SmsServicePeer peer;
  svc::SmsCodeService sms{peer.url()};
};

TEST_F(SmsCodeServiceIntegration, CodeSentThenCheckedOnlyWhenRight) {
  sms.registerApp(kKey, kSecret);
  Result sent, wrong, right;
  sms.getVerificationCode(svc::SmsCodeMethod::Text, "13912345678", "86", "", into(sent));
  drain();
  ASSERT_EQ(sent.calls, 1);
  EXPECT_FALSE(sent.error) << sent.error->description;
  auto code = peer.lastCode("13912345678");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 4u);

  // The wrong guess has to differ from whatever code the peer made: for 1234 it is 4321, for any
  // other code 1234. Both commits go out before one drain, so the right code must pass even with a
  // wrong attempt beside it.
  sms.commitVerificationCode(*code == "1234" ? "4321" : "1234", "13912345678", "86", into(wrong));
  sms.commitVerificationCode(*code, "13912345678", "86", into(right));
  drain();
  EXPECT_EQ(wrong.calls, 1);
  ASSERT_TRUE(wrong.error);
  EXPECT_EQ(wrong.error->status, 468);
  EXPECT_NE(wrong.error->description.find("wrong verification code"), std::string::npos);
  EXPECT_EQ(right.calls, 1);
  EXPECT_FALSE(right.error);

  // A code for another zone does not serve this one.
  Result otherZone;
  // Number and digits are those just accepted under zone 86. Only the zone differs, and the status
  // is 467 where a wrong code gave 468.
  sms.commitVerificationCode(*code, "13912345678", "852", into(otherZone));
  drain();
  ASSERT_TRUE(otherZone.error);
  EXPECT_EQ(otherZone.error->status, 467);
}

TEST_F(SmsCodeServiceIntegration, UnregisteredOrUnknownApplicationGetsAnError) {
  Result before;
  sms.getVerificationCode(svc::SmsCodeMethod::Text, "13912345678", "86", "", into(before));
  drain();
  EXPECT_EQ(before.calls, 1);
  ASSERT_TRUE(before.error);
  // Without registerApp() the client reports the error itself: the completion still runs once, yet
  // the peer has received nothing.
  EXPECT_TRUE(peer.received().empty());

  sms.registerApp("000000000000", kSecret);
  Result unknown;
  sms.getVerificationCode(svc::SmsCodeMethod::Text, "13912345678", "86", "", into(unknown));
  drain();
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->status, 401);
  // The count covers both attempts of this test, so neither led to a code.
  EXPECT_EQ(peer.codesSent(), 0u);
}

// Both clients against damaged answers: one completion, one error naming the cause.
TEST(ServiceClientsIntegration, DamagedAnswersGiveOneDescribedError) {
  uint16_t gone;
  {
    // The server lives only for this block while its port number outlives it, which gives an
    // address where nothing listens.
    HttpServer s;
    gone = s.port();
  }
  // cause is a fragment looked for in the description, not the whole text. The status 500 case
  // carries a body that says status 0, so the HTTP status must win over the body. The oversized
  // case pads with 70 * 1024 = 71680 characters, past the 65536 its error names.
  struct Case {
    const char* name;
    std::optional<HttpServer::Answer> answer;  // none: the port refuses
    const char* cause;
  } cases[] = {
      {"refused port", std::nullopt, "could not be reached"},
      {"status 500", HttpServer::Answer{500, R"({"status":0})"}, "HTTP 500"},
      {"cut short", HttpServer::Answer{200, R"({"status":0,"pad":")" + std::string(500, 'x') + "\"}", "application/json", false, true}, "could not be reached"},
      {"not JSON", HttpServer::Answer{200, "<html>ok</html>"}, "not understood"},
      {"an array", HttpServer::Answer{200, "[0]"}, "not understood"},
      {"status as text", HttpServer::Answer{200, R"({"status":"0"})"}, "not understood"},
      {"oversized", HttpServer::Answer{200, R"({"status":0,"pad":")" + std::string(70 * 1024, 'x') + "\"}"}, "larger than 65536"},
      {"no answer", HttpServer::Answer{200, "", "", true}, "could not be reached"},
      {"refusal without text", HttpServer::Answer{200, R"({"status":9})"}, "status 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::SmsServicePeer smsPeer;
    testkit::PushServicePeer pushPeer;
    // Only the SMS client is pointed at the closed port. The push client keeps its live peer
    // because it must be started before its setTag can be tried, so the push checks are skipped
    // for that case.
    auto url = [&](const std::string& good) { return c.answer ? good : "http://127.0.0.1:" + std::to_string(gone); };
    svc::SmsCodeService sms(url(smsPeer.url()));
    sms.registerApp(kKey, kSecret);
    svc::PushService push(pushPeer.url());
    push.start(3165047209u, "QK3TW8RN2LUV");
    drain();
    ASSERT_TRUE(push.isStarted());
    // Scripted only after the drain above: scriptNext() applies to the next request, and scripting
    // earlier would spend the damaged answer on the push start.
    if (c.answer) {
      smsPeer.scriptNext(*c.answer);
      pushPeer.scriptNext(*c.answer);
    }
    Result r;
    int pushOk = 0, pushErr = 0;
    std::string pushWhy;
    sms.getVerificationCode(svc::SmsCodeMethod::Text, "13912345678", "86", "", into(r));
    if (c.answer) {
      push.setTag("7", [&] { ++pushOk; }, [&](const svc::ServiceError& e) {
        ++pushErr;
        pushWhy = e.description;
      });
    }
    drain();
    EXPECT_EQ(r.calls, 1);
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->description.find(c.cause), std::string::npos) << r.error->description;
    EXPECT_NE(r.error->description.find("SMS service"), std::string::npos);
    if (c.answer) {
      EXPECT_EQ(pushOk, 0);
      EXPECT_EQ(pushErr, 1);
      EXPECT_NE(pushWhy.find(c.cause), std::string::npos) << pushWhy;
      // A setTag that reported an error must have left no tag for this device on the peer.
      EXPECT_FALSE(pushPeer.tagOfDevice(fnd::vendorIdentifier()));
    }
  }
}

class PushServiceIntegration : public ::testing::Test {
 protected:
  testkit::PushServicePeer peer;
  svc::PushService push{peer.url()};
};

TEST_F(PushServiceIntegration, AcceptedStartRunsTheHandlerOnceAndTagsFollowTheDevice) {
  int handled = 0;
  push.start(3165047209u, "QK3TW8RN2LUV");
  // Set after start() and still in time, since acceptance is not delivered until the queue is
  // drained.
  push.setReregistrationHandler([&] { ++handled; });
  EXPECT_EQ(handled, 0);  // not before the service accepted
  drain();
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(push.isUnregistered());
  ASSERT_EQ(peer.starts().size(), 1u);
  EXPECT_EQ(peer.starts()[0].accessId, 3165047209u);
  EXPECT_EQ(peer.starts()[0].accessKey, "QK3TW8RN2LUV");

  int ok = 0;
  // The hex text is returned at once, before the peer has answered. Each byte gives two lowercase
  // digits with leading zeros kept, so 0x00 becomes 00 and four bytes give eight characters.
  const std::string hex = push.registerDeviceToken({0x00, 0xab, 0x10, 0xff}, [&] { ++ok; });
  EXPECT_EQ(hex, "00ab10ff");
  push.setTag("101", [&] { ++ok; });
  // Both tags go out before one drain and the later one must win, so they have to take effect in
  // the order they were issued. With the token's own callback, ok reaches 3.
  push.setTag("102", [&] { ++ok; });
  drain();
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(peer.tokens(), std::vector<std::string>{"00ab10ff"});
  EXPECT_EQ(peer.tagOfToken("00ab10ff"), "102");  // one tag per device
  push.deleteTag("101");  // not its tag: nothing changes
  drain();
  EXPECT_EQ(peer.tagOfToken("00ab10ff"), "102");
  push.deleteTag("102");
  drain();
  EXPECT_FALSE(peer.tagOfToken("00ab10ff"));
  // Token and tag calls after the accepted start do not run the handler again.
  EXPECT_EQ(handled, 1);
}

TEST_F(PushServiceIntegration, UnregisteredAndRefusedStarts) {
  peer.setUnregistered(true);
  int handled = 0;
  // The handler runs once for an unregistered device as it does for a registered one;
  // isUnregistered() is what tells the two apart.
  push.setReregistrationHandler([&] { ++handled; });
  push.start(3165047209u, "QK3TW8RN2LUV");
  drain();
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(push.isUnregistered());

  svc::PushService wrong(peer.url());
  int wrongHandled = 0, errors = 0;
  wrong.setReregistrationHandler([&] { ++wrongHandled; });
  wrong.start(1, "NOPE");
  drain();
  EXPECT_EQ(wrongHandled, 0);
  EXPECT_FALSE(wrong.isStarted());
  // Nothing is sent for a client that was never accepted.
  const auto before = peer.received().size();
  wrong.setTag("5", {}, [&](const svc::ServiceError&) { ++errors; });
  drain();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(peer.received().size(), before);
}

TEST(InAppBanner, TapRunsTheActionANewOneReplacesAndUntappedOnesHide) {
  testkit::UiProbe probe;
  int taps = 0;
  // The action receives the banner and takes it down itself; a tap alone does not, as the last
  // case of this test shows.
  auto first = svc::InAppBanner::show("door opened", [&](svc::InAppBanner& b) {
    ++taps;
    b.dismiss();
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->superview(), &probe.window());
  EXPECT_EQ(probe.window().subviews().back().get(), first.get());  // above everything
  ASSERT_TRUE(probe.findByText("door opened"));
  EXPECT_TRUE(probe.tap(first.get()));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(probe.findByText("door opened"));
  EXPECT_FALSE(svc::InAppBanner::current());

  auto a = svc::InAppBanner::show("one", {});
  auto b = svc::InAppBanner::show("two", {});
  EXPECT_FALSE(probe.findByText("one"));
  EXPECT_TRUE(probe.findByText("two"));
  EXPECT_EQ(svc::InAppBanner::current(), b);
  // 4.9 s, then 0.2 s more for 5.1 s in all, brackets the five-second limit from both sides.
  probe.advance(4.9);
  EXPECT_TRUE(probe.findByText("two"));
  probe.advance(0.2);
  EXPECT_FALSE(probe.findByText("two"));
  EXPECT_FALSE(svc::InAppBanner::current());

  // A tapped banner whose action leaves it up stays past the five seconds.
  auto kept = svc::InAppBanner::show("kept", [](svc::InAppBanner&) {});
  probe.tap(kept.get());
  probe.advance(10);
  EXPECT_TRUE(probe.findByText("kept"));
}

}  // namespace
