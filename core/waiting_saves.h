// WaitingSaves: the requests that wait for the host's answer, kept by the cloud link
// (SingelSocket::waitingSaves()) rather than by the screen that sent them: the saves of home
// records, the sign-in attempts and the sign-up and password-reset requests. A request goes on
// waiting when its screen is left or covered, and its answer is still known as its own.
//
// A request waits from the moment the link takes its write. The host answers one phone's requests
// in order, on the connection that carried them, so every frame the link hands out is paired,
// before any screen sees it, with the oldest waiting request that it may answer:
//   - the same Keyword, Active and "Mac" as the request;
//   - carried by the connection the frame came on (a write the link still keeps for a connect under
//     way was carried by none yet, and nothing answers it);
//   - and not contradicted by the frame's MsgData: a modify's answer that names a record under the
//     screen's record key names the record modified; an add's answer that carries the add key
//     carries what the add sent; a modify's answer carries, under each modify key it holds, what the
//     modify sent. The host may keep texts percent-escaped, so a carried text that percent-decodes
//     (as UTF-8) to the text sent counts as the same; a damaged escape never does. Lists of actions,
//     songs and keys are never compared: the host answers with them merged into what it holds.
// The answer ends the request, whatever its Result. Pairing never looks at a request's age: a
// request keeps its place until its answer, until the link drops its write (at once, or later
// through onDropped), until the connection that carried it ends (the link's loss notice), or until
// the link is destroyed. Its age (counted from when the link took it: kLongestWait for a save,
// less for a sign-in) is judged when the answer comes: an answer past it ends its request and is
// nobody's, now or later; one within it is the request's, however long its screen takes to act.
//
// When it sends, a screen gives the link a place for the answer (AnswerPlace). The link fills it at
// pairing while the screen still holds it (nothing is kept for a screen that is gone), so a screen
// covered by another one it opened learns of its answer when it is shown again.
//
// The cost of pairing by order: after a request the host never answers, later answers of its kind
// on that connection may land one request early (when their MsgData does not contradict it) and
// then show nothing (the request they land on is past its age, or no longer the last of its
// screen), until the connection ends; the record holds one entry per unanswered request until its
// connection ends. No answer is ever taken for another request.
//
// Main queue only, like the link.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/value.h"

// The number of one connection of the cloud link; 0 is no connection.
using ConnectionId = uint64_t;

// What one save sent and which of its MsgData's keys tell its answer from another save's.
struct SaveRequest {
  int64_t keyword = 0;
  int64_t active = 0;
  std::string mac;                      // the request's "Mac"
  std::string recordKey;                // under which a modify names its record
  fnd::Value recordId;                  // a modify's record (null for an add)
  std::string addKey;                   // what tells one add from another
  fnd::Value added;                     // an add's value under addKey (null for a modify)
  std::vector<std::string> modifyKeys;  // what tells one modify of a record from another
  fnd::Value modified;                  // a modify's values under modifyKeys (null for an add)
};

// Where the answer to a request is left for the screen that sent it.
struct AnswerPlace {
  std::optional<fnd::Value> reply;  // the answer, parsed, once paired within its request's age
};

class WaitingSaves {
 public:
  // One save; 0 is none. Tickets are never reused within the process.
  using Ticket = uint64_t;

  // The age of a save: well past any answer the host gives (it answers at once, or -99 for itself
  // when offline).
  static constexpr fnd::Duration kLongestWait = std::chrono::seconds(60);

  // A request whose write is handed to the link now; it waits with no connection until carried().
  // Its answer is its own within `age`, and is left in `place` while that still exists.
  Ticket add(SaveRequest request, fnd::Duration age = kLongestWait, std::weak_ptr<AnswerPlace> place = {});
  // The link's onCarried: the connection that carried the save's write.
  void carried(Ticket ticket, ConnectionId connection);
  // The save ends with no answer (its write was dropped).
  void end(Ticket ticket);
  // At the loss notice: every save carried by that connection ends (0 ends none).
  void connectionEnded(ConnectionId connection);
  // The link is destroyed: every save ends.
  void clear() { saves_.clear(); }

  // Pairs a frame handed out on `from` with the oldest waiting request it answers (see above), which
  // ends; that request's ticket, or 0 when the frame answers none or came past the request's age.
  Ticket pair(std::span<const uint8_t> payload, ConnectionId from);

  // The request is still in the record: no answer, drop or loss has ended it yet.
  bool waiting(Ticket ticket) const;
  std::size_t size() const { return saves_.size(); }

  // Whether `reply` may answer `request` by its MsgData (the record, add and modify keys; Keyword,
  // Active, "Mac" and connection aside).
  static bool consistentWith(const SaveRequest& request, const fnd::Value& reply);

 private:
  struct Save {
    Ticket ticket;
    SaveRequest request;
    ConnectionId connection;
    fnd::TimePoint since;
    fnd::Duration age;
    std::weak_ptr<AnswerPlace> place;
  };

  std::deque<Save> saves_;  // oldest first
};
