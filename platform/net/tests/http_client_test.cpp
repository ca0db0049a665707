/*
 * Drives the HTTP client against local test servers by running the main queue until no request is
 * in flight. Each request writes its result into an Outcome, whose call count shows that it
 * completed once and not twice. The cases cover a normal POST, damaged or refused answers, a body
 * that cannot be sent, and servers that hold their answer. Time-outs are global settings, so a
 * test that changes them has to put them back.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "testkit/http/http_server.h"

using namespace std::chrono_literals;
using fnd::MainQueue;
using testkit::HttpServer;

namespace {

struct Outcome {
  // Counted rather than flagged, so a second completion shows up as 2.
  int calls = 0;
  std::optional<std::string> body;
  std::optional<net::NetError> error;
};

// Runs the main queue until every request has completed; the outcome counts its completions.
net::HttpCompletion into(Outcome& o) {
  // Holds o by reference, so the Outcome must outlive the request. A reused Outcome keeps counting
  // while its body and error are replaced.
  return [&o](std::optional<std::string> body, std::optional<net::NetError> error) {
    ++o.calls;
    o.body = std::move(body);
    o.error = std::move(error);
  };
}

void drain() {
  ASSERT_TRUE(MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; }, 10s));
  // Runs what is still queued after the last request ends, so a surplus completion is counted
  // before the test checks.
  MainQueue::main().runUntilIdle();
}

class HttpClientIntegration : public ::testing::Test {
 protected:
  // Restores the global time-outs even when a test stops early on a failed assertion.
  void TearDown() override { net::setHttpTimeouts(net::kHttpConnectTimeout, net::kHttpTotalTimeout); }
  HttpServer server;
};

TEST_F(HttpClientIntegration, PostSendsJsonAndGetsTheBody) {
  server.handle("POST", "/sms/send", [](const HttpServer::Request& r) {
    return HttpServer::Answer{200, "echo " + r.body, "application/json"};
  });
  Outcome o;
  net::httpPostJson(server.url("/sms/send"), fnd::Value{{"phone", "13800000000"}, {"zone", "86"}}, into(o));
  drain();
  EXPECT_EQ(o.calls, 1);
  ASSERT_TRUE(o.body) << (o.error ? o.error->message : "");
  // The echo shows the exact text sent: compact JSON with phone before zone.
  EXPECT_EQ(*o.body, R"(echo {"phone":"13800000000","zone":"86"})");
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].method, "POST");
}

TEST_F(HttpClientIntegration, DamagedAnswersGiveOneErrorEach) {
  uint16_t gonePort;
  {
    HttpServer gone;
    // The port was just in use and its server is gone when the block ends, so a connection to it
    // should be refused.
    gonePort = gone.port();
  }
  struct Case {
    const char* name;
    HttpServer::Answer answer;
    std::string url;  // empty: the server's "/x"
  } cases[] = {
      {"status 500", {500, "{}"}, ""},
      {"status 302", {302, ""}, ""},
      {"cut short", {200, std::string(4000, 'a'), "text/plain", false, true}, ""},
      {"closed without answer", {200, "", "", true}, ""},
      {"not HTTP", {200, "", "", false, false, false, std::string("HELLO THERE\r\n\r\n{}")}, ""},
      {"garbage head", {200, "", "", false, false, false, std::string("HTTP/1.1 abc\r\nContent-Length: -5\r\n\r\n")}, ""},
      {"over the cap", {200, std::string(2048, 'x')}, ""},
      {"refused port", {}, "http://127.0.0.1:" + std::to_string(gonePort) + "/x"},
      {"outside loopback", {}, "http://192.0.2.1:9/x"},
      {"not http at all", {}, "ftp://127.0.0.1/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/x", c.answer);
    // Fresh for each case, so the expected count is 1 for GET and for POST.
    Outcome get, post;
    const std::string url = c.url.empty() ? server.url("/x") : c.url;
    // The limit of 1024 bytes is what makes the 2048-byte answer an error.
    net::httpGet(url, into(get), 1024);
    net::httpPostJson(url, fnd::Value{{"a", 1}}, into(post), 1024);
    drain();
    for (const Outcome* o : {&get, &post}) {
      EXPECT_EQ(o->calls, 1);
      EXPECT_FALSE(o->body);
      ASSERT_TRUE(o->error);
      EXPECT_FALSE(o->error->message.empty());
    }
  }
  // The table only asks for some message; these two requests check that the text names the real
  // cause.
  Outcome o;
  net::httpGet("http://192.0.2.1:9/x", into(o));
  drain();
  ASSERT_TRUE(o.error);
  EXPECT_NE(o.error->message.find("127.0.0.0/8"), std::string::npos) << o.error->message;
  server.answer("/x", {200, std::string(2048, 'x')});
  net::httpGet(server.url("/x"), into(o), 1024);
  drain();
  ASSERT_TRUE(o.error);
  EXPECT_NE(o.error->message.find("larger than 1024"), std::string::npos) << o.error->message;
}

TEST_F(HttpClientIntegration, BodyThatIsNotJsonTextSendsNothing) {
  Outcome o;
  // The bytes ff fe are not valid UTF-8, so the value has no JSON text. The error must come
  // through the completion, and the server must see no request.
  net::httpPostJson(server.url("/x"), fnd::Value{{"bad", std::string("\xff\xfe")}}, into(o));
  drain();
  EXPECT_EQ(o.calls, 1);
  EXPECT_TRUE(o.error);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientIntegration, StalledRequestsHoldUpNoOther) {
  // Declared outside the block because the stalled requests complete only after their server is
  // destroyed.
  Outcome s1, s2, fast;
  {
    HttpServer stalled;
    HttpServer::Answer hold;
    hold.hold = true;
    stalled.answer("/slow", hold);
    server.answer("/fast", {200, "ok"});
    net::httpGet(stalled.url("/slow"), into(s1));
    net::httpPostJson(stalled.url("/slow"), fnd::Value::object(), into(s2));
    // Both requests must have reached the server before the fast one starts, or the test would not
    // show that they hold nothing up.
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return stalled.requests().size() == 2; }));
    net::httpGet(server.url("/fast"), into(fast));
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return fast.calls > 0; }));
    EXPECT_EQ(fast.body, "ok");
    // Zero here proves that the fast answer came while both others were still waiting.
    EXPECT_EQ(s1.calls + s2.calls, 0);
  }
  // The stalled server has gone: its connections end, and each request ends once.
  drain();
  EXPECT_EQ(s1.calls, 1);
  EXPECT_EQ(s2.calls, 1);
  EXPECT_TRUE(s1.error && s2.error);
}

// Real time: the total time-out, shortened, ends a request the server never answers.
TEST(HttpClientSlow, AnAnswerThatNeverComesTimesOut) {
  HttpServer stalled;
  HttpServer::Answer hold;
  hold.hold = true;
  stalled.answer("/slow", hold);
  // Only the total limit is shortened; the connect limit keeps its default.
  net::setHttpTimeouts(net::kHttpConnectTimeout, 200ms);
  Outcome o;
  net::httpGet(stalled.url("/slow"), into(o));
  drain();
  // This test has no fixture to restore the time-outs, so it does so before any check on the
  // outcome can end it.
  net::setHttpTimeouts(net::kHttpConnectTimeout, net::kHttpTotalTimeout);
  EXPECT_EQ(o.calls, 1);
  ASSERT_TRUE(o.error);
  EXPECT_NE(o.error->message.find("no answer in time"), std::string::npos) << o.error->message;
}

}  // namespace
