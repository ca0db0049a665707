#include "core/save_confirmation.h"

#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "platform/foundation/text.h"

namespace {

// A carried value is what was sent, or, for texts, its percent-escaped form.
bool sameAsSent(const fnd::Value& carried, const fnd::Value& sent) {
  if (fnd::isEqual(carried, sent)) return true;
  if (!carried.is_string() || !sent.is_string()) return false;
  // percentDecoded gives the empty text for a damaged escape: never taken as a match.
  const std::string decoded = fnd::percentDecoded(carried.get_ref<const std::string&>());
  return !decoded.empty() && decoded == sent.get_ref<const std::string&>();
}

}  // namespace

void SaveConfirmation::sent(int64_t keyword, int64_t active, const fnd::Value& msgData) {
  Pending p{keyword, active, fnd::Value(), fnd::Value(), fnd::Value()};
  if (active == ActiveModify) {
    p.recordId = fnd::lookup(msgData, key_);
    p.modified = fnd::Value::object();
    for (const std::string& k : modifyKeys_) p.modified[k] = fnd::lookup(msgData, k);
  } else {
    p.added = fnd::lookup(msgData, addKey_);
  }
  pending_ = std::move(p);
}

bool SaveConfirmation::take(const fnd::Value& reply, std::string_view clientMac) {
  if (!pending_ || !reply.is_object()) return false;
  if (!isReplyTo(reply, pending_->keyword, pending_->active) || !isFromThisPhone(reply, clientMac)) return false;
  const fnd::Value& data = fnd::lookup(reply, "MsgData");
  if (!pending_->recordId.is_null()) {
    // A reply that names a record names the one this save changed, or it answers another save.
    const fnd::Value& named = fnd::lookup(data, key_);
    if (!named.is_null() && !fnd::isEqual(named, pending_->recordId)) return false;
  }
  if (!pending_->added.is_null()) {
    // An add's answer carries what the add sent: another value is the answer to another add.
    const fnd::Value& carried = fnd::lookup(data, addKey_);
    if (!carried.is_null() && !fnd::isEqual(carried, pending_->added)) return false;
  }
  if (pending_->modified.is_object()) {
    // A modify's answer carries what the modify sent: another value is the answer to another modify
    // of the same record.
    for (const std::string& k : modifyKeys_) {
      const fnd::Value& carried = fnd::lookup(data, k);
      if (!carried.is_null() && !sameAsSent(carried, fnd::lookup(pending_->modified, k))) return false;
    }
  }
  pending_.reset();
  return true;
}
