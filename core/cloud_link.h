#pragma once
// SingelSocket, the one cloud link of the process: one long-lived TCP connection to the cloud
// server (the build's CLOUD_SERVER_ADDRESS, port 10005). It writes each request as one CloudFrame,
// cuts the received stream back into frames and hands each payload to the one screen holding the
// link (its delegate). Everything runs on the main queue.
//
// Reception: every chunk read joins one reassembly buffer of the current connection
// (CloudFrameReassembler), whether or not a screen holds the link. Whole frames are handed out one
// per main-queue turn, in order, to the delegate read at the moment of delivery; a frame that is
// whole while no screen holds the link is dropped (and counted), and the stream stays aligned.
// The next read starts once the frames already whole have been handed out, so the buffer holds at
// most one read's bytes beside an unfinished frame, however fast the server sends.
//
// The end of a connection: the frames that are already whole are still handed out, in order,
// before anything of the next connection; the bytes of an unfinished frame are dropped (and
// counted) and never join the next connection's.
//
// Losses: every end of a connection and every failed attempt posts "TCP ConnectStatu" with
// {"isConnect": "NO"}, then connects again. The first attempt after a loss is immediate;
// further consecutive failures wait 0.5 s, 1 s, 2 s ... up to 8 s. A connection that lasted
// kSteadyConnection or received a whole frame ends the series, so a server that accepts and
// closes at once does not make the link spin.
//
// Writes: while connected they go straight to the socket. While a connect attempt is under way
// (the first one, or the immediate one after a loss) they are kept, in order, and go out once it
// succeeds; a write kept for kWriteHold (5 s), or one that would take the kept bytes past
// kMaxPendingBytes (1 MiB), is dropped. When an attempt fails and the link has to wait before the
// next one, every kept write is dropped, and so is a write made during that wait: a request made
// while the link is down is lost, so a door-open tapped during an outage never opens
// the door minutes later. Each drop logs one line and counts in writesDropped, and the writer
// learns of it: writeData returns false for a write dropped at once, and a kept write that is
// dropped later calls its onDropped.
//
// Connections: every connection the link makes gets the next ConnectionId (1, 2, ...; 0 is none).
// Which connection carried a write, which one a handed-out frame came on, and which one ended at a
// loss notice can all be asked, so that whoever waits for an answer can tell an answer that can
// still come from one that went with its connection. A write kept for a connect under way was
// carried by no connection yet: the failed first attempt and its immediate retry end none of it.
//
// Requests waiting for their answer (saves, sign-in attempts, sign-up and reset: WaitingSaves,
// core/waiting_saves.h) belong to the link: every frame it hands out passes them first, whichever
// screen holds the link and also when none does (the frame is then dropped as above); the answer is
// left in the place its screen gave, and the screen that gets the frame asks which request it
// answered (frameAnswers()). The requests a connection carried end at its loss notice, before
// observers run; destroySharedInstance ends them all, with no notice and no onDropped.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/cloud_frame.h"
#include "core/waiting_saves.h"
#include "platform/foundation/main_queue.h"
#include "platform/net/tcp_client.h"

// Name of the notification posted on every loss of the cloud connection.
inline constexpr const char* kTcpConnectStatusNotification = "TCP ConnectStatu";

// The receiver of payloads: the screen that holds the link.
class singelSocketDelegate {
 public:
  virtual ~singelSocketDelegate() = default;
  // One frame's payload (exactly its length field's bytes) and the tag of the read it came with.
  virtual void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) = 0;
};

// The number of one connection of the link; 0 is no connection.
using ConnectionId = uint64_t;

class SingelSocket final : public net::TcpClientDelegate,
                           public std::enable_shared_from_this<SingelSocket> {
 public:
  static constexpr uint16_t kCloudServerPort = 10005;
  static constexpr fnd::Duration kFirstRetryDelay = std::chrono::milliseconds(500);
  static constexpr fnd::Duration kMaxRetryDelay = std::chrono::seconds(8);
  static constexpr fnd::Duration kSteadyConnection = std::chrono::seconds(5);
  // The longest a write waits for a connection, and the most bytes of frames that wait.
  static constexpr fnd::Duration kWriteHold = std::chrono::seconds(5);
  static constexpr std::size_t kMaxPendingBytes = std::size_t(1) << 20;

  // Where the link connects.
  struct Server {
    std::string address;  // an address text (or a name the resolver knows)
    uint16_t port = kCloudServerPort;
    std::shared_ptr<net::Resolver> resolver;  // the system's when null
  };

  struct Statistics {
    uint64_t connectAttempts = 0;
    uint64_t connects = 0;
    uint64_t losses = 0;
    uint64_t chunksRead = 0;
    uint64_t bytesRead = 0;
    uint64_t framesDelivered = 0;
    uint64_t framesDropped = 0;  // whole while no screen held the link
    uint64_t unfinishedBytesDropped = 0;  // of a frame unfinished when its connection ended
    uint64_t writesDropped = 0;  // made while the link was down and not sent (see Writes)
    uint64_t bytesSkipped = 0;   // could not start a frame (damaged heads included)
    uint64_t damagedHeads = 0;
  };

  enum class State { Connecting, Connected, WaitingToReconnect };

  // The one link; the first call creates it and starts connecting. Main queue only.
  static std::shared_ptr<SingelSocket> sharedInstance();

  // The server of the build: CLOUD_SERVER_ADDRESS, port 10005, the system's resolver.
  static Server defaultServer();
  // Test seam: links created from now on connect to `server` (tests point it at their peer).
  static void useServer(Server server);
  // Stops the shared link for good (no callback, no reconnect) and lets it go; the next
  // sharedInstance() creates a new one. For tests and for the application's exit.
  static void destroySharedInstance();
  // Where the link reports what it does (connects, losses, damaged input); nothing by default.
  static void setLog(std::function<void(const std::string&)> log);

  // Wraps the payload in a CloudFrame and sends it; the tag becomes tag(). timeout is in seconds,
  // negative for none. A payload too long for the length field is refused (logged, not sent).
  // False when the write is dropped at once: too long, the link waiting to reconnect, too much
  // kept already, or the link stopped. True when it went to the connection or is kept for the
  // connect under way; a kept write dropped later (held past kWriteHold, or the attempt failed and
  // the link waits) calls onDropped once, on the main queue, after the link's own bookkeeping. A
  // link stopped by destroySharedInstance calls nothing.
  // onCarried is called once with the connection the write went to: within writeData while
  // connected, or when a kept write goes out once its connect succeeds. A write gets exactly one of
  // false, onDropped and onCarried (none when the link is stopped while it is kept).
  bool writeData(const std::vector<uint8_t>& data, double timeout, int64_t tag,
                 std::function<void()> onDropped = {},
                 std::function<void(ConnectionId)> onCarried = {});

  std::shared_ptr<singelSocketDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<singelSocketDelegate> delegate) { delegate_ = std::move(delegate); }

  // The current connection object (replaced on every attempt; null while waiting to reconnect).
  std::shared_ptr<net::TcpClient> socket() const { return socket_; }
  // Asks the connection to end; the link then reconnects as after any loss.
  void shutdown();

  int64_t tag() const { return tag_; }
  State state() const;
  // The connection writes go to now; 0 while none is connected.
  ConnectionId connection() const { return connected_ ? connection_ : 0; }
  // While a frame is handed out (to the delegate): the connection it came on; 0 otherwise. Frames of
  // an ended connection are handed out after its loss notice, with its number.
  ConnectionId frameConnection() const { return frameConnection_; }
  // While the loss notice is posted: the connection that ended, 0 when a connect attempt failed
  // (nothing was carried by it); 0 otherwise.
  ConnectionId endedConnection() const { return endedConnection_; }
  // The requests waiting for their answer on this link.
  WaitingSaves& waitingSaves() { return saves_; }
  // While a frame is handed out (to the delegate): the request it answered within that request's
  // age, 0 when none; 0 otherwise.
  WaitingSaves::Ticket frameAnswers() const { return frameAnswers_; }
  const Statistics& statistics() const;

  // The frame of a payload (combinationDataWith:).
  static std::vector<uint8_t> combinationDataWith(const std::vector<uint8_t>& data) {
    return CloudFrame::encode(data);
  }
  // Address choice (getProperIPWithAddress:port:): on networks that reach IPv4 servers only
  // through synthesised IPv6 addresses the resolver gives IPv6 addresses for the server's IPv4
  // text; the last of them is used. Otherwise (or when lookup fails) the text is used unchanged.
  static std::string getProperIPWithAddress(net::Resolver& resolver, const std::string& address,
                                            uint16_t port);

  // net::TcpClientDelegate
  void didConnectToHost(net::TcpClient& sock, const std::string& host, uint16_t port) override;
  void didReadData(net::TcpClient& sock, std::vector<uint8_t> data, int64_t tag) override;
  void socketDidDisconnect(net::TcpClient& sock, const net::Error& err) override;

  ~SingelSocket() override;

 private:
  struct PendingWrite {
    std::vector<uint8_t> frame;
    double timeout;
    int64_t tag;
    fnd::TimePoint issued;
    std::function<void()> onDropped;
    std::function<void(ConnectionId)> onCarried;
  };
  struct CarriedFrame {
    std::vector<uint8_t> payload;
    int64_t tag;
    ConnectionId connection;
  };

  explicit SingelSocket(Server server);
  void socketConnectHost();
  void lost(const net::Error& err);
  void queueStep();
  void step();
  // Starts the next read when connected, none is outstanding and no whole frame waits.
  void readOn();
  void dropPending(std::size_t count, std::size_t bytes, const char* why);
  // Tells the writers of dropped kept writes, in the order they wrote.
  static void tellDropped(std::vector<std::function<void()>> told);
  void dropAllPending(const char* why);
  // Drops the kept writes older than kWriteHold and sets the timer for the next one; gives the
  // dropped writes' onDropped, for the caller to tell once its own state is settled.
  std::vector<std::function<void()>> expirePending();
  void log(const std::string& line) const;

  Server server_;
  std::shared_ptr<net::TcpClient> socket_;
  int64_t tag_ = 1;
  std::weak_ptr<singelSocketDelegate> delegate_;

  bool connected_ = false;
  bool stopped_ = false;
  ConnectionId connection_ = 0;       // the last connection made (the current one while connected)
  ConnectionId frameConnection_ = 0;  // see frameConnection()
  ConnectionId endedConnection_ = 0;  // see endedConnection()
  WaitingSaves saves_;
  WaitingSaves::Ticket frameAnswers_ = 0;  // see frameAnswers()
  fnd::TimePoint connectedAt_{};
  bool frameOnConnection_ = false;
  int failures_ = 0;  // consecutive attempts or short-lived connections since the last steady one
  fnd::TimerHandle retryTimer_;
  std::deque<PendingWrite> pending_;
  std::size_t pendingBytes_ = 0;
  fnd::TimerHandle holdTimer_;

  CloudFrameReassembler frames_;               // the current connection's bytes
  std::deque<CarriedFrame> carried_;           // whole frames of ended connections, first out
  bool reading_ = false;                       // a read is outstanding on the current socket
  bool stepQueued_ = false;
  int64_t readTag_ = 1;
  mutable Statistics stats_;
};
