#pragma once
// The home-host simulator: a cloud server and a home host in one object, on 127.0.0.1, answering
// the application's CloudMessage requests from a home fixture (home_fixture.json: rooms, devices of
// every type, alarm entries, security modes, scenes, timers, two cameras, panels, contacts, songs,
// users). Tests use it on an ephemeral port; `make run` starts it on the build's cloud port.
//
// It runs on a thread of its own (its own io_context). Every public call is safe from any thread.
//
// What it answers, family by family:
//   - sign-in (KeywordUser, 13): ok with the user's record, wrong password (-1), too many phones
//     signed in (-2); while the host is offline every request gets -99.
//   - the full sync: one reply per category ("device", "room", "scene", "timer", "alarm",
//     "ipcamer"), MsgData1 naming it.
//   - device commands: the reply to the command, then the state report in the chosen form: a
//     KeywordStatePush {device_id, device_state} (curtain positions {device_id, bar}, Active 35),
//     or the family's Active 0 reply, or both. Timer enable/disable and the alarm switch likewise.
//   - adds, modifies, deletes and lists of rooms, devices, cameras, scenes, timers, alarm entries
//     (sensors and security modes), panels, contacts and users; operation and alarm logs; the
//     music host. Scenes, timers and security modes are listed one record per reply; users and
//     panels as one array. A device add of a sensor type (400-499) is refused: sensors are alarm
//     entries. Scene adds and modifies apply "sceneDevice" item by item (each action's "operation":
//     15 removes, any other code stores it in place or appends it; device and sensor actions are
//     keyed apart by d_id), so two phones editing one scene keep each other's actions; "name" and
//     "sceneMusic" replace whole. A text scene_id or damaged actions: Result 0, nothing stored.
//     Timer adds and modifies and security-mode modifies keep their "devices" the same way; their
//     other keys replace whole, and the reply carries the whole stored record.
//     Sensor pairing (KeywordSecurity 34) answers the learnt code (setPairingCode); a sensor add
//     needs a text "name" and a "type" of 402-499. Contacts keep "data" exactly as sent.
// The answer to an add carries what the add sent: a success the stored record with its new id, a
// refusal and an offline host's -99 the request's own MsgData.
// A reply and the pushes that one request causes leave in one send.
// Every reply to a signed-in phone goes to every phone signed in to the host, carrying the
// requester's "Mac" (other phones' screens then show nothing). A request whose device or record id
// is unknown (a text id never matches a numeric one) gets Result 0.
//
// Scripting: take the host offline, drop every link, delay, hold and reorder replies, leave a
// request unanswered, send raw (damaged) bytes, push any message at any moment; an echo mode sends
// every frame back unchanged (the reference for round-trip measurements).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace testkit {

// Every byte but ASCII letters and digits as "%XX": how a host may keep a text.
std::string escapedWhole(const std::string& text);

class HostSimulator {
 public:
  // None: the reply to a command only, no report of the new state.
  enum class StateReport { StatePush, FamilyReply, Both, None };

  // The fixture file of the build (testkit/host/home_fixture.json).
  static std::string defaultFixturePath();
  // Reads a fixture file; a file that cannot be read or parsed gives null.
  static fnd::Value loadFixture(const std::string& path);

  // port 0: an ephemeral port. Throws std::runtime_error when it cannot listen or the fixture is
  // not an object.
  explicit HostSimulator(uint16_t port = 0, fnd::Value fixture = loadFixture(defaultFixturePath()));
  ~HostSimulator();
  HostSimulator(const HostSimulator&) = delete;
  HostSimulator& operator=(const HostSimulator&) = delete;

  uint16_t port() const;

  // --- Scripting
  void setHostOnline(bool online);
  void setStateReport(StateReport form);
  // Every reply and push leaves this much later (0: at once).
  void setReplyDelay(std::chrono::milliseconds delay);
  // While holding, replies and pushes are kept; release sends them, in order or reversed.
  void holdReplies();
  void releaseReplies(bool reversed = false);
  // How many replies and pushes are held now.
  std::size_t heldReplies() const;
  // Sends the first `count` held replies and pushes, in order, and goes on holding the rest and
  // whatever comes next.
  void releaseFirstReplies(std::size_t count);
  // Closes every connection (phones see the link drop).
  void dropLinks();
  // Raw bytes to every open connection, as one write each.
  void sendRaw(const std::vector<uint8_t>& bytes);
  // A message (framed) to every signed-in phone.
  void push(const fnd::Value& message);
  // A message to every signed-in phone at once, even while replies are held: it follows what was
  // released before it (a marker that the released replies have arrived, or a forged answer).
  void pushPastHeld(const fnd::Value& message);
  // The next request of this Keyword and Active (from any phone) is answered with this Result and
  // its own MsgData, to every signed-in phone, and changes nothing in the home. Several calls queue
  // refusals; each is used once.
  void refuseNext(int64_t keyword, int64_t active, int64_t result);
  // The next request of this Keyword and Active (from any phone) is received (requests() lists it)
  // but never answered, and changes nothing in the home: a request the host lost. Several calls
  // queue; each is used once.
  void ignoreNext(int64_t keyword, int64_t active);
  // While on, a successful add is answered with its "name" and "room_name" percent-escaped (every
  // byte but ASCII letters and digits as %XX), as a host that keeps names escaped answers; the home
  // keeps them as sent.
  void setEscapedAddNames(bool escaped);
  // The music host: the song list (replaces the fixture's) and how many songs one list reply
  // carries (2 by default).
  void setSongs(fnd::Value songs);
  void setSongBatchSize(std::size_t size);
  // Sensor pairing (KeywordSecurity Active 34): the code the host learns from the sensor, answered
  // with Result 1 and MsgData {"alarm_code": code} ("A1C9" until set). Nothing: the sensor never
  // answers, and neither does the host.
  void setPairingCode(std::optional<std::string> code);
  // Sends every frame back unchanged instead of answering it.
  void setEchoMode(bool echo);
  void setLog(std::function<void(const std::string&)> log);

  // --- Inspection
  fnd::Value home() const;                   // the home as it now stands
  std::vector<fnd::Value> requests() const;  // every request received (parsed), in order
  int openConnections() const;
  int signedInPhones() const;
  // Frames that did not parse as a request object, and streams closed as damaged.
  int damagedInputs() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace testkit
