#include "core/waiting_saves.h"

#include <algorithm>

#include "core/cloud_message.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"

namespace {

WaitingSaves::Ticket nextTicket() {
  static WaitingSaves::Ticket last = 0;  // main queue only
  return ++last;
}

// A carried value is what was sent, or, for texts, its percent-escaped form.
bool sameAsSent(const fnd::Value& carried, const fnd::Value& sent) {
  if (fnd::isEqual(carried, sent)) return true;
  if (!carried.is_string() || !sent.is_string()) return false;
  // percentDecoded gives the empty text for a damaged escape: never taken as a match.
  const std::string decoded = fnd::percentDecoded(carried.get_ref<const std::string&>());
  return !decoded.empty() && decoded == sent.get_ref<const std::string&>();
}

}  // namespace

WaitingSaves::Ticket WaitingSaves::add(SaveRequest request, fnd::Duration age, std::weak_ptr<AnswerPlace> place) {
  const Ticket ticket = nextTicket();
  saves_.push_back(Save{ticket, std::move(request), 0, fnd::now(), age, std::move(place)});
  return ticket;
}

void WaitingSaves::carried(Ticket ticket, ConnectionId connection) {
  for (Save& s : saves_) {
    if (s.ticket == ticket) s.connection = connection;
  }
}

void WaitingSaves::end(Ticket ticket) {
  std::erase_if(saves_, [ticket](const Save& s) { return s.ticket == ticket; });
}

void WaitingSaves::connectionEnded(ConnectionId connection) {
  if (connection == 0) return;
  std::erase_if(saves_, [connection](const Save& s) { return s.connection == connection; });
}

bool WaitingSaves::waiting(Ticket ticket) const {
  return ticket != 0 &&
         std::any_of(saves_.begin(), saves_.end(), [ticket](const Save& s) { return s.ticket == ticket; });
}

bool WaitingSaves::consistentWith(const SaveRequest& request, const fnd::Value& reply) {
  const fnd::Value& data = fnd::lookup(reply, "MsgData");
  if (!request.recordId.is_null()) {
    // A reply that names a record names the one this save changed, or it answers another save.
    const fnd::Value& named = fnd::lookup(data, request.recordKey);
    if (!named.is_null() && !fnd::isEqual(named, request.recordId)) return false;
  }
  if (!request.added.is_null()) {
    // An add's answer carries what the add sent: another value is the answer to another add.
    const fnd::Value& carried = fnd::lookup(data, request.addKey);
    if (!carried.is_null() && !sameAsSent(carried, request.added)) return false;
  }
  if (request.modified.is_object()) {
    // A modify's answer carries what the modify sent: another value is the answer to another modify
    // of the same record.
    for (const std::string& k : request.modifyKeys) {
      const fnd::Value& carried = fnd::lookup(data, k);
      if (!carried.is_null() && !sameAsSent(carried, fnd::lookup(request.modified, k))) return false;
    }
  }
  return true;
}

WaitingSaves::Ticket WaitingSaves::pair(std::span<const uint8_t> payload, ConnectionId from) {
  // Nothing waits (the usual case): the frame is not even read.
  if (saves_.empty() || from == 0) return 0;
  const auto reply = parseCloudMessage(payload);
  if (!reply) return 0;
  for (auto it = saves_.begin(); it != saves_.end(); ++it) {
    const SaveRequest& r = it->request;
    if (it->connection != from || !isReplyTo(*reply, r.keyword, r.active) || !isFromThisPhone(*reply, r.mac) ||
        !consistentWith(r, *reply)) {
      continue;
    }
    const Save answered = std::move(*it);
    saves_.erase(it);
    // Past its age the answer ends its request and is nobody's.
    if (fnd::now() - answered.since >= answered.age) return 0;
    if (auto place = answered.place.lock()) place->reply = *reply;
    return answered.ticket;
  }
  return 0;
}
