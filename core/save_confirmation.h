// SaveConfirmation: which reply answers an editor's own save.
//
// Every editor of a home record (scene, security mode, schedule, room, user, camera entry, panel
// keys, remote, linked switch, contact, the sensor form's add) closes with its success text when the
// host confirms its save. The link delivers each reply to whichever screen holds it, so an editor
// also sees answers that are not its own: a late answer to a save made in an editor already left
// behind (save scene 402, go back, open 401 and type: the answer for 402 reaches 401's editor), to
// an earlier save of the same record (save 401, go back, open 401 again and save: most edits keep
// the name, so the answers look alike), or another editor's. Taking such an answer would close the
// editor as saved while the host kept something else, and lose what was typed.
//
// So a save waits for its answer in the link's WaitingSaves (core/waiting_saves.h), which pairs each
// frame the link hands out with the oldest waiting save it may answer, whichever screen holds the
// link: the answer to a save made in an editor already left ends that save there and is nobody's
// here. An editor acts only on the answer to its last save; the answer to an earlier save of its
// own ends that save and shows nothing.
//
// Each save leaves the link a place for its answer, held here: an editor covered by a screen it
// opened (an action row's device screen, the QR scanner) when its answer comes finds the answer
// there once it is shown again (kept()), and acts on it then. The next save empties it.
//
// Each editor names the keys of MsgData that tell its saves apart: the record key under which its
// family names a record ("scene_id", "alarm_id", "timer_id", "room_id", "did", "remoteId",
// "user_name", "number"), the add key that tells one add from another (what the person typed as the
// name, or the key they typed: a camera's "did", a user's "user_name", a contact's "number"), and
// the modify keys that tell one modify of a record from another (the texts a person changes: a
// name, a camera's alias, user and password, a user's password, a contact's message).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cloud_link.h"
#include "core/waiting_saves.h"
#include "platform/foundation/value.h"

class SaveConfirmation {
 public:
  // `age`: how long after the link took a save its answer is still the save's (WaitingSaves).
  SaveConfirmation(std::string recordKey, std::string addKey, std::vector<std::string> modifyKeys,
                   fnd::Duration age = WaitingSaves::kLongestWait)
      : key_(std::move(recordKey)), addKey_(std::move(addKey)), modifyKeys_(std::move(modifyKeys)), age_(age) {}

  // What a save of this editor sent, as WaitingSaves compares it: a modify (ActiveModify) names the
  // record it changes in msgData under the record key and is told apart from another modify by
  // msgData's values under the modify keys; any other save is an add, told apart by msgData's value
  // under the add key.
  SaveRequest request(int64_t keyword, int64_t active, const fnd::Value& msgData, std::string mac) const;

  // The write of a save: hands the link the request with the onDropped and onCarried it is given,
  // and says whether the link took it (CloudRequestBuilder::send).
  using Write = std::function<bool(std::function<void()> onDropped, std::function<void(ConnectionId)> onCarried)>;
  // Sends a save through `write` and, once the link has taken it, waits for its answer on `link`
  // (ParentViewController::sendSave). False when the link did not take it; the save sent before
  // (if any) is then still the one this editor waits for.
  bool send(SingelSocket& link, int64_t keyword, int64_t active, const fnd::Value& msgData, std::string mac,
            const Write& write);

  // True while the link hands out the answer to this editor's last save (given within its age).
  bool answering() const;
  // As answering(); the answer is then taken and nothing waits any more.
  bool take();
  // The answer to this editor's last save, left in its place while another screen got the frame
  // (or while this one was covered); taken once. None when no such answer came.
  std::optional<fnd::Value> kept();

  // This editor's last save waits for its answer.
  bool waiting() const;
  // This editor no longer waits (the save itself still waits for its answer in the link).
  void forget() {
    last_ = 0;
    place_.reset();
  }

  const std::string& recordKey() const { return key_; }

 private:
  std::string key_;
  std::string addKey_;
  std::vector<std::string> modifyKeys_;
  fnd::Duration age_;
  std::weak_ptr<SingelSocket> link_;
  WaitingSaves::Ticket last_ = 0;
  std::shared_ptr<AnswerPlace> place_;  // the last save's, while it may still be answered
};
