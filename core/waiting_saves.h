// WaitingSaves: the saves of home records that wait for the host's answer, kept by the cloud link
// (SingelSocket::waitingSaves()) rather than by the editor that sent them, so that a save goes on
// waiting when its editor is left and its late answer is still known as its own.
//
// A save waits from the moment the link takes its write. The host answers one phone's requests in
// order, on the connection that carried them, so every frame the link hands out is paired, before
// any screen sees it, with the oldest waiting save that it may answer:
//   - the same Keyword, Active and "Mac" as the save's request;
//   - carried by the connection the frame came on (a write the link still keeps for a connect under
//     way was carried by none yet, and nothing answers it);
//   - and not contradicted by the frame's MsgData: a modify's answer that names a record under the
//     editor's record key names the record modified; an add's answer that carries the add key
//     carries what the add sent; a modify's answer carries, under each modify key it holds, what the
//     modify sent. The host may keep texts percent-escaped, so a carried text that percent-decodes
//     (as UTF-8) to the text sent counts as the same; a damaged escape never does. Lists of actions,
//     songs and keys are never compared: the host answers with them merged into what it holds.
// The answer ends the save, whatever its Result. Its editor learns of it through its
// SaveConfirmation while the frame is handed out; an editor already left shows nothing.
//
// A save also ends when the link drops its write (at once, or later through onDropped), when the
// connection that carried it ends (the link's loss notice), when the link is destroyed, and once it
// has waited kLongestWait. A request the host never answers would otherwise take the answer to the
// next save of its kind on that connection, and that save the answer to the one after it, for as
// long as the connection lasts. The cost of the age: while such a save waits, the answers of later
// saves of its kind land one save early (the later editors stay under their busy HUD); an answer
// slower than kLongestWait finds its save ended, and its editor shows nothing.
//
// Main queue only, like the link.
#pragma once

#include <cstdint>
#include <deque>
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

class WaitingSaves {
 public:
  // One save; 0 is none. Tickets are never reused within the process.
  using Ticket = uint64_t;

  // Well past any answer the host gives (it answers at once, or -99 for itself when offline).
  static constexpr fnd::Duration kLongestWait = std::chrono::seconds(60);

  // A save whose write is handed to the link now; it waits with no connection until carried().
  Ticket add(SaveRequest request);
  // The link's onCarried: the connection that carried the save's write.
  void carried(Ticket ticket, ConnectionId connection);
  // The save ends with no answer (its write was dropped).
  void end(Ticket ticket);
  // At the loss notice: every save carried by that connection ends (0 ends none).
  void connectionEnded(ConnectionId connection);
  // The link is destroyed: every save ends.
  void clear() { saves_.clear(); }

  // Pairs a frame handed out on `from` with the oldest waiting save it answers (see above), which
  // ends; that save's ticket, or 0 when the frame answers none. Saves past kLongestWait end first.
  Ticket pair(std::span<const uint8_t> payload, ConnectionId from);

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
  };
  void expire();

  std::deque<Save> saves_;  // oldest first
};
