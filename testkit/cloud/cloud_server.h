#pragma once
// A scriptable cloud server for tests: listens on 127.0.0.1 on an ephemeral port and runs on a
// thread of its own (its own io_context), so a test driving the main queue talks to it over real
// loopback TCP.
//
// It accepts connections, records every byte received and the frames in them, sends bytes exactly
// as the test hands them over (one call, one write: the test picks the chunking), drops the link,
// accepts and closes at once, or refuses connections. A frame handler, run on the server's thread
// for each whole frame received, lets a test (and later the home-host simulator) answer requests.
//
// It parses frames with its own small strict parser, independent of the application's, so a
// fault in the application's reassembly cannot hide in the peer.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

// "@QIN", the payload length as a 32-bit little-endian integer, the payload.
Bytes cloudFrame(std::span<const uint8_t> payload);
Bytes cloudFrame(std::string_view payload);
// A head announcing `length` with no payload behind it (for damaged streams).
Bytes cloudHead(int32_t length);
Bytes bytesOf(std::string_view text);

class CloudServer {
 public:
  enum class Mode {
    Accept,         // serve connections
    CloseOnAccept,  // accept, then close at once
    Refuse,         // nothing listens: connects are refused
  };
  using FrameHandler = std::function<void(CloudServer& server, const Bytes& payload)>;

  CloudServer();
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  uint16_t port() const;

  // Switching to Refuse closes the listener; leaving it listens again on the same port. Open
  // connections are left alone.
  void setMode(Mode mode);

  // Queues bytes for the newest open connection as one write; false when none is open. Writes go
  // out in the order queued. Safe from any thread, including the frame handler.
  bool send(std::span<const uint8_t> bytes);
  bool send(std::string_view text) { return send(bytesOf(text)); }
  // The same, then closes that connection once everything queued for it has been written.
  bool sendAndClose(std::span<const uint8_t> bytes);
  // Closes every open connection.
  void dropConnections();

  // Runs on the server's thread for each whole frame received.
  void setFrameHandler(FrameHandler handler);

  int acceptCount() const;      // connections accepted, including those closed at once
  int openConnections() const;  // connections now open
  Bytes received() const;       // every byte received, all connections in turn
  std::vector<Bytes> frames() const;  // payloads of the whole frames received, in order
  // True once a connection delivered bytes that do not form frames.
  bool streamDamaged() const;
  void clearReceived();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace testkit
