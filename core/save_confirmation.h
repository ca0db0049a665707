// SaveConfirmation: which reply answers an editor's own save.
//
// Every editor of a home record (scene, security mode, schedule, room, user, camera entry, panel
// keys) closes with its success text when the host confirms its save. The link delivers each reply
// to whichever screen holds it, so an editor also sees answers that are not its own: a late answer
// to a save made in an editor already left behind (save scene 402, go back, open 401 and type: the
// answer for 402 reaches 401's editor), or another editor's. Taking such an answer would close the
// editor as saved while the host kept its record unchanged, and lose what was typed.
//
// So an editor waits for an answer only once it has sent its own save, and takes only the answer of
// that save: this phone's "Mac", the save's Keyword and Active, and, when the save modifies a known
// record and the reply names a record under the editor's key, that same record. An add cannot know
// the id the host will give its new record, but the host's answer to an add carries what the add
// sent (a success the stored record, a refusal or an offline host's answer the request itself): when
// the reply carries the field that tells one add from another (what the person typed as its name,
// or the key they typed: a camera's "did", a user's "user_name", a contact's "number"), it is the
// one this add sent. So a late answer to an add made in an editor already left behind (add "First",
// go back, add "Second") is not taken as the answer to "Second": neither its success nor its
// refusal. A reply that carries no such field is taken as the first answer after the add.
//
// Two modifies of one record share its id, so the id alone does not tell them apart: save scene
// 401 as "A", go back, open 401 again and save it as "B" (or save "B" in the same editor while the
// answer to "A" is on its way); the late success of "A" would close the editor of "B" as saved
// while the host holds "A". A modify's answer carries the record as the host stores it (or, refused,
// the request): each of the editor's modify fields that the reply carries (the texts a person
// changes: a name, a camera's alias, user and password, a user's password, a contact's message)
// must be what this modify sent. The host may keep a name percent-escaped, so a carried text that
// percent-decodes (as UTF-8) to the text sent counts as the same. A reply that carries none of the
// fields is taken as the first answer after the modify. Lists a save sends (actions, songs, keys)
// are never compared: the host answers with them merged into what it holds.
//
// The answer is taken once, whatever its Result; the editor then reads the Result (only a positive
// one is a success) and may save again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

class SaveConfirmation {
 public:
  // recordKey: the key of MsgData under which the editor's family names a record ("scene_id",
  // "alarm_id", "timer_id", "room_id", "did", "remoteId", "user_name"). addKey: the key of MsgData
  // that tells one add of the family from another ("name", "room_name"; "did", "user_name" and
  // "number" where the person types the record's key). modifyKeys: the keys of MsgData that tell one
  // modify of a record from another: what the person changes in the editor.
  SaveConfirmation(std::string recordKey, std::string addKey, std::vector<std::string> modifyKeys)
      : key_(std::move(recordKey)), addKey_(std::move(addKey)), modifyKeys_(std::move(modifyKeys)) {}

  // The editor has sent a save: its Keyword, Active and MsgData as sent. A modify (ActiveModify)
  // names the record it changes in msgData under the record key and is told apart from another
  // modify by msgData's values under the modify keys; any other save is an add, told apart by
  // msgData's value under the add key.
  void sent(int64_t keyword, int64_t active, const fnd::Value& msgData);

  // True when `reply` answers the save waiting for its answer (see above); the answer is then taken
  // and nothing waits any more. False, changing nothing, for every other message.
  bool take(const fnd::Value& reply, std::string_view clientMac);

  bool waiting() const { return pending_.has_value(); }
  // Nothing waits any more (the editor is left, or its save could not be sent).
  void forget() { pending_.reset(); }

  const std::string& recordKey() const { return key_; }

 private:
  struct Pending {
    int64_t keyword;
    int64_t active;
    fnd::Value recordId;  // null for an add
    fnd::Value added;     // an add's value under the add key (null for a modify)
    fnd::Value modified;  // a modify's values under the modify keys (null for an add)
  };
  std::string key_;
  std::string addKey_;
  std::vector<std::string> modifyKeys_;
  std::optional<Pending> pending_;
};
