/*
 * Checks the city weather query and the city list download of MsgManager over HTTP, against a
 * server that the fixture starts for each test. A test usually scripts the answer for a path,
 * starts the request on store and runs the main queue until the completion has reported. Weather
 * results pass through the fixture's calls, values and error, which weather() refreshes with each
 * request; the city list test keeps its own counter and reads store.cityCodeArr. Failures are
 * provoked in the connection, in the HTTP answer and in the content.
 */
#include <gtest/gtest.h>

#include "platform/net/http_client.h"
#include "core/msg_manager.h"
#include "platform/foundation/main_queue.h"
#include "testkit/http/http_server.h"

namespace {

// City E has no code on purpose: it must stay in the list with an empty cityId rather than be
// dropped.
const char* kCityList = R"({"城市代码": [
  {"省": "P1", "市": [{"市名": "A", "编码": "101"}, {"市名": "B", "编码": "102"}, {"市名": "C", "编码": "103"}]},
  {"省": "P2", "市": [{"市名": "D", "编码": "201"}, {"市名": "E"}, {"市名": "F", "编码": "203"}]}]})";

const char* kWeather =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><resp><city>A</city><wendu>21</wendu>"
    "<shidu>40%</shidu><environment><aqi>50</aqi><pm25>35</pm25></environment></resp>";

class WeatherIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    store.setWeatherAddresses(server.url("/citylist.json"), server.url("/WeatherApi?citykey="));
  }
  // Runs the main queue until the completion has run; counts how often it ran.
  void weather(const std::string& key) {
    // Without this reset a second request in the same test would satisfy runUntil at once with the
    // old count, and the checks would read the previous result.
    calls = 0;
    store.getAirParamFromCityKey(key, [this](const auto& v, const auto& e) {
      ++calls;
      values = v;
      error = e;
    });
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([this] { return calls > 0; }));
    // A second call of the completion could still be queued after the first; draining the queue
    // lets it show in calls.
    fnd::MainQueue::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
  }
  // Declared before store, so it is destroyed after it.
  testkit::HttpServer server;
  MsgManager store;
  int calls = 0;
  std::optional<std::vector<std::string>> values;
  std::optional<NetError> error;
};

TEST_F(WeatherIntegration, GoodAnswerGivesThreeTextsInOrder) {
  server.answer("/WeatherApi?citykey=101", {200, kWeather, "text/xml"});
  weather("101");
  ASSERT_TRUE(values.has_value());
  // The order is wendu, shidu, pm25, each as the text of its element, so "40%" keeps its sign; the
  // aqi of 50 is not part of the result.
  EXPECT_EQ(*values, (std::vector<std::string>{"21", "40%", "35"}));
  EXPECT_FALSE(error);
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/WeatherApi?citykey=101"}));
}

TEST_F(WeatherIntegration, DamagedAnswersAreErrors) {
  // Two cases need care when edited: "http 500" carries a good body, so the status alone must make
  // it an error, and "pm25 outside environment" holds all three elements, but pm25 counts only as
  // a child of environment.
  struct Case {
    const char* name;
    testkit::HttpServer::Answer answer;
  } cases[] = {
      {"not xml", {200, "{\"wendu\": 21}"}},
      {"empty", {200, ""}},
      {"no wendu", {200, "<resp><shidu>40%</shidu><environment><pm25>35</pm25></environment></resp>"}},
      {"no pm25", {200, "<resp><wendu>21</wendu><shidu>40%</shidu><environment/></resp>"}},
      {"pm25 outside environment", {200, "<resp><wendu>21</wendu><shidu>4</shidu><pm25>35</pm25></resp>"}},
      {"unclosed", {200, "<resp><wendu>21</wendu><shidu>40%</shidu><environment><pm25>35</pm25>"}},
      {"http 500", {500, kWeather}},
      {"cut short", {200, kWeather, "text/xml", false, true}},
      {"closed without answer", {200, "", "", true}},
      {"oversized", {200, std::string(net::kMaxHttpBody + 10, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/WeatherApi?citykey=9", c.answer);
    weather("9");
    EXPECT_FALSE(values.has_value());
    EXPECT_TRUE(error.has_value());
  }
}

TEST_F(WeatherIntegration, RefusedConnectionIsAnError) {
  uint16_t port;
  {
    // Serves just to obtain a port number: once the block ends the server is gone and nothing
    // listens there.
    testkit::HttpServer gone;
    port = gone.port();
  }
  store.setWeatherAddresses("", "http://127.0.0.1:" + std::to_string(port) + "/WeatherApi?citykey=");
  weather("101");
  EXPECT_FALSE(values.has_value());
  EXPECT_TRUE(error.has_value());
}

TEST_F(WeatherIntegration, NonLoopbackDestinationIsRefused) {
  store.setWeatherAddresses("", "http://192.0.2.1:9/WeatherApi?citykey=");
  weather("101");
  ASSERT_TRUE(error.has_value());
  // The text is checked because a plain connection failure would set error too; naming the
  // loopback range shows that the destination itself was refused.
  EXPECT_NE(error->message.find("127.0.0.0/8"), std::string::npos) << error->message;
}

TEST_F(WeatherIntegration, CityListReplacesTheStoredList) {
  server.answer("/citylist.json", {200, kCityList, "application/json"});
  int done = 0;
  std::optional<CityList> got;
  store.getCityCodeWithNetComplection([&](const auto& list, const auto& e) {
    ++done;
    got = list;
    EXPECT_FALSE(e);
  });
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return done > 0; }));
  ASSERT_TRUE(store.cityCodeArr.has_value());
  // Fatal, like the other size check, because the lines below index into the vector.
  ASSERT_EQ(store.cityCodeArr->size(), 2u);
  EXPECT_EQ((*store.cityCodeArr)[1]->provenceName, "P2");
  ASSERT_EQ((*store.cityCodeArr)[1]->cityArr.size(), 3u);
  EXPECT_EQ((*store.cityCodeArr)[0]->cityArr[2]->cityId, "103");
  EXPECT_EQ((*store.cityCodeArr)[1]->cityArr[1]->cityId, "");  // a city without its code

  // A failed download leaves the list; a body that is not a list replaces it with the empty list.
  server.answer("/citylist.json", {503, ""});
  // Set back to 0 so that the next runUntil waits for the new completion.
  done = 0;
  store.getCityCodeWithNetComplection([&](const auto& list, const auto& e) {
    ++done;
    EXPECT_FALSE(list.has_value());
    EXPECT_TRUE(e.has_value());
  });
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return done > 0; }));
  EXPECT_EQ(store.cityCodeArr->size(), 2u);

  server.answer("/citylist.json", {200, "<html/>"});
  done = 0;
  store.getCityCodeWithNetComplection([&](const auto&, const auto&) { ++done; });
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return done > 0; }));
  EXPECT_TRUE(store.cityCodeArr->empty());
}

}  // namespace
