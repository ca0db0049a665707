/*
 * Passes location and geocoding requests to one replaceable provider, kept in a mutex-guarded slot
 * and created on first use. Fixes come back through deliverLocations(), which checks state,
 * permission and distance before telling the delegate. Geocoding answers are moved to the main
 * queue.
 */
#include "platform/services/location.h"

#include <cmath>
#include <mutex>

#include "platform/foundation/main_queue.h"

namespace svc {

namespace {

// The application's provider: this machine has no position source, so permission is never
// granted and nothing is ever located.
class NoLocationProvider final : public LocationProvider {
 public:
  LocationAuthorizationStatus authorizationStatus() const override { return LocationAuthorizationStatus::NotDetermined; }
  void requestWhenInUseAuthorization() override {}
  void startUpdating(const std::shared_ptr<LocationManager>&) override {}
  void stopUpdating(const LocationManager&) override {}
  // Answers at once with an error, so a caller's completion still runs.
  void reverseGeocode(const Location&, GeocodeCompletion completion) override {
    if (completion) completion({}, std::string("no geocoding service"));
  }
};

std::mutex providerMutex;
std::shared_ptr<LocationProvider>& providerSlot() {
  static std::shared_ptr<LocationProvider> provider;
  return provider;
}

}  // namespace

void setLocationProvider(std::shared_ptr<LocationProvider> provider) {
  std::lock_guard lock(providerMutex);
  providerSlot() = std::move(provider);
}

// Returns a shared copy, so a provider replaced during a call lives until that call ends.
std::shared_ptr<LocationProvider> locationProvider() {
  std::lock_guard lock(providerMutex);
  if (!providerSlot()) providerSlot() = std::make_shared<NoLocationProvider>();
  return providerSlot();
}

LocationManager::~LocationManager() {
  if (updating_) locationProvider()->stopUpdating(*this);
}

LocationAuthorizationStatus LocationManager::authorizationStatus() {
  return locationProvider()->authorizationStatus();
}

void LocationManager::requestWhenInUseAuthorization() {
  locationProvider()->requestWhenInUseAuthorization();
}

void LocationManager::startUpdatingLocation() {
  if (updating_) return;
  // Set before the provider is called, so fixes it delivers from inside startUpdating() are
  // accepted.
  updating_ = true;
  locationProvider()->startUpdating(shared_from_this());
}

void LocationManager::stopUpdatingLocation() {
  if (!updating_) return;
  updating_ = false;
  locationProvider()->stopUpdating(*this);
}

void LocationManager::deliverLocations(const std::vector<Location>& locations) {
  if (!updating_ || locations.empty()) return;
  if (authorizationStatus() != LocationAuthorizationStatus::AuthorizedWhenInUse) return;
  // Compares the newest fix with the last accepted one, and drops or passes the whole batch. With
  // a filter of 100, a first step of 60 m is dropped; another 60 m in the same direction makes 120
  // m and passes.
  if (last_ && distanceFilter_ > 0 && distanceBetween(*last_, locations.back()) < distanceFilter_) {
    return;
  }
  last_ = locations.back();
  if (auto d = delegate()) d->didUpdateLocations(*this, locations);
}

// Haversine formula on a sphere: one degree of latitude gives about 111,195 m.
double distanceBetween(const Location& a, const Location& b) {
  constexpr double kEarthRadius = 6371000.0;
  constexpr double kRad = M_PI / 180.0;
  const double dLat = (b.latitude - a.latitude) * kRad;
  const double dLon = (b.longitude - a.longitude) * kRad;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) *
                       std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can push the root just above 1, where asin would return NaN.
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

void Geocoder::reverseGeocodeLocation(const Location& location, GeocodeCompletion completion) {
  // Copies of the callback share this one completion, so after the first answer empties it, a
  // repeated answer finds nothing to call. An empty completion is ignored the same way.
  auto once = std::make_shared<GeocodeCompletion>(std::move(completion));
  locationProvider()->reverseGeocode(
      location, [once](const std::vector<Placemark>& placemarks, const std::optional<std::string>& error) {
        if (!*once) return;
        auto call = std::move(*once);
        *once = nullptr;
        fnd::MainQueue::main().post(
            [call = std::move(call), placemarks, error] { call(placemarks, error); });
      });
}

}  // namespace svc
