#pragma once
// A second phone: its own TCP link to the home-host simulator (or any cloud server on loopback),
// signed in to a host with an account of the home, on a thread of its own. Tests use it to act as
// another household member while the application under test (phone A) runs on the main queue:
// what B sends reaches A through the host, and what A causes reaches B.
//
// Every public call is safe from any thread. Waits are on real time (the peer's thread does the
// work), bounded by the given time-out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace testkit {

class PhoneClient {
 public:
  // Connects to 127.0.0.1:port. `macSuffix` stands for the phone's vendor identifier (the last
  // part of its "Mac"); it differs from phone A's so the two never share a "Mac".
  explicit PhoneClient(uint16_t port, std::string macSuffix = "PHONEB000002");
  ~PhoneClient();
  PhoneClient(const PhoneClient&) = delete;
  PhoneClient& operator=(const PhoneClient&) = delete;

  // Sends the sign-in (KeywordUser, Active 13) and waits for its reply; true on Result 1.
  bool signIn(const std::string& hostId, const std::string& userName, const std::string& password,
              std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // "user_id&user_name&suffix" once signed in (the sign-in's own "Mac" before).
  std::string mac() const;

  // A request with this phone's "Mac" (Direction 0). False when the link is closed.
  bool send(int64_t keyword, int64_t active, const fnd::Value& msgData);
  // Raw bytes as one write (damaged frames).
  bool sendRaw(const std::vector<uint8_t>& bytes);

  // Every message received, in order (frames that do not parse are skipped and counted).
  std::vector<fnd::Value> received() const;
  int damagedFrames() const;
  void clearReceived();
  // Waits until a received message satisfies pred (messages already received count too); the
  // first such message, or null on time-out.
  fnd::Value waitFor(const std::function<bool(const fnd::Value&)>& pred,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for the next reply to this phone's own request of Keyword/Active (its "Mac"): each call
  // looks only past the reply the previous call returned, so repeated requests get their own.
  fnd::Value waitForReply(int64_t keyword, int64_t active,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));

  bool connected() const;
  void close();

 private:
  fnd::Value waitFrom(std::size_t& from, const std::function<bool(const fnd::Value&)>& pred,
                      std::chrono::milliseconds timeout);
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::size_t replyCursor_ = 0;  // guarded by the Impl's mutex
};

}  // namespace testkit
