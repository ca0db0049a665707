/*
 * Tests the TCP client against a local server, and the loopback guard and system resolver
 * directly. A Recorder counts the client's callbacks while the main queue is run until a condition
 * holds; a further short run then shows that nothing more arrives. A TableResolver supplies chosen
 * address lists without any name lookup. Because the client holds its delegate weakly, each test
 * decides how long the Recorder lives, and two of them depend on that.
 */
#include "platform/net/tcp_client.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/net/loopback_guard.h"
#include "testkit/cloud/cloud_server.h"

using namespace std::chrono_literals;
using fnd::MainQueue;
using fnd::VirtualTime;
using net::TcpClient;
using testkit::Bytes;
using testkit::CloudServer;

namespace {

// Counts every callback, so a test can tell "exactly one" from "at least one".
struct Recorder : net::TcpClientDelegate {
  int connects = 0;
  int losses = 0;
  std::string connectedHost;
  net::Error lastError;
  Bytes data;
  // Kept apart from the joined data, so a test can tell one read of nine bytes from three reads of
  // three.
  std::vector<std::size_t> chunkSizes;
  std::vector<int64_t> readTags, writeTags;
  std::function<void(TcpClient&)> onConnect;

  void didConnectToHost(TcpClient& s, const std::string& host, uint16_t) override {
    ++connects;
    connectedHost = host;
    if (onConnect) onConnect(s);
  }
  void didReadData(TcpClient&, std::vector<uint8_t> d, int64_t tag) override {
    chunkSizes.push_back(d.size());
    data.insert(data.end(), d.begin(), d.end());
    readTags.push_back(tag);
  }
  void didWriteDataWithTag(TcpClient&, int64_t tag) override { writeTags.push_back(tag); }
  void socketDidDisconnect(TcpClient&, const net::Error& e) override {
    ++losses;
    lastError = e;
  }
};

// Answers its own names from a table; anything else is unknown.
struct TableResolver : net::Resolver {
  // Fill it before connecting: the client calls resolve() on a background queue, where the map is
  // read without a lock.
  std::map<std::string, std::vector<std::string>> table;
  std::vector<net::SocketAddress> resolve(const std::string& host, uint16_t port) override {
    std::vector<net::SocketAddress> out;
    auto it = table.find(host);
    if (it == table.end()) return out;
    // make_address throws on text that is not an address, so table entries must be literal
    // addresses.
    for (auto& t : it->second) out.push_back({asio::ip::make_address(t), port});
    return out;
  }
};

// Gives up after five seconds, so a missing callback fails the test instead of hanging it.
bool runUntil(const std::function<bool()>& done) { return MainQueue::main().runUntil(done, 5s); }

// Lets anything still in flight arrive; used to show that no further callback follows.
void settle() { MainQueue::main().runUntil([] { return false; }, 50ms); }

struct Client {
  // Must be declared before sock, whose initialiser uses it. It also owns the Recorder, which the
  // client itself does not keep alive.
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  std::shared_ptr<TcpClient> sock;
  explicit Client(std::shared_ptr<net::Resolver> r = nullptr) : sock(TcpClient::create(rec, r)) {}
};

TEST(TcpClientIntegration, WritesGoOutInOrderIncludingThoseIssuedWhileConnecting) {
  VirtualTime vt;
  CloudServer server;
  Client c;
  ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", server.port()));
  // Both writes are queued before the main queue has run at all, so the connection cannot be up
  // yet.
  c.sock->writeData(testkit::bytesOf("one,"), -1, 1);
  c.sock->writeData(testkit::bytesOf("two,"), -1, 2);
  EXPECT_FALSE(c.sock->isConnected());
  ASSERT_TRUE(runUntil([&] { return c.rec->connects == 1; }));
  c.sock->writeData(testkit::bytesOf("three"), -1, 3);
  // 4 + 4 + 5 bytes: "one,", "two," and "three".
  ASSERT_TRUE(runUntil([&] { return server.received().size() == 13; }));
  EXPECT_EQ(server.received(), testkit::bytesOf("one,two,three"));
  // Waited for separately, since the server can hold the bytes before the client's write handlers
  // have run.
  ASSERT_TRUE(runUntil([&] { return c.rec->writeTags.size() == 3; }));
  EXPECT_EQ(c.rec->writeTags, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(c.rec->connectedHost, "127.0.0.1");
  EXPECT_EQ(c.rec->losses, 0);
}

TEST(TcpClientIntegration, ReadCompletesWithAllBytesAvailableInOrder) {
  VirtualTime vt;
  CloudServer server;
  Client c;
  ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", server.port()));
  // The client can be connected before the server has accepted, and the server needs its side open
  // to send.
  ASSERT_TRUE(runUntil([&] { return c.rec->connects == 1 && server.openConnections() == 1; }));
  // Three separate writes, all in the socket before any read is issued: one read takes them all.
  ASSERT_TRUE(server.send("abc"));
  ASSERT_TRUE(server.send("def"));
  ASSERT_TRUE(server.send("ghi"));
  // Gives the three sends time to reach the client's socket while no read is waiting.
  settle();
  c.sock->readData(-1, 7);
  ASSERT_TRUE(runUntil([&] { return c.rec->data.size() == 9; }));
  EXPECT_EQ(c.rec->data, testkit::bytesOf("abcdefghi"));
  // A single chunk of 9 shows that the read did not stop at the boundaries between the sends.
  EXPECT_EQ(c.rec->chunkSizes, (std::vector<std::size_t>{9}));
  EXPECT_EQ(c.rec->readTags, (std::vector<int64_t>{7}));

  // Reads are served one per chunk, in the order issued, each with its own tag.
  c.sock->readData(-1, 8);
  c.sock->readData(-1, 9);
  ASSERT_TRUE(server.send("x"));
  // "y" is sent only after "x" has been read. Sent together, one read could take both and leave
  // tag 9 waiting.
  ASSERT_TRUE(runUntil([&] { return c.rec->readTags.size() == 2; }));
  ASSERT_TRUE(server.send("y"));
  ASSERT_TRUE(runUntil([&] { return c.rec->readTags.size() == 3; }));
  EXPECT_EQ(c.rec->readTags, (std::vector<int64_t>{7, 8, 9}));
  EXPECT_EQ(c.rec->data, testkit::bytesOf("abcdefghixy"));
}

TEST(TcpClientIntegration, OversizedBurstArrivesWholeInBoundedChunks) {
  VirtualTime vt;
  CloudServer server;
  Client c;
  // 3 * 1,048,576 + 123 = 3,145,851 bytes, so at least four reads are needed.
  Bytes big(3 * TcpClient::kMaxReadChunk + 123);
  // i * 7 alone would repeat every 256 bytes. Adding i / 251 breaks that, so lost or swapped
  // pieces show: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 after the cast.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 251);
  ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", server.port()));
  ASSERT_TRUE(runUntil([&] { return c.rec->connects == 1 && server.openConnections() == 1; }));
  ASSERT_TRUE(server.send(big));
  // Keep one read outstanding, as the cloud link does.
  std::size_t issued = 0;
  // The condition also issues the reads. With no chunks yet it issues tag 0 and stops at issued =
  // 1; after the first chunk it issues tag 1, so one read is waiting each time the check returns.
  ASSERT_TRUE(runUntil([&] {
    while (issued <= c.rec->chunkSizes.size()) c.sock->readData(-1, static_cast<int64_t>(issued++));
    return c.rec->data.size() >= big.size();
  })) << "read " << c.rec->data.size() << " of " << big.size() << " in " << c.rec->chunkSizes.size()
      << " chunks, " << issued << " reads issued, losses " << c.rec->losses << " "
      << c.rec->lastError.message << ", server open " << server.openConnections();
  EXPECT_EQ(c.rec->data, big);
  for (auto n : c.rec->chunkSizes) EXPECT_LE(n, TcpClient::kMaxReadChunk);
}

// Every way a connection or an attempt ends gives exactly one callback, with a telling error.
TEST(TcpClientIntegration, EveryEndGivesExactlyOneLostCallback) {
  auto resolver = std::make_shared<TableResolver>();
  // A known name with no addresses and an unknown name look the same to the client: an empty list.
  resolver->table["nowhere.test"] = {};
  // One address of each family, both outside loopback, so no candidate is left to try.
  resolver->table["far.test"] = {"192.0.2.10", "2001:db8::1"};
  struct Case {
    const char* name;
    std::function<void(CloudServer&, Client&)> act;
    std::error_code code;  // expected; empty for our own disconnect
    const char* messagePart;
  };
  auto connectAndWait = [](CloudServer& s, Client& c) {
    ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", s.port()));
    ASSERT_TRUE(runUntil([&] { return c.rec->connects == 1; }));
    // The client notices a peer's close through a read, so one has to be waiting.
    c.sock->readData(-1, 1);
  };
  std::vector<Case> cases = {
      {"peer closes",
       [&](CloudServer& s, Client& c) {
         connectAndWait(s, c);
         // Without this wait the server might drop its connections before it had accepted this
         // one.
         ASSERT_TRUE(runUntil([&] { return s.openConnections() == 1; }));
         s.dropConnections();
       },
       asio::error::eof, "closed by peer"},
      {"our disconnect",
       [&](CloudServer& s, Client& c) {
         connectAndWait(s, c);
         c.sock->disconnect();
         EXPECT_EQ(c.rec->losses, 0) << "the callback never comes from inside the call";
         EXPECT_TRUE(c.sock->isDisconnected());
       },
       {}, ""},
      {"disconnect while connecting",
       [&](CloudServer& s, Client& c) {
         ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", s.port()));
         // The connect is still under way. Its handler later finds that its Conn is no longer
         // current and stays silent, which leaves the deferred report as the only callback.
         c.sock->disconnect();
       },
       {}, ""},
      {"port refused",
       [&](CloudServer& s, Client& c) {
         s.setMode(CloudServer::Mode::Refuse);
         // The call itself succeeds, because the refusal is only known once the connect handler
         // runs.
         ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", s.port()));
       },
       asio::error::connection_refused, "failed"},
      {"destination outside loopback",
       [&](CloudServer&, Client& c) { ASSERT_TRUE(c.sock->connectToHost("10.1.2.3", 10005)); },
       std::make_error_code(std::errc::permission_denied), "127.0.0.0/8"},
      {"every resolved address outside loopback",
       [&](CloudServer&, Client& c) { ASSERT_TRUE(c.sock->connectToHost("far.test", 10005)); },
       std::make_error_code(std::errc::permission_denied), "SMARTHOME_LOOPBACK_ONLY"},
      {"name not found",
       [&](CloudServer&, Client& c) { ASSERT_TRUE(c.sock->connectToHost("nowhere.test", 1)); },
       asio::error::host_not_found, "nowhere.test"},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    VirtualTime vt;
    CloudServer server;
    // A new client and server for each case, so counts start at zero; only the resolver is shared.
    Client c(resolver);
    tc.act(server, c);
    ASSERT_TRUE(runUntil([&] { return c.rec->losses == 1; }));
    // The wait above stops at the first loss. This run gives a second one the chance to arrive and
    // fail the next check.
    settle();
    EXPECT_EQ(c.rec->losses, 1);
    EXPECT_EQ(c.rec->lastError.code, tc.code) << c.rec->lastError.message;
    EXPECT_NE(c.rec->lastError.message.find(tc.messagePart), std::string::npos)
        << c.rec->lastError.message;
    EXPECT_TRUE(c.sock->isDisconnected());
    // Reads and writes on an ended connection are ignored, and the client can connect again.
    c.sock->writeData(testkit::bytesOf("lost"), -1, 1);
    // The refused-port case left the server refusing, which would make the reconnect fail.
    server.setMode(CloudServer::Mode::Accept);
    // Some cases connected once already and others never did, so the reconnect is measured from
    // here.
    const int before = c.rec->connects;
    ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", server.port()));
    ASSERT_TRUE(runUntil([&] { return c.rec->connects == before + 1; }));
    // Still 1: reconnecting must not bring a late report of the earlier end.
    EXPECT_EQ(c.rec->losses, 1);
  }
}

TEST(TcpClientIntegration, CallsThatFailReturnAnErrorAndNeverCallBack) {
  VirtualTime vt;
  CloudServer server;
  Client c;
  net::Error err;
  EXPECT_FALSE(c.sock->connectToHost("", server.port(), &err));
  EXPECT_EQ(err.code, std::make_error_code(std::errc::invalid_argument));
  ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", server.port()));
  // Refused although the main queue has not run since the first call, because an attempt counts
  // from the moment it is accepted.
  EXPECT_FALSE(c.sock->connectToHost("127.0.0.1", server.port(), &err));
  EXPECT_EQ(err.code, std::make_error_code(std::errc::already_connected));
  ASSERT_TRUE(runUntil([&] { return c.rec->connects == 1; }));
  c.sock->disconnect();
  // The end is reported on a later turn; until then a new attempt is refused, so the report can
  // never be mistaken for the end of the next connection.
  EXPECT_FALSE(c.sock->connectToHost("127.0.0.1", server.port(), &err));
  settle();
  EXPECT_EQ(c.rec->connects, 1);
  EXPECT_EQ(c.rec->losses, 1);
}

TEST(TcpClientIntegration, DestroyingTheClientClosesWithoutCallback) {
  VirtualTime vt;
  CloudServer server;
  // Kept outside the block, so it is still there to record a callback made during or after the
  // client's destruction.
  auto rec = std::make_shared<Recorder>();
  {
    auto sock = TcpClient::create(rec);
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", server.port()));
    ASSERT_TRUE(runUntil([&] { return rec->connects == 1; }));
    sock->readData(-1, 1);
  }
  // The accept count tells a closed connection from one the server has not accepted yet, since
  // both show zero open.
  ASSERT_TRUE(runUntil([&] { return server.acceptCount() == 1 && server.openConnections() == 0; }));
  settle();
  EXPECT_EQ(rec->losses, 0);
}

TEST(TcpClientIntegration, ReleasedDelegateIsNeverCalled) {
  VirtualTime vt;
  CloudServer server;
  auto rec = std::make_shared<Recorder>();
  auto sock = TcpClient::create(rec);
  ASSERT_TRUE(sock->connectToHost("127.0.0.1", server.port()));
  std::weak_ptr<Recorder> weak = rec;
  // Released while the connect is under way, so the connect, read and end callbacks all find no
  // delegate.
  rec.reset();
  // With no Recorder left, progress can only be seen from the socket's own state and the server.
  ASSERT_TRUE(runUntil([&] { return sock->isConnected() && server.openConnections() == 1; }));
  sock->readData(-1, 1);
  sock->readData(-1, 2);  // the end is seen by the read after the data
  ASSERT_TRUE(server.send("data"));
  server.dropConnections();
  ASSERT_TRUE(runUntil([&] { return sock->isDisconnected(); }));
  // Shows that the client did not keep the delegate alive through a strong reference of its own.
  EXPECT_TRUE(weak.expired());
}

TEST(TcpClientIntegration, AddressChoiceHonoursIPv4PreferenceAndSkipsOutsideAddresses) {
  auto resolver = std::make_shared<TableResolver>();
  // Both texts reach the same local server, but the mapped one counts as IPv6. The reported host
  // therefore shows which was tried first.
  resolver->table["both.test"] = {"::ffff:127.0.0.1", "127.0.0.1"};
  resolver->table["mixed.test"] = {"192.0.2.1", "127.0.0.1"};
  struct Case {
    const char* host;
    bool preferIPv4;
    const char* expect;
  } cases[] = {
      {"both.test", false, "::ffff:127.0.0.1"},
      {"both.test", true, "127.0.0.1"},
      {"mixed.test", false, "127.0.0.1"},  // 192.0.2.1 is refused and never tried
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.host) + (tc.preferIPv4 ? " ipv4 first" : ""));
    VirtualTime vt;
    CloudServer server;
    Client c(resolver);
    c.sock->setIPv4PreferredOverIPv6(tc.preferIPv4);
    // lookupHost returns the resolver's list unfiltered, so the refused address is still counted.
    // The guard applies only when connecting.
    EXPECT_EQ(c.sock->lookupHost(tc.host, 5).size(), 2u);
    ASSERT_TRUE(c.sock->connectToHost(tc.host, server.port()));
    // Stops on a loss as well, so a failed attempt is reported with its message rather than as a
    // five-second wait.
    ASSERT_TRUE(runUntil([&] { return c.rec->connects + c.rec->losses > 0; }));
    EXPECT_EQ(c.rec->connects, 1) << c.rec->lastError.message;
    EXPECT_EQ(c.rec->connectedHost, tc.expect);
    EXPECT_EQ(c.sock->connectedPort(), server.port());
  }
}

TEST(TcpClientIntegration, ReadTimeOutEndsTheConnection) {
  VirtualTime vt;
  CloudServer server;
  Client c;
  ASSERT_TRUE(c.sock->connectToHost("127.0.0.1", server.port()));
  ASSERT_TRUE(runUntil([&] { return c.rec->connects == 1; }));
  // The connection is up and no other read is queued, so the two seconds start with this call.
  c.sock->readData(2.0, 5);
  vt.advance(1900ms);
  EXPECT_EQ(c.rec->losses, 0);
  // 1900 + 100 = 2000 ms, exactly the limit. The timer reports the end directly, so the loss is
  // visible without another turn of the queue.
  vt.advance(100ms);
  EXPECT_EQ(c.rec->losses, 1);
  EXPECT_EQ(c.rec->lastError.code, std::make_error_code(std::errc::timed_out));
  settle();
  EXPECT_EQ(c.rec->losses, 1);
}

TEST(LoopbackGuard, OnlyLoopbackV4IsAllowedWhileTestsRun) {
  // The table holds only under this setting, so the test stops here if it is off.
  ASSERT_TRUE(net::loopbackOnly());
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", true},        {"127.255.255.254", true}, {"::ffff:127.0.0.9", true},
      {"128.0.0.1", false},       {"126.255.255.255", false}, {"10.0.0.1", false},
      {"255.255.255.255", false}, {"0.0.0.0", false},         {"::1", false},
      {"::ffff:10.0.0.1", false}, {"64:ff9b::7f00:1", false},
  };
  for (auto& tc : cases) {
    EXPECT_EQ(!net::checkDestination(asio::ip::make_address(tc.address)).has_value(), tc.allowed)
        << tc.address;
  }
}

TEST(SystemResolver, AnswersAddressTextsAndLocalhostButSendsNoQueriesWhileTestsRun) {
  auto r = net::systemResolver();
  auto v4 = r->resolve("127.0.0.1", 10005);
  // Exactly one entry, which relies on the lookup asking for stream sockets only.
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].host(), "127.0.0.1");
  EXPECT_EQ(v4[0].port, 10005);
  EXPECT_FALSE(v4[0].isIPv6());
  auto v6 = r->resolve("64:ff9b::7f00:1", 1);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_TRUE(v6[0].isIPv6());
  EXPECT_EQ(v6[0].host(), "64:ff9b::7f00:1");
  // Only checked for being non-empty, since a system may map localhost to IPv4, IPv6 or both.
  EXPECT_FALSE(r->resolve("localhost", 1).empty());
  // Not an address text and not "localhost", so the lookup fails locally and gives an empty list.
  EXPECT_TRUE(r->resolve("cloud.example.invalid", 1).empty());
}

}  // namespace
