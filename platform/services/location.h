// Location and reverse geocoding: where the phone is, and the place a position lies in.
//
// This machine has no position source of its own. A LocationProvider stands for the phone's: the
// application uses the default one, which never grants permission (so no fix ever arrives and
// screens keep what they show); tests install a provider of their own (testkit/services) that
// grants or denies, delivers fixes and answers placemarks.
//
// LocationManager: desired accuracy, distance filter, the when-in-use permission request, and
// start/stop of updates; fixes reach its delegate on the main queue, only while it is updating
// and permission is granted. Geocoder: one reverse geocoding at a time; its completion runs once,
// on the main queue.
//
// Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svc {

struct Location {
  double latitude = 0;
  double longitude = 0;
};

struct Placemark {
  std::string locality;            // the city; may be empty
  std::string administrativeArea;  // the province or state; may be empty
};

// Whether the phone may tell the application where it is. A name of its own: the camera's
// permission (capture.h) has other states, and a screen may need both.
enum class LocationAuthorizationStatus { NotDetermined, Denied, AuthorizedWhenInUse };

inline constexpr double kLocationAccuracyBest = -1;

class LocationManager;

using GeocodeCompletion =
    std::function<void(const std::vector<Placemark>& placemarks, const std::optional<std::string>& error)>;

// The seam behind LocationManager and Geocoder.
class LocationProvider {
 public:
  virtual ~LocationProvider() = default;
  virtual LocationAuthorizationStatus authorizationStatus() const = 0;
  virtual void requestWhenInUseAuthorization() = 0;
  // The manager wants fixes until stopUpdating; the provider hands them to
  // LocationManager::deliverLocations.
  virtual void startUpdating(const std::shared_ptr<LocationManager>& manager) = 0;
  virtual void stopUpdating(const LocationManager& manager) = 0;
  // Answers once, on any thread; Geocoder moves the answer to the main queue.
  virtual void reverseGeocode(const Location& location, GeocodeCompletion completion) = 0;
};

// The provider in use; null restores the default (no permission, no fixes, no placemarks).
void setLocationProvider(std::shared_ptr<LocationProvider> provider);
std::shared_ptr<LocationProvider> locationProvider();

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void didUpdateLocations(LocationManager&, const std::vector<Location>&) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  LocationManager() = default;
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  void setDelegate(std::weak_ptr<LocationManagerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
  double desiredAccuracy() const { return accuracy_; }
  void setDesiredAccuracy(double metres) { accuracy_ = metres; }
  // Fixes closer than this to the last delivered one are not delivered (metres; 0: every fix).
  double distanceFilter() const { return distanceFilter_; }
  void setDistanceFilter(double metres) { distanceFilter_ = metres; }

  static LocationAuthorizationStatus authorizationStatus();
  void requestWhenInUseAuthorization();
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }

  // The provider's fixes (main queue). Ignored unless updating with permission; fixes within the
  // distance filter of the last delivered one are dropped.
  void deliverLocations(const std::vector<Location>& locations);

 private:
  std::weak_ptr<LocationManagerDelegate> delegate_;
  double accuracy_ = 100;
  double distanceFilter_ = 0;
  bool updating_ = false;
  std::optional<Location> last_;
};

// Metres between two positions on the earth's surface.
double distanceBetween(const Location& a, const Location& b);

class Geocoder {
 public:
  // The completion runs exactly once, on the main queue, with the placemarks (possibly none) or
  // an error.
  void reverseGeocodeLocation(const Location& location, GeocodeCompletion completion);
};

}  // namespace svc
