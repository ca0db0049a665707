/*
 * Registers an editor's save with the link and recognises the reply that belongs to it. send()
 * adds the save to the link's waiting saves, writes it and, once the link has taken it, remembers
 * the ticket and the answer place. answering() and take() compare that ticket with the frame being
 * handed out, while kept() collects a reply left in the place. take() and kept() both finish
 * through forget(), so one answer is acted on once.
 */
#include "core/save_confirmation.h"

#include "core/cloud_protocol.h"

SaveRequest SaveConfirmation::request(int64_t keyword, int64_t active, const fnd::Value& msgData,
                                      std::string mac) const {
  SaveRequest r;
  r.keyword = keyword;
  r.active = active;
  r.mac = std::move(mac);
  r.recordKey = key_;
  r.addKey = addKey_;
  r.modifyKeys = modifyKeys_;
  if (active == ActiveModify) {
    r.recordId = fnd::lookup(msgData, key_);
    r.modified = fnd::Value::object();
    for (const std::string& k : modifyKeys_) r.modified[k] = fnd::lookup(msgData, k);
  } else {
    r.added = fnd::lookup(msgData, addKey_);
  }
  return r;
}

bool SaveConfirmation::send(SingelSocket& link, int64_t keyword, int64_t active, const fnd::Value& msgData,
                            std::string mac, const Write& write) {
  auto place = std::make_shared<AnswerPlace>();
  // Added before the write, since both callbacks carry the ticket; a refused write takes the entry
  // out again.
  const WaitingSaves::Ticket ticket =
      link.waitingSaves().add(request(keyword, active, msgData, std::move(mac)), age_, place);
  // The link may outlive this editor, and the editor the link: each side reaches the other weakly.
  std::weak_ptr<SingelSocket> weak = link.weak_from_this();
  const bool taken = write(
      [weak, ticket] {
        if (auto l = weak.lock()) l->waitingSaves().end(ticket);
      },
      [weak, ticket](ConnectionId connection) {
        if (auto l = weak.lock()) l->waitingSaves().carried(ticket, connection);
      });
  if (!taken) {
    link.waitingSaves().end(ticket);
    return false;
  }
  link_ = weak;
  last_ = ticket;
  place_ = std::move(place);
  return true;
}

bool SaveConfirmation::answering() const {
  auto link = link_.lock();
  // Without the test for 0, an editor that waits for nothing would match a link that reports 0.
  return link && last_ != 0 && link->frameAnswers() == last_;
}

bool SaveConfirmation::take() {
  if (!answering()) return false;
  forget();
  return true;
}

std::optional<fnd::Value> SaveConfirmation::kept() {
  if (!place_ || !place_->reply) return std::nullopt;
  // Moved out before forget(), which drops this editor's hold on the place the reply lives in.
  std::optional<fnd::Value> reply = std::move(place_->reply);
  forget();
  return reply;
}

bool SaveConfirmation::waiting() const {
  auto link = link_.lock();
  return link && link->waitingSaves().waiting(last_);
}
