#include "core/save_confirmation.h"

#include "core/cloud_message.h"
#include "core/cloud_protocol.h"

void SaveConfirmation::sent(int64_t keyword, int64_t active, const fnd::Value& msgData) {
  const bool modify = active == ActiveModify;
  pending_ = Pending{keyword, active, modify ? fnd::lookup(msgData, key_) : fnd::Value(),
                     modify ? fnd::Value() : fnd::lookup(msgData, addKey_)};
}

bool SaveConfirmation::take(const fnd::Value& reply, std::string_view clientMac) {
  if (!pending_ || !reply.is_object()) return false;
  if (!isReplyTo(reply, pending_->keyword, pending_->active) || !isFromThisPhone(reply, clientMac)) return false;
  if (!pending_->recordId.is_null()) {
    // A reply that names a record names the one this save changed, or it answers another save.
    const fnd::Value& named = fnd::lookup(fnd::lookup(reply, "MsgData"), key_);
    if (!named.is_null() && !fnd::isEqual(named, pending_->recordId)) return false;
  }
  if (!pending_->added.is_null()) {
    // An add's answer carries what the add sent: another value is the answer to another add.
    const fnd::Value& carried = fnd::lookup(fnd::lookup(reply, "MsgData"), addKey_);
    if (!carried.is_null() && !fnd::isEqual(carried, pending_->added)) return false;
  }
  pending_.reset();
  return true;
}
