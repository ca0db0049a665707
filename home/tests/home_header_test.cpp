// The home screen's header: the weather of the phone's city (fake location, loopback weather
// service), and the head image (real files in a private documents folder).
#include <filesystem>
#include <fstream>

#include "home/tests/home_screen_fixture.h"
#include "platform/foundation/files.h"
#include "testkit/http/http_server.h"
#include "testkit/services/fake_location.h"
#include "testkit/case_data_root.h"

using fnd::Value;
using namespace hometest;

namespace {

class HomeHeaderIntegration : public HomeScreenBase {
 protected:
  void SetUp() override {
    HomeScreenBase::SetUp();
    root = testkit::enterCaseDataRoot("home-header");
    svc::setLocationProvider(location);
    auto& store = MsgManager::sharedInstance();
    store.setWeatherAddresses(weather.url("/citylist.json"), weather.url("/WeatherApi?citykey="));
    saved = store.cityCodeArr;
    savedUrls = {store.cityListUrl(), store.weatherQueryUrl()};
    store.cityCodeArr = cityList();
  }
  // The picker's source types are reset here because one test makes a camera available, which
  // would otherwise carry over to later tests. The private folder is left last, after the base
  // class has finished its own teardown.
  void TearDown() override {
    auto& store = MsgManager::sharedInstance();
    store.cityCodeArr = saved;
    store.setWeatherAddresses(savedUrls.first, savedUrls.second);
    svc::setLocationProvider(nullptr);
    ui::ImagePickerController::resetSourceTypes();
    HomeScreenBase::TearDown();
    testkit::leaveCaseDataRoot(root);
  }
  // Names are stored without the suffix that placemarks carry: "苏州市" in "江苏省" has to be found as
  // "苏州" under "江苏". That province has two cities, with the wanted one second, so a lookup that
  // just took a province's first city would ask for 101190101 and be noticed.
  static CityList cityList() {
    auto province = [](std::string name, std::vector<std::pair<std::string, std::string>> cities) {
      auto p = std::make_shared<ProvenceModel>();
      p->provenceName = std::move(name);
      for (auto& [n, id] : cities) p->cityArr.push_back(std::make_shared<CityModel>(CityModel{n, id}));
      return p;
    };
    return {province("北京", {{"北京", "101010100"}}),
            province("江苏", {{"南京", "101190101"}, {"苏州", "101190401"}}),
            province("上海", {{"上海", "101020100"}})};
  }
  // A new home screen that has located the phone at one place.
  void locateAt(const std::vector<svc::Placemark>& placemarks) {
    // The placemarks must be set before the fix is delivered, since the fix starts the lookup that
    // they answer. On return the city label can be checked, but the weather still comes over HTTP,
    // so tests wait for it separately.
    location->answerPlacemarks(placemarks);
    openHome();
    location->deliverFix({31.3, 120.6});
    probe.runUntilIdle();
  }
  std::filesystem::path root;
  // Optional like the store's own field, so a list that was not set is put back as not set.
  std::optional<CityList> saved;
  std::pair<std::string, std::string> savedUrls;
  std::shared_ptr<testkit::FakeLocationProvider> location = std::make_shared<testkit::FakeLocationProvider>();
  testkit::HttpServer weather;
};

// Also serves the Beijing test: there the city inside the answer differs from the one asked for,
// and the request's citykey is what is checked.
constexpr const char* kSuzhouWeather =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><resp><city>苏州</city><wendu>21</wendu>"
    "<shidu>40%</shidu><environment><pm25>35</pm25></environment></resp>";

TEST_F(HomeHeaderIntegration, ALocatedCityShowsItsWeather) {
  weather.answer("/WeatherApi?citykey=101190401", {200, kSuzhouWeather});
  locateAt({{"苏州市", "江苏省"}});
  EXPECT_EQ(location->permissionRequests(), 1);
  // The label is the locality without its last character: "苏州市" gives "苏州".
  EXPECT_EQ(home->cityLabel()->text(), "苏州");
  // The temperature label is the signal that the answer has arrived; the other two are read right
  // after it, so all three must be filled in the same step.
  ASSERT_TRUE(runUntil([&] { return !home->wenduLabel()->text().empty(); }));
  EXPECT_EQ(home->wenduLabel()->text(), "21℃");
  EXPECT_EQ(home->shiduLabel()->text(), "40%");
  EXPECT_EQ(home->pmLabel()->text(), "35");
  // One fix per start: later fixes are not looked up.
  location->deliverFix({39.9, 116.4});
  probe.runUntilIdle();
  EXPECT_EQ(location->geocodeRequests().size(), 1u);
}

TEST_F(HomeHeaderIntegration, WithoutALocalityTheAreaNamesTheCity) {
  weather.answer("/WeatherApi?citykey=101010100", {200, kSuzhouWeather});
  // With an empty locality the area stands in as the city, so "北京市" is both province and city
  // here.
  locateAt({{"", "北京市"}});
  EXPECT_EQ(home->cityLabel()->text(), "北京");
  ASSERT_TRUE(runUntil([&] { return !home->wenduLabel()->text().empty(); }));
  EXPECT_EQ(weather.requests(), (std::vector<std::string>{"/WeatherApi?citykey=101010100"}));
}

TEST_F(HomeHeaderIntegration, WhatNamesNoKnownCityLeavesTheWeatherAsItIs) {
  struct Case {
    const char* what;
    std::vector<svc::Placemark> placemarks;
    const char* label;
  };
  // The last character is dropped whatever it is: "京" becomes an empty label and "Springfield"
  // becomes "Springfiel". The label does not depend on the lookup, so "苏州" is shown even though
  // "上海" has no such city and no weather is requested.
  const std::vector<Case> cases = {
      {"no placemark", {}, ""},
      {"no locality and no area", {{"", ""}}, ""},
      {"one-character names", {{"京", "京"}}, ""},
      {"a city of another province", {{"苏州市", "上海市"}}, "苏州"},
      {"an unknown city", {{"Springfield", "Illinois"}}, "Springfiel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    locateAt(c.placemarks);
    EXPECT_EQ(home->cityLabel()->text(), c.label);
    probe.advance(1);
    EXPECT_EQ(home->wenduLabel()->text(), "");
    // Leaves this round's screen so that the next one opens a new home, which looks up its own
    // first fix.
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.advance(1);
  }
  EXPECT_TRUE(weather.requests().empty());
}

TEST_F(HomeHeaderIntegration, ADamagedOrMissingWeatherAnswerChangesNoLabel) {
  struct Case {
    const char* what;
    testkit::HttpServer::Answer answer;
  };
  // The labels change all together or not at all: the second answer has a valid wendu of 21 but no
  // pm25, and the temperature must still stay empty.
  const std::vector<Case> cases = {
      {"not XML", {200, "{\"wendu\": 21}"}},
      {"an element missing", {200, "<resp><wendu>21</wendu><shidu>40%</shidu></resp>"}},
      {"cut short", {200, kSuzhouWeather, "text/xml", false, true}},
      {"no answer", {200, "", "text/xml", true}},
      {"a server error", {500, "oops"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    weather.answer("/WeatherApi?citykey=101190401", c.answer);
    // The server's request list grows over the rounds, so each round waits for one more than it
    // found.
    const std::size_t asked = weather.requests().size();
    locateAt({{"苏州市", "江苏省"}});
    ASSERT_TRUE(runUntil([&] { return weather.requests().size() > asked; }));
    probe.advance(1);
    // The condition is never true, so this runs the main queue for the full 100 ms. A request seen
    // by the server does not mean its answer has been handled; without this time the empty labels
    // could be checked too early.
    fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(home->cityLabel()->text(), "苏州");
    EXPECT_EQ(home->wenduLabel()->text(), "");
    EXPECT_EQ(home->pmLabel()->text(), "");
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.advance(1);
  }
}

TEST_F(HomeHeaderIntegration, APickedPhotoIsSavedAtThePicturesSizeAndShown) {
  openHome();
  EXPECT_EQ(home->headImageView()->image()->name(), "img");
  ASSERT_TRUE(probe.tap(home->photoGetBtn()));
  ASSERT_TRUE(probe.alert());
  EXPECT_EQ(probe.alert()->buttonTitles(), (std::vector<std::string>{"拍照", "从相册中选择", "取消"}));
  ASSERT_TRUE(probe.tapAlertButton("从相册中选择"));
  probe.advance(1);
  // 400 by 300 has other proportions than the expected 320 by 189, so the picture is resized to
  // exactly that size. One plain colour keeps the pixel check independent of how the scaling
  // samples.
  ASSERT_TRUE(probe.pickImage(ui::Image::imageWithColor(ui::Color::colorWithRed(1, 0, 0), {400, 300})));
  probe.advance(1);
  EXPECT_FALSE(probe.presentedScreen());
  const auto file = fnd::documentsDirectory() / "headImage.png";
  auto written = ui::Image::imageWithContentsOfFile(file);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width(), 320);
  EXPECT_EQ(written->height(), 189);
  EXPECT_EQ(home->headImageView()->image()->width(), 320);
  EXPECT_EQ(home->headImageView()->image()->height(), 189);
  EXPECT_EQ(home->headImageView()->image()->pixelAt(10, 10), (ui::Pixel{255, 0, 0, 255}));
  // The next screen loads it from the file.
  EXPECT_EQ(DetailViewController::getLocalImage()->width(), 320);
  EXPECT_FALSE(std::filesystem::exists(fnd::documentsDirectory() / "headImage.png.writing"));
}

TEST_F(HomeHeaderIntegration, ADamagedFileShowsTheDefaultAndAFailedWriteKeepsThePicture) {
  const auto file = fnd::documentsDirectory() / "headImage.png";
  for (const std::string& damage : {std::string("\x89PNG\r\n\x1a\n-truncated"), std::string(), std::string(100000, 'x')}) {
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // image is loaded.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damage;
    EXPECT_EQ(DetailViewController::getLocalImage()->name(), "img");
  }
  // The damaged file has to go first, because a folder cannot be created under a name that a
  // regular file holds.
  std::filesystem::remove(file);
  // A non-empty folder where the file goes: the write fails and the picture stays.
  std::filesystem::create_directories(file / "inside");
  openHome();
  auto before = home->headImageView()->image();
  ASSERT_TRUE(probe.tap(home->photoGetBtn()));
  ASSERT_TRUE(probe.tapAlertButton("从相册中选择"));
  probe.advance(1);
  ASSERT_TRUE(probe.pickImage(ui::Image::imageWithColor(ui::Color::whiteColor(), {50, 50})));
  probe.advance(1);
  // Compares with the image held before the pick, so a failed save must not put the picked picture
  // on screen either.
  EXPECT_EQ(home->headImageView()->image(), before);
  EXPECT_FALSE(probe.presentedScreen());
  EXPECT_TRUE(std::filesystem::is_directory(file));
  // The temporary file must be gone after a failed save as well as after a successful one.
  EXPECT_FALSE(std::filesystem::exists(fnd::documentsDirectory() / "headImage.png.writing"));
}

TEST_F(HomeHeaderIntegration, WithoutACameraTakingAPhotoSaysSo) {
  openHome();
  ASSERT_TRUE(probe.tap(home->photoGetBtn()));
  ASSERT_TRUE(probe.tapAlertButton("拍照"));
  ASSERT_TRUE(probe.alert());
  EXPECT_EQ(probe.alertTitle(), "");
  EXPECT_EQ(probe.alertMessage(), "该设备无摄像头");
  EXPECT_EQ(probe.alert()->buttonTitles(), (std::vector<std::string>{"取消"}));
  probe.tapAlertButton("取消");
  // With a camera the picker opens on it.
  ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::Camera, true);
  ASSERT_TRUE(probe.tap(home->photoGetBtn()));
  ASSERT_TRUE(probe.tapAlertButton("拍照"));
  probe.advance(1);
  auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(probe.presentedScreen());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType(), ui::ImagePickerSourceType::Camera);
  EXPECT_TRUE(picker->allowsEditing());
  probe.cancelImagePicker();
}

TEST_F(HomeHeaderIntegration, ThePhotoSheetGoesWithTheHomeScreen) {
  openHome();
  ASSERT_TRUE(probe.tap(home->photoGetBtn()));
  ASSERT_TRUE(probe.alert());
  // The pop to sign-in after a lost link: the sheet does not stay over the sign-in screen.
  probe.navigation()->popToRootViewControllerAnimated(false);
  probe.advance(1);
  EXPECT_EQ(probe.alert(), nullptr);
  EXPECT_FALSE(probe.presentedScreen());
}

// The photo picker covers the window as a presented screen: a lost link's pop to sign-in takes it
// down too, so it does not stay over the sign-in screen.
TEST_F(HomeHeaderIntegration, ThePhotoPickerGoesWithTheHomeScreenOnALostLink) {
  openHome();
  ASSERT_TRUE(probe.tap(home->photoGetBtn()));
  ASSERT_TRUE(probe.tapAlertButton("从相册中选择"));
  probe.advance(1);
  ASSERT_TRUE(std::dynamic_pointer_cast<ui::ImagePickerController>(probe.presentedScreen()));
  host.dropLinks();
  // The pop is not called here: it has to follow from the link's loss, so the test waits for the
  // stack to shrink to the sign-in screen.
  ASSERT_TRUE(probe.runUntil([&] { return probe.stackDepth() == 1u; }, std::chrono::seconds(10)));
  probe.advance(1);
  EXPECT_FALSE(probe.presentedScreen());
  EXPECT_TRUE(probe.top<SignInStandIn>());
}

TEST_F(HomeHeaderIntegration, TheTvAssistantOpensTheAppOrItsDownloadPage) {
  openHome();
  auto& app = ui::Application::sharedApplication();
  ASSERT_TRUE(probe.tap(home->tvAssistantBtn()));
  ASSERT_EQ(app.openedURLs().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix. While no app has
  // registered the scheme, the tap opens a web page.
  EXPECT_EQ(app.openedURLs()[0].rfind("https://", 0), 0u);
  app.registerURLScheme(app.openedURLs().empty() ? "" : "smarthome-tvassistant");
  ASSERT_TRUE(probe.tap(home->tvAssistantBtn()));
  // Opened addresses add up, so the second tap's address is at index 1.
  ASSERT_EQ(app.openedURLs().size(), 2u);
  EXPECT_EQ(app.openedURLs()[1].rfind("smarthome-tvassistant:", 0), 0u);
}

}  // namespace
