// The embedded home of `make run`: while the build's cloud server is this machine, the
// application starts the home-host simulator on the cloud port itself and, until the sign-in
// screen exists, signs in with the home's first account through the store and the envelope,
// remembers the account, runs the full sync and logs what it receives.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/cloud_link.h"
#include "platform/foundation/value.h"

namespace testkit {
class HostSimulator;
}

class EmbeddedHome final : public singelSocketDelegate,
                           public std::enable_shared_from_this<EmbeddedHome> {
 public:
  using Log = std::function<void(const std::string&)>;

  // Starts the simulator on the server's port when the server address is a 127.x.y.z address.
  // Nothing (null) when the server is elsewhere or the port is taken (logged).
  static std::shared_ptr<EmbeddedHome> start(const SingelSocket::Server& server, Log log);
  ~EmbeddedHome() override;

  // Takes the link and sends the sign-in of the home's first account.
  void signIn();
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

 private:
  EmbeddedHome(std::unique_ptr<testkit::HostSimulator> host, Log log);
  void signedIn(const fnd::Value& user);
  void logStore();

  std::unique_ptr<testkit::HostSimulator> host_;
  Log log_;
  std::string hostId_, userName_, password_;
  bool signedIn_ = false;
  int syncReplies_ = 0;
};
