// The embedded home of `make run`: while the build's cloud server is this machine, the
// application starts the home-host simulator on the cloud port itself. Then it signs in as a
// person would: on the sign-in screen it types the home's first account into an empty form (the
// first run; later runs find the saved account filled in) and taps sign-in. It logs the saved
// account once the home screen shows, and the store's counts once the home screen's sync has
// brought the whole home.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/cloud_link.h"
#include "platform/foundation/main_queue.h"

namespace testkit {
class HostSimulator;
}

class EmbeddedHome final {
 public:
  using Log = std::function<void(const std::string&)>;

  // Starts the simulator on the server's port when the server address is a 127.x.y.z address.
  // Nothing (null) when the server is elsewhere or the port is taken (logged).
  static std::unique_ptr<EmbeddedHome> start(const SingelSocket::Server& server, Log log);
  ~EmbeddedHome();

  // Waits (on the main queue) for the sign-in screen on top of the navigation stack, fills an
  // empty form with the home's first account and taps sign-in; then waits for the home screen
  // and the sync.
  void signInThroughScreen();

 private:
  EmbeddedHome(std::unique_ptr<testkit::HostSimulator> host, Log log);
  enum class Step { WaitForForm, WaitForHome, WaitForSync, Done };
  void look();
  bool fillAndTap();
  bool homeSynced() const;
  void logSavedAccounts();
  void logStore();

  std::unique_ptr<testkit::HostSimulator> host_;
  Log log_;
  std::string hostId_, userName_, password_;
  std::size_t homeDevices_ = 0, homeRooms_ = 0;
  Step step_ = Step::WaitForForm;
  fnd::TimerHandle timer_;
};
