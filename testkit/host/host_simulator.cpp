/*
 * Plays the home host for tests over loopback TCP: one io thread accepts phones, cuts their bytes
 * into frames, runs each request against a JSON home and queues the answers. A request goes from
 * read() through frames() to handleFrame(), which picks a handler, and the handler answers through
 * replyTo() or pushLocked(). Both end in deliverLocked(), where answers can be held or delayed
 * before write() batches them per connection. The home and the test's settings are shared with the
 * test's threads under one mutex, while sockets and output queues belong to the io thread alone.
 */
#include "testkit/host/host_simulator.h"

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/cloud_protocol.h"
#include "core/device_type.h"
#include "testkit/cloud/cloud_server.h"

#ifndef TESTKIT_HOST_FIXTURE
// Applies when the build defines no path of its own. It is relative, so it resolves against the
// working directory of the test run.
#define TESTKIT_HOST_FIXTURE "testkit/host/home_fixture.json"
#endif

using asio::ip::tcp;
using fnd::Value;

namespace testkit {

// Escapes each byte that is not an ASCII letter or digit as % and two upper-case hex digits, so "A
// b" becomes "A%20b" (0x20 gives 2 and 0). It works on bytes, not characters: a two-byte UTF-8
// letter turns into two escapes.
std::string escapedWhole(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: with a signed char, a byte of 0x80 or more would be negative and c
  // >> 4 would index outside the hex table.
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

// Frames longer than this are treated as a damaged stream.
constexpr int32_t kMaxFrame = 16 << 20;

using Frame = std::shared_ptr<const std::vector<uint8_t>>;

}  // namespace

// Handlers refer to the Impl by plain pointer: it outlives its thread, and handlers that never ran
// go with its io_context.
struct HostSimulator::Impl {
  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    // Bytes received but not yet cut into frames; between reads it holds at most the start of one
    // unfinished frame.
    std::vector<uint8_t> in;
    uint8_t chunk[64 * 1024];
    // Frames waiting for the next write. This queue, writing and closed are touched on the io
    // thread only and need no lock.
    std::deque<Frame> out;
    bool writing = false;
    // Unlike its neighbours, this flag is read from test threads as well (through
    // signedInLocked()), so it is used with the mutex held.
    bool signedIn = false;
    bool closed = false;
  };
  using ConnPtr = std::shared_ptr<Connection>;

  // Declared before everything that uses it, so it is destroyed last: the acceptor and the sockets
  // kept alive by connections and held must not outlive their io_context.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  uint16_t port = 0;

  mutable std::mutex mutex;  // guards everything below
  Value home;
  bool online = true;
  StateReport report = StateReport::StatePush;
  std::chrono::milliseconds delay{0};
  bool holding = false;
  bool echo = false;
  // Answers kept back while holding is set, oldest first, each with the phones chosen when it was
  // produced.
  std::vector<std::pair<std::vector<ConnPtr>, Frame>> held;
  // Every parsed request in order of arrival, including those later refused or left unanswered.
  // Nothing clears it during the simulator's life.
  std::vector<Value> requests;
  struct Refusal {
    int64_t keyword, active, result;
  };
  // One-shot entries: each is used up by the first request with its Keyword and Active, so
  // refusing two requests takes two entries.
  std::deque<Refusal> refusals;
  struct Loss {
    int64_t keyword, active;
  };
  std::deque<Loss> losses;
  bool escapedAddNames = false;
  // Songs per reply in the song list; music() raises 0 to 1.
  std::size_t songBatch = 2;
  std::set<ConnPtr> connections;
  // Counts both broken framing, which also closes the link, and whole frames that hold no request,
  // which leave the link open.
  int damaged = 0;
  std::optional<std::string> pairingCode = std::string("A1C9");
  std::function<void(const std::string&)> log;

  // --- Network (io thread)

  void accept() {
    // The connection is made before there is a peer because async_accept needs a socket to fill.
    // The handler's copy of the pointer keeps it alive until then.
    auto conn = std::make_shared<Connection>(io);
    acceptor.async_accept(conn->socket, [self = this, conn](std::error_code ec) {
      if (ec) return;  // closed
      conn->socket.set_option(tcp::no_delay(true));
      {
        std::lock_guard lock(self->mutex);
        // Registered before the first read, so a connection is already in the set when its first
        // frame is handled and replies can find it.
        self->connections.insert(conn);
      }
      self->read(conn);
      self->accept();
    });
  }

  void read(const ConnPtr& conn) {
    // One read is outstanding per connection, since the next starts only after this handler has
    // copied chunk into in. That is what allows chunk to be reused. The captured conn keeps the
    // buffer alive while the read is pending.
    conn->socket.async_read_some(
        asio::buffer(conn->chunk), [self = this, conn](std::error_code ec, size_t n) {
          if (ec) {
            self->close(conn);
            return;
          }
          conn->in.insert(conn->in.end(), conn->chunk, conn->chunk + n);
          // Whole frames ahead of the damaged spot have been handled by now, but the close that
          // follows may come before their replies are written.
          if (!self->frames(conn)) {
            {
              std::lock_guard lock(self->mutex);
              ++self->damaged;
            }
            self->close(conn);
            return;
          }
          self->read(conn);
        });
  }

  // Cuts whole frames off the connection's input; false when the stream is damaged.
  bool frames(const ConnPtr& conn) {
    auto& in = conn->in;
    size_t at = 0;
    // Nothing is judged before a full 8-byte head is there, so a wrong first byte is noticed only
    // once eight bytes have arrived. The subtraction cannot wrap, as at moves past whole frames
    // only.
    while (in.size() - at >= 8) {
      if (in[at] != '@' || in[at + 1] != 'Q' || in[at + 2] != 'I' || in[at + 3] != 'N') return false;
      // The length is little-endian: the bytes 10 01 00 00 (hex) give 0x10 + (0x01 << 8) = 272.
      // The shifts are done unsigned, so a high top byte yields a negative length, which the next
      // check turns away.
      int32_t len = static_cast<int32_t>(uint32_t(in[at + 4]) | uint32_t(in[at + 5]) << 8 |
                                         uint32_t(in[at + 6]) << 16 | uint32_t(in[at + 7]) << 24);
      // The sign has to be checked before the cast to size_t below, where a negative length would
      // become huge. The limit itself, 16777216 bytes, still passes.
      if (len < 0 || len > kMaxFrame) return false;
      // The payload is incomplete, so head and bytes stay in the buffer until a later read. With
      // 20 bytes buffered and a first length of 5, 13 are used and the other 7 wait for the rest
      // of their head.
      if (in.size() - at < 8 + size_t(len)) break;
      std::vector<uint8_t> payload(in.begin() + at + 8, in.begin() + at + 8 + len);
      at += 8 + len;
      handleFrame(conn, payload);
    }
    // Erased once after the loop rather than per frame, so at stays a valid offset while several
    // frames are cut from one read.
    in.erase(in.begin(), in.begin() + at);
    return true;
  }

  void close(const ConnPtr& conn) {
    // Reached from a failed read, a failed write, damaged input and the drop and shutdown paths,
    // so a second call has to do nothing.
    if (conn->closed) return;
    conn->closed = true;
    std::error_code ignored;
    conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
    conn->socket.close(ignored);
    // The mutex is taken here, so callers must not hold it: it is not recursive. Code that closes
    // several connections therefore walks a copy of the set.
    std::lock_guard lock(mutex);
    connections.erase(conn);
  }

  void write(const ConnPtr& conn, const Frame& frame) {
    // Frames for a phone that has gone are dropped silently. Held and delayed frames count on
    // this, since their recipients may have left in the meantime.
    if (conn->closed) return;
    conn->out.push_back(frame);
    // A write is scheduled or under way, and writeNext() takes the queue along when its turn
    // comes. Two overlapping async_write calls on one socket could mix their bytes.
    if (conn->writing) return;
    // The write starts once the current handler is done, so a reply and the pushes that handling
    // one request produces leave together, in one send.
    conn->writing = true;
    asio::post(io, [self = this, conn] { self->writeNext(conn); });
  }

  void writeNext(const ConnPtr& conn) {
    // The flag is cleared only when the queue is empty or the link is closed. After that the next
    // write() has to schedule a new round.
    if (conn->out.empty() || conn->closed) {
      conn->writing = false;
      return;
    }
    conn->writing = true;
    // Everything queued goes out in one write: replies and the pushes behind them leave together.
    auto batch = std::make_shared<std::vector<Frame>>(conn->out.begin(), conn->out.end());
    conn->out.clear();
    std::vector<asio::const_buffer> buffers;
    // The buffers only point into the frames. The handler's hold on batch keeps those bytes in
    // place until the write has finished.
    for (const Frame& f : *batch) buffers.push_back(asio::buffer(*f));
    asio::async_write(conn->socket, buffers,
                      [self = this, conn, batch](std::error_code ec, size_t) {
                        if (ec) {
                          self->close(conn);
                          return;
                        }
                        self->writeNext(conn);
                      });
  }

  // Sends a frame to the given phones, now, later or when released (mutex held by the caller).
  void deliverLocked(std::vector<ConnPtr> to, Frame frame) {
    // The recipients were fixed by the caller, so a phone that signs in while replies are held
    // does not get the earlier ones on release.
    if (holding) {
      held.emplace_back(std::move(to), std::move(frame));
      return;
    }
    sendLocked(std::move(to), std::move(frame));
  }

  // Sends a frame to the given phones, now or after the delay, whether or not replies are held.
  void sendLocked(std::vector<ConnPtr> to, Frame frame) {
    // The delay is read when the frame is sent, and each frame has its own timer. A frame sent
    // under a 100 ms delay can thus be overtaken by one sent just after the delay was cut to 10
    // ms.
    if (delay.count() > 0) {
      auto timer = std::make_shared<asio::steady_timer>(io, delay);
      // The handler holds the timer itself; without that the timer would be destroyed at the end
      // of this block and its wait cancelled.
      timer->async_wait([self = this, timer, to, frame](std::error_code) {
        for (auto& c : to) self->write(c, frame);
      });
      return;
    }
    // On the io thread the frame is queued at once, which keeps replies in the order their handler
    // produced them and lets them share a write. Other threads must post, because write() touches
    // state that the mutex does not guard.
    if (io.get_executor().running_in_this_thread()) {
      for (auto& c : to) write(c, frame);
      return;
    }
    asio::post(io, [self = this, to = std::move(to), frame = std::move(frame)] {
      for (auto& c : to) self->write(c, frame);
    });
  }

  // The frame is immutable and shared, so one reply to several phones is serialized once and all
  // their queues point to the same bytes.
  static Frame frameOf(const Value& message) {
    std::string text = message.dump();
    return std::make_shared<const std::vector<uint8_t>>(cloudFrame(std::string_view(text)));
  }

  // Walks a set ordered by pointer, so the order in which phones are served means nothing.
  std::vector<ConnPtr> signedInLocked() const {
    std::vector<ConnPtr> out;
    for (auto& c : connections) {
      if (c->signedIn) out.push_back(c);
    }
    return out;
  }

  void logLine(const std::string& line) {
    // The callback runs with the mutex held, so it must not call back into the simulator: that
    // would wait for a lock its own thread holds.
    if (log) log(line);
  }

  // --- The host (io thread, mutex held)

  struct Request {
    // The phone that asked. A reply goes to it alone while it is not signed in, whatever the
    // handler wanted.
    ConnPtr from;
    Value message;
    int64_t keyword;
    int64_t active;
    // A copy of the request's data, so a handler can change or erase records of the home and still
    // reply with what was sent.
    Value data;
    Value mac;
  };

  void handleFrame(const ConnPtr& conn, const std::vector<uint8_t>& payload) {
    // Held for the whole request, so a test reading home() sees the state before or after a
    // request, not halfway through it.
    std::lock_guard lock(mutex);
    // Echo comes ahead of parsing: any payload is sent back framed anew, without a sign-in and
    // without being recorded in requests.
    if (echo) {
      deliverLocked({conn}, std::make_shared<const std::vector<uint8_t>>(
                                cloudFrame(std::span<const uint8_t>(payload))));
      return;
    }
    auto message = fnd::parse(std::span<const uint8_t>(payload));
    // The framing was intact, so the stream can still be followed: the frame is counted as damaged
    // but the connection stays open.
    if (!message || !message->is_object() || !message->contains("Keyword") ||
        !(*message)["Keyword"].is_number()) {
      ++damaged;
      logLine("host: a frame that is no request was ignored");
      return;
    }
    // Recorded ahead of every way to refuse or ignore it, so a test can check that a request
    // arrived even when it got no answer.
    requests.push_back(*message);
    Request r{conn, *message, fnd::asInt64((*message)["Keyword"]),
              fnd::asInt64(fnd::lookup(*message, "Active")), fnd::lookup(*message, "MsgData"),
              fnd::lookup(*message, "Mac")};
    // Losses come first and win over the offline reply and over refusals. A request that matches a
    // loss leaves a matching refusal in place for the next one.
    for (auto it = losses.begin(); it != losses.end(); ++it) {
      if (it->keyword == r.keyword && it->active == r.active) {
        losses.erase(it);
        logLine("host: a request is left unanswered");
        return;
      }
    }
    // Tested before the refusals, so requests made while the host is offline do not use any up.
    if (!online) {
      replyTo(r, ResultHostOffline, r.data, /*everyone=*/false);
      return;
    }
    for (auto it = refusals.begin(); it != refusals.end(); ++it) {
      if (it->keyword == r.keyword && it->active == r.active) {
        // Copied out first, because erase destroys the entry that it points to.
        const int64_t result = it->result;
        refusals.erase(it);
        replyTo(r, result, r.data);
        return;
      }
    }
    // Accounts: sign-in, sign-up and password reset need no sign-in; listing, adding, modifying
    // and deleting the home's users by a signed-in phone are answered there too.
    if (r.keyword == KeywordUser) {
      users(r);
      return;
    }
    // Accounts were dealt with above, so everything from here on needs a signed-in phone. The
    // refusal goes to the requester only.
    if (!conn->signedIn) {
      replyTo(r, ResultFailed, r.data, false);
      return;
    }
    answer(r);
  }

  // A reply to the request: to every signed-in phone, or to the requester only.
  void replyTo(const Request& r, int64_t result, const Value& data, bool everyone = true,
               std::optional<int64_t> active = {}, const Value* extra = nullptr) {
    Value reply = Value::object();
    reply["Keyword"] = r.keyword;
    // An explicit active replaces the request's own. State reports pass 0 here, to send a second
    // reply in the form of a state rather than of the command.
    reply["Active"] = active ? *active : r.active;
    reply["Result"] = result;
    reply["MsgData"] = data;
    // Only a successful add that keeps its own Active is touched; its two name fields go out
    // escaped.
    if (escapedAddNames && r.active == ActiveAdd && !active && result == ResultOk && data.is_object()) {
      for (const char* k : {"name", "room_name"}) {
        const Value& text = fnd::lookup(data, k);
        // reply holds its own copy of the data, so the stored record keeps the plain name and only
        // the phones see the escaped one.
        if (text.is_string()) reply["MsgData"][k] = escapedWhole(text.get_ref<const std::string&>());
      }
    }
    reply["Mac"] = r.mac;
    if (extra) reply["MsgData1"] = *extra;
    // A request from a phone not signed in, such as a sign-up, is answered to that phone alone
    // even when everyone is true.
    deliverLocked(everyone && r.from->signedIn ? signedInLocked() : std::vector<ConnPtr>{r.from},
                  frameOf(reply));
  }

  void pushLocked(const Value& data, int64_t active, const Value& mac) {
    Value push = Value::object();
    push["Keyword"] = KeywordStatePush;
    push["Active"] = active;
    push["Result"] = ResultOk;
    push["MsgData"] = data;
    push["Mac"] = mac;
    // The phone whose request caused the change is among the recipients and gets the push as well
    // as its reply.
    deliverLocked(signedInLocked(), frameOf(push));
  }

  // Returns the first record whose key equals id in kind and value, or null. The pointer leads
  // into the home's array, so it must not be used after a record is added to or erased from that
  // list.
  Value* find(const char* list, const char* key, const Value& id) {
    Value& l = home[list];
    if (!l.is_array()) return nullptr;
    for (Value& r : l) {
      if (fnd::isEqual(fnd::lookup(r, key), id)) return &r;
    }
    return nullptr;
  }

  // One more than the largest id in use: 1, 2 and 7 give 8, and empty lists give 1. Gaps are not
  // filled, but deleting the record with the largest id frees that id for the next add.
  int64_t nextId(std::initializer_list<const char*> lists, const char* key) {
    int64_t top = 0;
    for (const char* list : lists) {
      for (const Value& r : home[list]) top = std::max(top, fnd::asInt64(fnd::lookup(r, key)));
    }
    return top + 1;
  }

  // Sets the keys of `from` that `record` holds (the host keeps the kinds of its fixture).
  static void update(Value& record, const Value& from, std::initializer_list<const char*> keys) {
    // A listed key that the request lacks keeps its stored value, which is what makes a partial
    // modify possible. Keys outside the list are ignored, so a request cannot change a record's id
    // this way.
    for (const char* k : keys) {
      if (from.contains(k)) record[k] = from[k];
    }
  }

  void users(const Request& r) {
    const Value& d = r.data;
    if (!d.is_object()) {
      replyTo(r, ResultFailed, d, false);
      return;
    }
    // Despite its name, user_id in an account request identifies the host; a wrong one fails
    // sign-in, add and modify alike.
    bool hostMatches = fnd::isEqual(fnd::lookup(d, "user_id"), home["host_id"]);
    Value* user = nullptr;
    for (Value& u : home["users"]) {
      if (fnd::isEqual(fnd::lookup(u, "user_name"), fnd::lookup(d, "user_name"))) user = &u;
    }
    switch (r.active) {
      case ActiveLogin: {
        if (!hostMatches || !user || !fnd::isEqual((*user)["user_pwd"], fnd::lookup(d, "user_pwd"))) {
          replyTo(r, ResultWrongPassword, d, false);
          return;
        }
        // A phone signing in again on the same connection is not counted against the limit. With
        // max_phones at 4 and four phones signed in, a fifth connection is refused while those
        // four may repeat their sign-in.
        if (!r.from->signedIn &&
            static_cast<int64_t>(signedInLocked().size()) >= fnd::asInt64(home["max_phones"])) {
          replyTo(r, ResultTooManyUsers, d, false);
          return;
        }
        r.from->signedIn = true;
        // Sent to the requester only, as it carries the stored user record with its password.
        replyTo(r, ResultOk, *user, false);
        return;
      }
      case ActiveAdd:  // sign-up, or a super user adding a user
        if (!hostMatches || user) {
          replyTo(r, ResultFailed, d);
          return;
        }
        home["users"].push_back(Value{{"user_id", home["host_id"]},
                                      {"user_name", fnd::lookup(d, "user_name")},
                                      {"user_pwd", fnd::lookup(d, "user_pwd")},
                                      {"user_sec_pwd", fnd::lookup(d, "user_sec_pwd")},
                                      {"user_type", fnd::lookup(d, "user_type")}});
        replyTo(r, ResultOk, d);
        return;
      case ActiveModify: {  // password reset, or a user modified (old_user_name names it)
        // Without old_user_name the user is found by user_name, as in a password reset. With it,
        // user_name is the new name and the old one picks the record.
        Value* target = user;
        if (d.contains("old_user_name")) {
          // Cleared so that an unknown old name is refused instead of falling back to the user who
          // already has the new name.
          target = nullptr;
          for (Value& u : home["users"]) {
            if (fnd::isEqual(u["user_name"], d["old_user_name"])) target = &u;
          }
        }
        if (!hostMatches || !target) {
          replyTo(r, ResultFailed, d);
          return;
        }
        update(*target, d, {"user_name", "user_pwd", "user_sec_pwd", "user_type"});
        replyTo(r, ResultOk, d);
        return;
      }
      case ActiveList:
        if (!r.from->signedIn) break;
        replyTo(r, ResultOk, home["users"]);
        return;
      case ActiveDelete:
        if (!r.from->signedIn || !user) break;
        // user points into the array, so its distance from the first element is its index: the
        // third user gives 2. The pointer is stale after the erase, and the reply uses the
        // request's data instead.
        home["users"].erase(static_cast<size_t>(user - &home["users"][0]));
        replyTo(r, ResultOk, d);
        return;
      default: break;
    }
    // Reached by unknown actions and by a list or delete that failed its checks.
    replyTo(r, ResultFailed, d, r.from->signedIn);
  }

  void answer(const Request& r) {
    const Value& d = r.data;
    switch (r.keyword) {
      case KeywordSync: return sync(r);
      case KeywordLight:
      case KeywordCurtain:
      case KeywordAppliance:
      case KeywordDoorAccess: return deviceCommand(r);
      case KeywordAllSwitch: return allSwitch(r);
      case KeywordTimer:
        // For timers Active selects between switching, listing and saving; what is left over goes
        // to family(), which handles a delete and refuses unknown codes.
        if (r.active == 0 || r.active == 1) return timerSwitch(r);
        if (r.active == ActiveList) return listOnePerReply(r, "timers");
        if (r.active == ActiveAdd || r.active == ActiveModify) {
          return itemByItemSave(r, "timers", "timer_id", {"timers"}, "devices", {"name", "time", "state", "weeks", "music"});
        }
        return family(r, "timers", "timer_id", {"timers"},
                      {"name", "time", "state", "weeks", "devices", "music"});
      case KeywordAlarmSwitch: return alarmSwitch(r);
      case KeywordScene:
        if (r.active == 1) {
          // Only the scene's existence is checked: no device state changes and no push follows.
          replyTo(r, find("scenes", "scene_id", fnd::lookup(d, "scene_id")) ? ResultOk : ResultFailed, d);
          return;
        }
        if (r.active == ActiveList) return listOnePerReply(r, "scenes");
        if (r.active == ActiveAdd || r.active == ActiveModify) {
          return itemByItemSave(r, "scenes", "scene_id", {"scenes"}, "sceneDevice", {"name", "sceneMusic"});
        }
        return family(r, "scenes", "scene_id", {"scenes"}, {"name", "sceneDevice", "sceneMusic"});
      case KeywordRoom:
        // A room links to no camera (0) or to a camera entry of the home.
        if ((r.active == ActiveAdd || r.active == ActiveModify) && d.is_object()) {
          // The number is checked against the "id" of a camera entry, not its "did". A camer_id of
          // 3 passes only if some entry has id 3.
          const Value& camera = fnd::lookup(d, "camer_id");
          if (!fnd::isEqual(camera, Value(0)) && !find("ipcamers", "id", camera)) {
            replyTo(r, ResultFailed, d);
            return;
          }
        }
        return family(r, "rooms", "room_id", {"rooms"}, {"room_name", "camer_id"});
      case KeywordCamera: return camera(r);
      case KeywordSecurity:
        if (r.active == 34) {  // pairing: the host learns the sensor's code, if it answers
          // With no code set the request gets no reply at all, so the phone is left waiting.
          if (pairingCode) replyTo(r, ResultOk, Value{{"alarm_code", *pairingCode}});
          return;
        }
        if (r.active == ActiveAdd && !isSensorRecord(d)) {
          replyTo(r, ResultFailed, d);
          return;
        }
        if (r.active == ActiveList) return listOnePerReply(r, "security_modes");
        // The alarm_id decides which list a change goes to: security modes are tried first, and an
        // id not found there is looked up among the alarms further down. This works because both
        // lists draw new ids from one range.
        if (r.active == ActiveModify && find("security_modes", "alarm_id", fnd::lookup(d, "alarm_id"))) {
          return itemByItemSave(r, "security_modes", "alarm_id", {"alarms", "security_modes"}, "devices",
                                {"name", "type", "message", "siren", "state", "time_start", "time_end", "weeks", "music"});
        }
        if ((r.active == ActiveModify || r.active == ActiveDelete) &&
            find("security_modes", "alarm_id", fnd::lookup(d, "alarm_id"))) {
          return family(r, "security_modes", "alarm_id", {"alarms", "security_modes"},
                        {"name", "type", "message", "siren", "state", "time_start", "time_end",
                         "weeks", "devices", "music"});
        }
        return family(r, "alarms", "alarm_id", {"alarms", "security_modes"},
                      {"name", "type", "state", "alarm_code", "siren", "message", "relayed_id"});
      case KeywordDevice:
        // Any action other than add and delete is only checked against the known devices; the home
        // stays as it was.
        if (r.active != ActiveAdd && r.active != ActiveDelete) {  // learning an appliance key
          replyTo(r, find("devices", "device_id", fnd::lookup(d, "device_id")) ? ResultOk : ResultFailed, d);
          return;
        }
        // Sensors are alarm entries (KeywordSecurity), never devices.
        if (r.active == ActiveAdd &&
            isSecuritySensorType(fnd::asInt64(fnd::lookup(d, "device_type")))) {
          replyTo(r, ResultFailed, d);
          return;
        }
        if (r.active == ActiveAdd) return addDevice(r);
        return family(r, "devices", "device_id", {"devices"},
                      {"device_type", "device_state", "device_name", "room_id", "room_name", "jack",
                       "relayed", "relayed_id"});
      case KeywordPanel:
        // A panel is a scene panel, a remote or a linked switch, with a key array and a name.
        if ((r.active == ActiveAdd || r.active == ActiveModify) &&
            (!d.is_object() || !fnd::lookup(d, "fun").is_array() || !fnd::lookup(d, "name").is_string() ||
             !(fnd::isEqual(fnd::lookup(d, "type"), Value("scene")) || fnd::isEqual(fnd::lookup(d, "type"), Value("device")) ||
               fnd::isEqual(fnd::lookup(d, "type"), Value("105"))))) {
          replyTo(r, ResultFailed, d);
          return;
        }
        return family(r, "panels", "remoteId", {"panels"}, {"name", "type", "fun"});
      // The empty idLists means that no number is made up for a contact: an add without one is
      // refused.
      case KeywordContact: return family(r, "contacts", "number", {}, {"ph_msg", "ph_mms", "data", "data1"});
      case KeywordOperationLog: replyTo(r, ResultOk, home["operation_log"]); return;
      case KeywordAlarmLog: replyTo(r, ResultOk, home["alarm_log"]); return;
      case KeywordMusic: return music(r);
      case KeywordFeedback: replyTo(r, ResultOk, d); return;
      default: replyTo(r, ResultFailed, d); return;
    }
  }

  // A new device, kept as the host keeps its devices: room_id as a text, the room's name, not a
  // relay itself, the next free id. The room must exist; a relay must be 0 or a relay device.
  void addDevice(const Request& r) {
    const Value& d = r.data;
    // Rooms are named by their number, or by a text holding it as the host sends device rooms.
    const Value* room = nullptr;
    if (d.is_object()) {
      const Value& wanted = fnd::lookup(d, "room_id");
      for (Value& candidate : home["rooms"]) {
        const Value& id = fnd::lookup(candidate, "room_id");
        // Room 3 is found by the number 3 or by the text "3", but not by "03", since the text is
        // compared with the number's decimal form.
        if (fnd::isEqual(id, wanted) ||
            (wanted.is_string() && id.is_number_integer() && wanted.get<std::string>() == std::to_string(id.get<int64_t>()))) {
          room = &candidate;
        }
      }
    }
    // A missing relayed_id counts as 0, which means no relay and passes the check below without a
    // lookup.
    const Value relay = fnd::lookup(d, "relayed_id").is_null() ? Value(0) : fnd::lookup(d, "relayed_id");
    const Value* relayDevice = find("devices", "device_id", relay);
    const bool relayOk = fnd::isEqual(relay, Value(0)) ||
                         (relayDevice && fnd::isEqual(fnd::lookup(*relayDevice, "relayed"), Value("yes")));
    if (!room || !relayOk) {
      replyTo(r, ResultFailed, d);
      return;
    }
    Value record = Value::object();
    // The id comes from the host; one sent in the request is ignored.
    record["device_id"] = nextId({"devices"}, "device_id");
    record["device_type"] = fnd::lookup(d, "device_type");
    record["device_state"] = 0;
    record["device_name"] = fnd::lookup(d, "device_name");
    // The room's number is turned into text here, 3 into "3", while the room itself keeps the
    // number. allSwitch() therefore compares both forms.
    record["room_id"] = std::to_string(fnd::asInt64(fnd::lookup(*room, "room_id")));
    record["room_name"] = fnd::lookup(*room, "room_name");
    record["jack"] = "0";
    record["relayed"] = "no";
    record["relayed_id"] = relay;
    home["devices"].push_back(record);
    // The stored record is sent rather than the request, since that is how the phones learn the
    // new id.
    replyTo(r, ResultOk, record);
  }

  // Camera entries by "did": an add gets the next free "id" (rooms link to cameras by it); a modify
  // keeps the stored one; a "did" already held is refused.
  void camera(const Request& r) {
    const Value& d = r.data;
    if (r.active == ActiveAdd && d.is_object()) {
      // The "did" is the key of this list and must be a text not yet in use. Without the check,
      // find() would reach only the first of two equal entries.
      if (!fnd::lookup(d, "did").is_string() || find("ipcamers", "did", fnd::lookup(d, "did"))) {
        replyTo(r, ResultFailed, d);
        return;
      }
      Value record = Value::object();
      record["did"] = d["did"];
      for (const char* f : {"user", "password", "alias"}) record[f] = fnd::lookup(d, f);
      record["id"] = nextId({"ipcamers"}, "id");
      home["ipcamers"].push_back(record);
      replyTo(r, ResultOk, record);
      return;
    }
    // List, modify and delete use the general code. "id" is not among the fields, so a modify
    // cannot break the links rooms hold. An add whose data is no object also ends up here and is
    // refused.
    family(r, "ipcamers", "did", {}, {"user", "password", "alias"});
  }

  void sync(const Request& r) {
    // Each category is a reply of its own, named in MsgData1, so one sync request yields six
    // frames. They go to every signed-in phone, not just the one that asked.
    auto send = [&](const char* category, Value records) {
      Value c = category;
      replyTo(r, ResultOk, records, true, {}, &c);
    };
    Value devices = Value::array(), alarms = Value::array(), scenes = Value::array(),
          timers = Value::array();
    for (const Value& x : home["devices"]) devices.push_back(x);
    // Alarms, scenes and timers go out as short summaries, while devices, rooms and cameras are
    // sent whole. The actions of a scene, timer or security mode come with its own list request.
    for (const Value& x : home["alarms"]) {
      alarms.push_back(Value{{"alarm_id", x["alarm_id"]}, {"type", x["type"]}, {"state", x["state"]}, {"name", x["name"]}});
    }
    // Security modes are appended to the same "alarm" category, so phones see one list. Ids handed
    // out over both lists together keep its entries apart.
    for (const Value& x : home["security_modes"]) {
      alarms.push_back(Value{{"alarm_id", x["alarm_id"]}, {"type", x["type"]}, {"state", x["state"]}, {"name", x["name"]}});
    }
    for (const Value& x : home["scenes"]) scenes.push_back(Value{{"scene_id", x["scene_id"]}, {"name", x["name"]}});
    for (const Value& x : home["timers"]) {
      timers.push_back(Value{{"timer_id", x["timer_id"]}, {"time", x["time"]}, {"state", x["state"]}, {"name", x["name"]}});
    }
    send("device", devices);
    send("room", home["rooms"]);
    send("scene", scenes);
    send("timer", timers);
    send("alarm", alarms);
    send("ipcamer", home["ipcamers"]);
  }

  void stateReport(const Request& r, Value& device, bool position) {
    const Value& id = device["device_id"];
    if (report == StateReport::None) return;
    // The two tests are not exclusive: StatePush gives only the push, FamilyReply only the extra
    // reply, and a form that is neither of them nor None gives both.
    if (report != StateReport::FamilyReply) {
      // A moved curtain reports its position as "bar" under its own Active code; other changes
      // report device_state under 0.
      if (position) {
        pushLocked(Value{{"device_id", id}, {"bar", device["device_state"]}}, kActiveCurtainPosition, r.mac);
      } else {
        pushLocked(Value{{"device_id", id}, {"device_state", device["device_state"]}}, 0, r.mac);
      }
    }
    if (report != StateReport::StatePush) {
      Value data{{"device_id", id}, {"device_state", device["device_state"]}};
      // The request is copied to change its Keyword to the family of the device. The command may
      // have been an all-switch, whose own Keyword would not tell what kind of device changed.
      Request as = r;
      as.keyword = KeywordLight;
      int64_t type = fnd::asInt64(device["device_type"]);
      if (isCurtainType(type)) as.keyword = KeywordCurtain;
      if (isApplianceType(type)) as.keyword = KeywordAppliance;
      if (isDoorAccessType(type)) as.keyword = KeywordDoorAccess;
      // Active is forced to 0, so the reply reads as a state and not as a repeat of the command.
      replyTo(as, ResultOk, data, true, 0);
    }
  }

  void deviceCommand(const Request& r) {
    Value* device = find("devices", "device_id", fnd::lookup(r.data, "device_id"));
    if (!device || r.active < 0) {
      replyTo(r, ResultFailed, r.data);
      return;
    }
    // A reference into the home, so the assignments below change the stored device directly.
    Value& state = (*device)["device_state"];
    bool changed = false, position = false;
    switch (r.keyword) {
      case KeywordLight:
      case KeywordAppliance:
        if (r.active == 0 || r.active == 1) {
          state = r.active;
          changed = true;
        } else if (r.keyword == KeywordLight && (r.active == 37 || r.active == 38 || r.active == 40)) {
          state = 1;  // a colour, mode or brightness turns the light on
          changed = true;
        }
        break;
      case KeywordCurtain:
        if (r.active == 0 || r.active == 1) {
          // Curtain state is a position: open (1) is stored as 100 and close (0) as 0. A position
          // command stores its "bar" instead, so 40 leaves the state at 40.
          state = r.active == 1 ? 100 : 0;
          changed = position = true;
        } else if (r.active == kActiveCurtainPosition) {
          state = fnd::asInt64(fnd::lookup(r.data, "bar"));
          changed = position = true;
        }
        break;
      case KeywordDoorAccess:
        // The stored state is not touched. The report sends what was there before, and only for
        // Active 1.
        changed = r.active == 1;  // the door opens and closes again: its state is reported
        break;
    }
    // The reply is queued before the report, so phones see the command confirmed first. An Active
    // that no case knows is confirmed too, with no change and no report.
    replyTo(r, ResultOk, r.data);
    if (changed) stateReport(r, *device, position);
  }

  void allSwitch(const Request& r) {
    const Value& roomId = fnd::lookup(r.data, "room_id");
    int64_t group = fnd::asInt64(fnd::lookup(r.data, "type"));
    // Confirmed before anything is switched, and also when no device turns out to match. The
    // states of the devices follow one by one.
    replyTo(r, ResultOk, r.data);
    // This group ignores the room and sets every alarm entry; security modes keep their state.
    if (group == kAllSwitchSecurity) {
      for (Value& a : home["alarms"]) {
        a["state"] = r.active ? 1 : 0;
        pushLocked(Value{{"alarm_id", a["alarm_id"]}, {"state", a["state"]}}, 0, r.mac);
      }
      return;
    }
    for (Value& dev : home["devices"]) {
      int64_t type = fnd::asInt64(dev["device_type"]);
      // Reads as lights, or else curtains: a group that is neither matches no device.
      bool inGroup = group == kAllSwitchLights ? isLightType(type)
                                               : group == kAllSwitchCurtains && isCurtainType(type);
      // The room may be a number on one side and text on the other, so a device in "3" is matched
      // by 3 through the second comparison.
      if (!inGroup || !(fnd::isEqual(dev["room_id"], roomId) ||
                        fnd::asString(dev["room_id"]) == fnd::asString(roomId))) {
        continue;
      }
      // Curtains take 100 or 0 and lights 1 or 0. Any Active other than 0 counts as on.
      dev["device_state"] = group == kAllSwitchCurtains ? (r.active ? 100 : 0) : (r.active ? 1 : 0);
      stateReport(r, dev, false);
    }
  }

  void timerSwitch(const Request& r) {
    Value* timer = find("timers", "timer_id", fnd::lookup(r.data, "timer_id"));
    if (!timer) {
      replyTo(r, ResultFailed, r.data);
      return;
    }
    (*timer)["state"] = r.active;
    // Built from the stored timer, so the reply has its name and time even if the request held
    // only the id.
    Value data{{"timer_id", (*timer)["timer_id"]}, {"state", r.active}, {"name", (*timer)["name"]},
               {"time", (*timer)["time"]}};
    replyTo(r, ResultOk, data);
    if (report != StateReport::StatePush) replyTo(r, ResultOk, data, true, 0);
  }

  void alarmSwitch(const Request& r) {
    Value* alarm = find("alarms", "alarm_id", fnd::lookup(r.data, "alarm_id"));
    // Alarm entries come first, then security modes; one switch command serves both lists.
    if (!alarm) alarm = find("security_modes", "alarm_id", fnd::lookup(r.data, "alarm_id"));
    if (!alarm || (r.active != 0 && r.active != 1)) {
      replyTo(r, ResultFailed, r.data);
      return;
    }
    (*alarm)["state"] = r.active;
    replyTo(r, ResultOk, r.data);
    Value data{{"alarm_id", (*alarm)["alarm_id"]}, {"state", r.active}};
    if (report != StateReport::FamilyReply) pushLocked(data, 0, r.mac);
    if (report != StateReport::StatePush) replyTo(r, ResultOk, data, true, 0);
  }

  // A sensor to add: a text name and a sensor type (402-499).
  static bool isSensorRecord(const Value& d) {
    // Both conditions must hold, and the bounds are inclusive: 402 and 499 pass, 401 and a type
    // sent as text do not.
    const Value& type = fnd::lookup(d, "type");
    return fnd::lookup(d, "name").is_string() && type.is_number() && fnd::asDouble(type) >= 402 &&
           fnd::asDouble(type) <= 499;
  }

  // The lists of scenes, timers and security modes: one reply per record, MsgData the record;
  // an empty list gets no reply.
  void listOnePerReply(const Request& r, const char* list) {
    // Records go out in stored order, each in a frame of its own, and no frame marks the end.
    for (const Value& record : home[list]) replyTo(r, ResultOk, record);
  }

  // Add (14), modify (16), delete (15) and list (25, the whole list in one reply) of one list of
  // the home, by key. A new record
  // whose id is 0 or missing gets the next free id (of idLists, so alarm entries and security
  // modes never share one).
  void family(const Request& r, const char* list, const char* key,
              std::initializer_list<const char*> idLists, std::initializer_list<const char*> fields) {
    const Value& d = r.data;
    // Answered before the data is looked at, because a list request need not carry an object.
    if (r.active == ActiveList) {
      replyTo(r, ResultOk, home[list]);
      return;
    }
    if (!d.is_object()) {
      replyTo(r, ResultFailed, d);
      return;
    }
    Value* known = find(list, key, fnd::lookup(d, key));
    switch (r.active) {
      case ActiveAdd: {
        Value record = Value::object();
        Value id = fnd::lookup(d, key);
        // Applies only where the host assigns ids. An id the phone chose is kept, and the next
        // check refuses it if it is taken.
        if (idLists.size() > 0 && (id.is_null() || fnd::asInt64(id) == 0)) id = nextId(idLists, key);
        if (id.is_null() || find(list, key, id)) {
          replyTo(r, ResultFailed, d);
          return;
        }
        record[key] = id;
        // Every listed field gets a key in the new record, whether or not the request sent it.
        for (const char* f : fields) record[f] = fnd::lookup(d, f);
        home[list].push_back(record);
        replyTo(r, ResultOk, record);
        return;
      }
      case ActiveModify:
        if (!known) break;
        update(*known, d, fields);
        replyTo(r, ResultOk, *known);
        return;
      case ActiveDelete: {
        if (!known) break;
        // Copied before the erase, as known points into the slot that goes away and the reply must
        // still show the deleted record.
        Value gone = *known;
        home[list].erase(static_cast<size_t>(known - &home[list][0]));
        replyTo(r, ResultOk, gone);
        return;
      }
      default: break;
    }
    replyTo(r, ResultFailed, d);
  }

  // The music host. Every reply goes to every signed-in phone. Queries (9, 41) answer with the state
  // object, which holds "mode"; 12 answers with the state, then, while the source is the host's
  // own songs (mode 2), the song list in batches ("infor" 1, the last 2). A song named by id must
  // be in the list (same kind and value); a source must be 1 to 3.
  // An action's place among a record's actions: device actions and sensor actions (device_type
  // 400-499) are keyed apart, so a sensor and a device of the same id are two actions.
  static bool isSensorAction(const Value& action) {
    const Value& type = action.contains("device_type") ? action["device_type"] : fnd::lookup(action, "d_type");
    // A type that is not a number makes this a device action. Both ends of the range belong to
    // sensors.
    if (!type.is_number()) return false;
    const double t = fnd::asDouble(type);
    return t >= 400 && t <= 499;
  }

  // Applies the items of msgData[listName] to record[listName] one at a time, each matched by
  // itemKey among the record's items of its own kind (device or sensor action): "operation" 15
  // removes the item (an absent one is ignored), any other code stores it in place of an equal
  // one or appends it (14 onto a record that already has it replaces; 16 of an item another phone
  // removed appends). Items are stored in the six-key form, without "operation". A missing list
  // changes nothing; a list that is not an array of objects is refused (false) and nothing changes.
  // Security modes and timers keep their actions the same way.
  static bool mergeItems(Value& record, const Value& msgData, const char* listName, const char* itemKey) {
    if (!msgData.contains(listName)) return true;
    const Value& incoming = msgData[listName];
    if (!incoming.is_array()) return false;
    // All items are checked before any is applied, so a bad one at the end cannot leave the list
    // half changed.
    for (const Value& item : incoming) {
      if (!item.is_object()) return false;
    }
    // Items are applied to a copy, one after the other, so each sees the effect of those before
    // it. With 3 and 5 stored, removing 5 and then adding 7 gives 3 and 7; adding 7 twice in one
    // request still leaves one.
    Value merged = record.contains(listName) && record[listName].is_array() ? record[listName] : Value::array();
    for (const Value& item : incoming) {
      const Value& id = fnd::lookup(item, itemKey);
      const bool sensor = isSensorAction(item);
      // The size stands for not found, and both branches below test for it.
      size_t at = merged.size();
      for (size_t i = 0; i < merged.size(); ++i) {
        // An item without an id matches nothing, so it is appended each time it is sent and cannot
        // be used to remove one.
        if (isSensorAction(merged[i]) == sensor && !id.is_null() && fnd::isEqual(fnd::lookup(merged[i], itemKey), id)) {
          at = i;
          break;
        }
      }
      if (fnd::asInt64(fnd::lookup(item, "operation")) == ActiveDelete) {
        if (at < merged.size()) merged.erase(at);
        continue;
      }
      Value stored = Value::object();
      for (const char* k : {"d_name", "d_id", "d_state", "device_type", "fun", "val"}) stored[k] = fnd::lookup(item, k);
      if (at < merged.size()) {
        merged[at] = std::move(stored);
      } else {
        merged.push_back(std::move(stored));
      }
    }
    record[listName] = std::move(merged);
    return true;
  }

  // Add (14) and modify (16) of a record whose actions the host keeps item by item (see
  // mergeItems); the whole fields replace what is stored. A new record whose id is 0 or missing
  // gets the next free id. An id that is not a number, an unknown record to modify or damaged
  // actions: Result 0, nothing stored. The reply carries the stored record, to every phone.
  void itemByItemSave(const Request& r, const char* list, const char* key,
                      std::initializer_list<const char*> idLists, const char* items,
                      std::initializer_list<const char*> wholeFields) {
    const Value& d = r.data;
    Value id = fnd::lookup(d, key);
    // Only an add may leave the id out; a modify has to name its record by a number.
    if (!d.is_object() || !(id.is_number() || (r.active == ActiveAdd && id.is_null()))) {
      replyTo(r, ResultFailed, d);
      return;
    }
    Value record = Value::object();
    Value* known = nullptr;
    if (r.active == ActiveAdd) {
      if (id.is_null() || fnd::asInt64(id) == 0) id = nextId(idLists, key);
      if (find(list, key, id)) {
        replyTo(r, ResultFailed, d);
        return;
      }
      record[key] = id;
      for (const char* f : wholeFields) record[f] = fnd::lookup(d, f);
      // Starts as an empty array, so a record saved without any actions still has its list.
      record[items] = Value::array();
    } else {
      known = find(list, key, id);
      if (!known) {
        replyTo(r, ResultFailed, d);
        return;
      }
      // Work goes on in a copy, so if the actions are refused below, the stored record is
      // untouched.
      record = *known;
    }
    if (!mergeItems(record, d, items, "d_id")) {
      replyTo(r, ResultFailed, d);
      return;
    }
    // The action list is not among wholeFields, so this cannot overwrite what mergeItems() has
    // just built.
    update(record, d, wholeFields);
    // known is still valid here: the list has neither grown nor shrunk since find() returned it.
    if (known) {
      *known = record;
    } else {
      home[list].push_back(record);
    }
    replyTo(r, ResultOk, record);
  }

  void music(const Request& r) {
    // A reference into the home, so the playback state carries over from one request to the next.
    Value& state = home["music_state"];
    const Value& d = r.data;
    auto stateReply = [&] { replyTo(r, ResultOk, state); };
    auto knownSong = [&] {
      for (const Value& song : home["songs"]) {
        if (fnd::isEqual(fnd::lookup(song, "id"), fnd::lookup(d, "id"))) return true;
      }
      return false;
    };
    // Cases that break fall through to the one state reply at the end. Those that return have sent
    // their own answer.
    switch (r.active) {
      case 2: state["isplay"] = 0; break;
      case 3: state["isplay"] = 1; break;
      case 4:
      case 5:
      case 8:
        // Checked before the state changes, so an unknown song leaves the current one playing as
        // it was.
        if (!knownSong()) {
          replyTo(r, ResultFailed, d);
          return;
        }
        update(state, d, {"id", "name"});
        state["isplay"] = 1;
        state["timenow"] = 0;
        break;
      case 9: break;
      case 41: {
        const Value& mode = fnd::lookup(d, "mode");
        const int64_t m = fnd::asInt64(mode);
        if (!mode.is_number() || m < 1 || m > 3) {
          replyTo(r, ResultFailed, d);
          return;
        }
        state["mode"] = m;
        break;
      }
      // Steps through 0, 1, 2 and 3 and then back to 0; the request's data is not used.
      case 11: state["state"] = (fnd::asInt64(state["state"]) + 1) % 4; break;
      case 12: {
        stateReply();
        if (fnd::asInt64(fnd::lookup(state, "mode")) != 2) return;
        const Value& songs = home["songs"];
        const std::size_t n = songs.is_array() ? songs.size() : 0;
        // A step of 0 would repeat the same batch forever, so at least one song goes out per
        // reply.
        const std::size_t size = std::max<std::size_t>(1, songBatch);
        // Five songs in batches of two go out as 2, 2 and 1 with infor 1, 1 and 2. The i == 0 test
        // lets an empty list through once, giving one empty batch with infor 2, so a phone still
        // sees the end.
        for (std::size_t i = 0; i < n || i == 0; i += size) {
          Value batch = Value::array();
          for (std::size_t k = i; k < n && k < i + size; ++k) batch.push_back(songs[k]);
          Value infor{{"infor", i + size >= n ? 2 : 1}};
          replyTo(r, ResultOk, batch, true, {}, &infor);
          if (i + size >= n) break;
        }
        return;
      }
      case 29: update(state, d, {"voice"}); break;
      case 30: update(state, d, {"timenow"}); break;
      default: replyTo(r, ResultFailed, d); return;
    }
    stateReply();
  }

};

std::string HostSimulator::defaultFixturePath() { return TESTKIT_HOST_FIXTURE; }

// A file that cannot be opened or parsed gives a default Value instead of an exception.
Value HostSimulator::loadFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Value();
  std::stringstream text;
  text << in.rdbuf();
  auto v = fnd::parse(std::string_view(text.str()));
  return v ? *v : Value();
}

HostSimulator::HostSimulator(uint16_t port, Value fixture) : impl_(std::make_shared<Impl>()) {
  if (!fixture.is_object()) throw std::runtime_error("HostSimulator: the home fixture is not an object");
  for (const char* list : {"users", "rooms", "devices", "alarms", "security_modes", "scenes", "timers",
                           "ipcamers", "panels", "contacts", "songs"}) {
    // Missing lists become empty arrays here, so the handlers can walk and append to them without
    // a check.
    if (!fixture[list].is_array()) fixture[list] = Value::array();
  }
  if (!fixture["music_state"].is_object()) fixture["music_state"] = Value::object();
  if (!fixture.contains("max_phones")) fixture["max_phones"] = 4;
  impl_->home = std::move(fixture);
  tcp::endpoint at(asio::ip::address_v4::loopback(), port);
  impl_->acceptor.open(at.protocol());
  // Lets a simulator restarted on a fixed port bind again while connections of the previous one
  // linger in TIME_WAIT.
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  std::error_code ec;
  impl_->acceptor.bind(at, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("HostSimulator: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  // Asked back from the socket, because port 0 makes the system choose one.
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Must come before the thread starts: io.run() returns as soon as it has no work, and this
  // pending accept is what keeps it going.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

HostSimulator::~HostSimulator() {
  // Shutdown runs on the io thread, since sockets and the acceptor may not be touched from here
  // while handlers run.
  asio::post(impl_->io, [impl = impl_.get()] {
    std::error_code ignored;
    impl->acceptor.close(ignored);
    std::set<Impl::ConnPtr> all;
    {
      std::lock_guard lock(impl->mutex);
      // A copy, as close() removes each connection from the set and takes the mutex itself.
      all = impl->connections;
    }
    for (auto& c : all) impl->close(c);
    impl->io.stop();
  });
  // The handlers use the Impl by plain pointer, so the thread has to end before its members are
  // destroyed. Destroying the simulator from its own io thread, say from the log callback, would
  // make the thread join itself.
  impl_->thread.join();
}

uint16_t HostSimulator::port() const { return impl_->port; }

void HostSimulator::setHostOnline(bool online) {
  std::lock_guard lock(impl_->mutex);
  impl_->online = online;
}

void HostSimulator::setStateReport(StateReport form) {
  std::lock_guard lock(impl_->mutex);
  impl_->report = form;
}

void HostSimulator::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  // Timers already running keep the delay they were started with.
  impl_->delay = delay;
}

void HostSimulator::holdReplies() {
  std::lock_guard lock(impl_->mutex);
  impl_->holding = true;
}

void HostSimulator::releaseReplies(bool reversed) {
  std::lock_guard lock(impl_->mutex);
  // Cleared first, or deliverLocked() would put each frame straight back into held.
  impl_->holding = false;
  auto held = std::move(impl_->held);
  impl_->held.clear();
  if (reversed) std::reverse(held.begin(), held.end());
  // Released frames still pass through the reply delay, if one is set.
  for (auto& [to, frame] : held) impl_->deliverLocked(to, frame);
}

std::size_t HostSimulator::heldReplies() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held.size();
}

void HostSimulator::releaseFirstReplies(std::size_t count) {
  std::lock_guard lock(impl_->mutex);
  const std::size_t n = std::min(count, impl_->held.size());
  // Uses sendLocked() because holding stays on: the first frames leave while later ones keep
  // collecting. A count beyond what is held releases them all.
  for (std::size_t i = 0; i < n; ++i) impl_->sendLocked(impl_->held[i].first, impl_->held[i].second);
  impl_->held.erase(impl_->held.begin(), impl_->held.begin() + static_cast<std::ptrdiff_t>(n));
}

void HostSimulator::dropLinks() {
  // Posted and not waited for, so the links may still be open when this returns. The acceptor is
  // left alone and phones can connect again.
  asio::post(impl_->io, [impl = impl_.get()] {
    std::set<Impl::ConnPtr> all;
    {
      std::lock_guard lock(impl->mutex);
      all = impl->connections;
    }
    for (auto& c : all) impl->close(c);
  });
}

void HostSimulator::sendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(impl_->mutex);
  // Goes to every connection, signed in or not, and without a frame head, so a test can send
  // damaged or partial frames. Held replies hold these bytes back too.
  std::vector<Impl::ConnPtr> all(impl_->connections.begin(), impl_->connections.end());
  impl_->deliverLocked(all, std::make_shared<const std::vector<uint8_t>>(bytes));
}

void HostSimulator::push(const Value& message) {
  std::lock_guard lock(impl_->mutex);
  // The message is framed as given and goes to the signed-in phones; while replies are held it
  // waits in line behind them.
  impl_->deliverLocked(impl_->signedInLocked(), Impl::frameOf(message));
}

void HostSimulator::pushPastHeld(const Value& message) {
  std::lock_guard lock(impl_->mutex);
  // Skips the hold but not the delay, so a push can reach the phones ahead of replies produced
  // earlier.
  impl_->sendLocked(impl_->signedInLocked(), Impl::frameOf(message));
}

void HostSimulator::refuseNext(int64_t keyword, int64_t active, int64_t result) {
  std::lock_guard lock(impl_->mutex);
  impl_->refusals.push_back({keyword, active, result});
}

void HostSimulator::ignoreNext(int64_t keyword, int64_t active) {
  std::lock_guard lock(impl_->mutex);
  impl_->losses.push_back({keyword, active});
}

void HostSimulator::setEscapedAddNames(bool escaped) {
  std::lock_guard lock(impl_->mutex);
  impl_->escapedAddNames = escaped;
}

void HostSimulator::setSongs(Value songs) {
  std::lock_guard lock(impl_->mutex);
  // Stored as given, with no check that it is an array; the constructor's filling of lists does
  // not run again.
  impl_->home["songs"] = std::move(songs);
}

void HostSimulator::setSongBatchSize(std::size_t size) {
  std::lock_guard lock(impl_->mutex);
  impl_->songBatch = size;
}

void HostSimulator::setEchoMode(bool echo) {
  std::lock_guard lock(impl_->mutex);
  impl_->echo = echo;
}

void HostSimulator::setPairingCode(std::optional<std::string> code) {
  std::lock_guard lock(impl_->mutex);
  impl_->pairingCode = std::move(code);
}

void HostSimulator::setLog(std::function<void(const std::string&)> log) {
  std::lock_guard lock(impl_->mutex);
  impl_->log = std::move(log);
}

Value HostSimulator::home() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy made under the lock, so the caller can inspect it while the io thread goes on
  // handling requests.
  return impl_->home;
}

std::vector<Value> HostSimulator::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int HostSimulator::openConnections() const {
  std::lock_guard lock(impl_->mutex);
  // A link the phone has closed is counted until the io thread notices it through a failed read or
  // write.
  return static_cast<int>(impl_->connections.size());
}

int HostSimulator::signedInPhones() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->signedInLocked().size());
}

int HostSimulator::damagedInputs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->damaged;
}

}  // namespace testkit
