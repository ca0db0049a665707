// Location manager and geocoder over the provider seam: permission, updates, the distance filter,
// and one completion on the main queue.
#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/services/location.h"
#include "testkit/services/fake_location.h"
#include "testkit/ui/ui_probe.h"

namespace {

// Flattens the batches into one list, so the tests count fixes and not delegate calls.
class Listener : public svc::LocationManagerDelegate {
 public:
  std::vector<svc::Location> fixes;
  void didUpdateLocations(svc::LocationManager&, const std::vector<svc::Location>& l) override {
    fixes.insert(fixes.end(), l.begin(), l.end());
  }
};

class LocationTest : public ::testing::Test {
 protected:
  void SetUp() override { svc::setLocationProvider(fake); }
  // A null provider takes the fake out again, so it does not stay installed for the next test.
  void TearDown() override { svc::setLocationProvider(nullptr); }
  testkit::UiProbe probe;
  std::shared_ptr<testkit::FakeLocationProvider> fake = std::make_shared<testkit::FakeLocationProvider>();
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  // Built before SetUp installs the fake, so these tests rely on the manager finding its provider
  // after construction.
  std::shared_ptr<svc::LocationManager> manager = std::make_shared<svc::LocationManager>();
};

TEST_F(LocationTest, FixesArriveOnlyWhileUpdatingWithPermissionAndOutsideTheFilter) {
  manager->setDelegate(listener);
  manager->setDistanceFilter(10);
  // Updating starts before permission is asked, and is not started again later: the grant alone
  // must let fixes through.
  manager->startUpdatingLocation();
  fake->deliverFix({31.23, 121.47});
  EXPECT_TRUE(listener->fixes.empty());  // no permission asked yet

  manager->requestWhenInUseAuthorization();
  EXPECT_EQ(svc::LocationManager::authorizationStatus(), svc::LocationAuthorizationStatus::AuthorizedWhenInUse);
  fake->deliverFix({31.23, 121.47});
  fake->deliverFix({31.23001, 121.47});  // about a metre away: filtered
  // 0.01 degrees of latitude is about 1.1 km, far beyond the 10 metre filter, so this is the
  // second fix kept.
  fake->deliverFix({31.24, 121.47});
  ASSERT_EQ(listener->fixes.size(), 2u);
  EXPECT_DOUBLE_EQ(listener->fixes[1].latitude, 31.24);

  manager->stopUpdatingLocation();
  // Checks the provider's side too: the manager must have withdrawn from it, not merely ignored
  // what it sends.
  EXPECT_EQ(fake->updatingManagers(), 0);
  fake->deliverFix({40, 116});
  EXPECT_EQ(listener->fixes.size(), 2u);
}

TEST_F(LocationTest, ADeniedPermissionDeliversNothing) {
  // The refusal has to be set before the request, which is when the fake's answer is needed.
  fake->setGrants(false);
  manager->setDelegate(listener);
  manager->requestWhenInUseAuthorization();
  manager->startUpdatingLocation();
  fake->deliverFix({31.23, 121.47});
  EXPECT_TRUE(listener->fixes.empty());
  EXPECT_EQ(svc::LocationManager::authorizationStatus(), svc::LocationAuthorizationStatus::Denied);
}

TEST_F(LocationTest, GeocodingAnswersOnceOnTheMainQueue) {
  svc::Geocoder geocoder;
  fake->answerPlacemarks({{"上海市", "上海市"}});
  // Counting the calls catches both a missing and a repeated answer; without it, expectations
  // inside a callback that never ran would pass unnoticed.
  int calls = 0;
  std::vector<svc::Placemark> got;
  // The callback writes to locals by reference, so the queue is drained before they go out of
  // scope.
  geocoder.reverseGeocodeLocation({31.23, 121.47}, [&](const auto& p, const auto& e) {
    ++calls;
    got = p;
    EXPECT_FALSE(e);
    EXPECT_TRUE(fnd::MainQueue::main().isCurrent());
  });
  EXPECT_EQ(calls, 0);  // never inside the call
  probe.runUntilIdle();
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].locality, "上海市");

  // The same geocoder is used again, showing that an earlier success does not leak into a failed
  // answer.
  fake->failGeocoding("offline");
  std::optional<std::string> error;
  geocoder.reverseGeocodeLocation({0, 0}, [&](const auto& p, const auto& e) {
    EXPECT_TRUE(p.empty());
    error = e;
  });
  probe.runUntilIdle();
  EXPECT_EQ(error, "offline");
}

TEST(LocationDefault, TheApplicationsProviderNeverLocates) {
  testkit::UiProbe probe;
  svc::setLocationProvider(nullptr);
  auto listener = std::make_shared<Listener>();
  auto manager = std::make_shared<svc::LocationManager>();
  manager->setDelegate(listener);
  manager->requestWhenInUseAuthorization();
  manager->startUpdatingLocation();
  // Only the granted state is ruled out; the test does not depend on which other status is
  // reported.
  EXPECT_NE(svc::LocationManager::authorizationStatus(), svc::LocationAuthorizationStatus::AuthorizedWhenInUse);
  bool answered = false;
  // The geocoder is a temporary that is gone by the end of this statement, yet the answer must
  // still arrive when the queue runs.
  svc::Geocoder().reverseGeocodeLocation({1, 1}, [&](const auto& p, const auto& e) {
    answered = true;
    EXPECT_TRUE(p.empty());
    EXPECT_TRUE(e);
  });
  probe.runUntilIdle();
  EXPECT_TRUE(answered);
}

}  // namespace
