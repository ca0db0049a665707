/*
 * Keeps weak references to the managers that are updating and hands them the fixes a test
 * supplies, so it does not keep a manager alive. Permission and geocoding answers come from preset
 * values, and there is no locking, so calls must not overlap between threads.
 */
#include "testkit/services/fake_location.h"

#include <algorithm>

namespace testkit {

void FakeLocationProvider::requestWhenInUseAuthorization() {
  ++permissionRequests_;
  if (status_ == svc::LocationAuthorizationStatus::NotDetermined) {
    status_ = grants_ ? svc::LocationAuthorizationStatus::AuthorizedWhenInUse : svc::LocationAuthorizationStatus::Denied;
  }
}

void FakeLocationProvider::startUpdating(const std::shared_ptr<svc::LocationManager>& manager) {
  updating_.push_back(manager);
}

void FakeLocationProvider::stopUpdating(const svc::LocationManager& manager) {
  // Expired entries go too, since they can no longer be matched to a manager.
  std::erase_if(updating_, [&](const std::weak_ptr<svc::LocationManager>& w) {
    auto m = w.lock();
    return !m || m.get() == &manager;
  });
}

int FakeLocationProvider::updatingManagers() const {
  return static_cast<int>(std::count_if(updating_.begin(), updating_.end(),
                                        [](const auto& w) { return !w.expired(); }));
}

void FakeLocationProvider::deliverFix(const svc::Location& location) {
  // A copy is walked because a manager may start or stop updating while handling the fix, which
  // would invalidate the iterators.
  auto managers = updating_;
  for (const auto& w : managers) {
    if (auto m = w.lock()) m->deliverLocations({location});
  }
}

void FakeLocationProvider::answerPlacemarks(std::vector<svc::Placemark> placemarks) {
  placemarks_ = std::move(placemarks);
  error_.reset();
}

void FakeLocationProvider::failGeocoding(std::string error) {
  placemarks_.clear();
  error_ = std::move(error);
}

void FakeLocationProvider::reverseGeocode(const svc::Location& location,
                                          svc::GeocodeCompletion completion) {
  // Recorded even without a completion.
  geocoded_.push_back(location);
  if (!completion) return;
  if (error_) {
    completion({}, error_);
  } else {
    completion(placemarks_, std::nullopt);
  }
}

}  // namespace testkit
