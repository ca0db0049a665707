// The music host's KeywordMusic (4608) requests and replies, shared by the list screen, the music
// screen and the player.
//
// Requests carry one of two MsgData shapes:
//   song reference: exactly {"name", "id", "mode": 2, "room_id": 0}
//   state data: {"name", "isplay", "mode", "id", "room_id", "state", "timeall", "timenow", "voice"},
//     in this order; the queries send every value 0 and "name" "".
// Replies come in three forms: a mode reply (Active 9 or 41, MsgData {"mode", ...}; an Active 9
// reply is then read as a state report too), a song-list batch ("MsgData1" {"infor": n}, MsgData
// an array of songs; "infor" 2 marks the last batch) and a state report (MsgData a state object).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "platform/foundation/value.h"

namespace music {

inline constexpr int64_t kKeywordMusic = 4608;
inline constexpr int64_t kPause = 2, kPlay = 3, kPrevious = 4, kNext = 5, kPlayChosen = 8, kQueryMode = 9,
                         kNextPlayMode = 11, kQueryState = 12, kVolume = 29, kSeek = 30, kSetSource = 41;

// Sources: 1 line input, 2 the host's own songs (the only source with a song list), 3 streaming.
inline constexpr int64_t kSourceLineIn = 1, kSourceSongs = 2, kSourceStreaming = 3;

fnd::Value songRef(const fnd::Value& name, const fnd::Value& id);
inline fnd::Value songRef(const MusicModel& song) { return songRef(song.name(), song.id()); }

struct StateData {
  fnd::Value name = "";
  fnd::Value isplay = 0;
  fnd::Value mode = 0;
  fnd::Value id = 0;
  fnd::Value room_id = 0;
  fnd::Value state = 0;
  fnd::Value timeall = 0;
  fnd::Value timenow = 0;
  fnd::Value voice = 0;
  fnd::Value toValue() const;
};
// The query of the source mode and state (Active 9 and 12), or the source request (Active 41).
fnd::Value queryData(int64_t mode = 0);

// Decodes a music reply and applies the screens' common first steps: nothing unless "Result" is
// 1; then the whole message to the store; then nothing unless "Keyword" is 4608. "Mac" is not
// looked at: every phone's music replies update every music screen.
std::optional<fnd::Value> acceptReply(const std::vector<uint8_t>& data);

bool isModeReply(const fnd::Value& message);
// A mode reply's source, when it is 1 to 3.
std::optional<int64_t> sourceOf(const fnd::Value& message);

struct Batch {
  int64_t infor = 0;
  std::vector<std::shared_ptr<MusicModel>> songs;  // object elements only, in order
  bool last() const { return infor == 2; }
};
// Whether the message carries "MsgData1" at all, and the batch when that is an object.
bool hasBatchMark(const fnd::Value& message);
std::optional<Batch> batchOf(const fnd::Value& message);
// A state report's MsgData (an object), else nothing.
std::optional<fnd::Value> stateOf(const fnd::Value& message);

// The whole seconds of a position given as a fraction of the song's length: the product taken in
// double and kept within 0..timeall before it becomes an integer, so a huge reported length never
// overflows into a negative position.
int64_t positionSeconds(double fraction, int64_t timeall);

// "%02ld:%02ld" of whole seconds (negative shows 00:00).
std::string timeText(int64_t seconds);

// Song ids compared as the store compares them: by kind and value (a text "1" is not the number
// 1; the numbers 1 and 1.0 are one id). Keeps a song list's ids for lookups in constant time.
class SongIndex {
 public:
  bool contains(const fnd::Value& id) const { return index_.count(key(id)) != 0; }
  // The first position of the id, or -1.
  long positionOf(const fnd::Value& id) const;
  void add(const fnd::Value& id);
  std::size_t size() const { return count_; }
  static std::string key(const fnd::Value& id);

 private:
  std::map<std::string, long> index_;
  std::size_t count_ = 0;
};

// The neighbours of the current song in a list: the next (the first after the last; the current
// song itself when it is not in the list) and the previous (the last before the first; the current
// song itself when it is not in the list or the list is empty).
fnd::Value nextSong(const std::vector<std::shared_ptr<MusicModel>>& songs, long position, const fnd::Value& name,
                    const fnd::Value& id);
fnd::Value previousSong(const std::vector<std::shared_ptr<MusicModel>>& songs, long position,
                        const fnd::Value& name, const fnd::Value& id);

}  // namespace music
