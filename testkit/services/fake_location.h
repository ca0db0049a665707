#pragma once
// A location provider for tests: it grants or denies the when-in-use permission, delivers the fixes
// a test gives it to every manager that is updating, and answers reverse geocoding with the
// placemarks (or the error) a test sets. Install it with svc::setLocationProvider.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/location.h"

namespace testkit {

class FakeLocationProvider : public svc::LocationProvider {
 public:
  // What requestWhenInUseAuthorization leads to: granted or denied.
  void setGrants(bool grants) { grants_ = grants; }
  void setAuthorizationStatus(svc::LocationAuthorizationStatus s) { status_ = s; }
  // Delivers a fix to every manager that is updating (on the main queue, at once).
  void deliverFix(const svc::Location& location);
  // The answer to every later reverse geocoding.
  void answerPlacemarks(std::vector<svc::Placemark> placemarks);
  void failGeocoding(std::string error);

  int permissionRequests() const { return permissionRequests_; }
  int updatingManagers() const;
  std::vector<svc::Location> geocodeRequests() const { return geocoded_; }

  svc::LocationAuthorizationStatus authorizationStatus() const override { return status_; }
  void requestWhenInUseAuthorization() override;
  void startUpdating(const std::shared_ptr<svc::LocationManager>& manager) override;
  void stopUpdating(const svc::LocationManager& manager) override;
  void reverseGeocode(const svc::Location& location, svc::GeocodeCompletion completion) override;

 private:
  bool grants_ = true;
  svc::LocationAuthorizationStatus status_ = svc::LocationAuthorizationStatus::NotDetermined;
  int permissionRequests_ = 0;
  std::vector<std::weak_ptr<svc::LocationManager>> updating_;
  std::vector<svc::Placemark> placemarks_;
  std::optional<std::string> error_;
  std::vector<svc::Location> geocoded_;
};

}  // namespace testkit
