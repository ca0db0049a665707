/*
 * Builds the MsgData of music requests, sorts and reads the replies, and finds a song's neighbours
 * in a list. A reply passes acceptReply() first; the predicates and optional-returning readers
 * then tell its form. SongIndex supplies the position that nextSong() and previousSong() take.
 */
#include "home/music_requests.h"

#include <cmath>
#include <cstdio>

#include "core/cloud_message.h"

namespace music {

fnd::Value songRef(const fnd::Value& name, const fnd::Value& id) {
  fnd::Value d = fnd::Value::object();
  d["name"] = name;
  d["id"] = id;
  d["mode"] = 2;
  d["room_id"] = 0;
  return d;
}

fnd::Value StateData::toValue() const {
  fnd::Value d = fnd::Value::object();
  d["name"] = name;
  d["isplay"] = isplay;
  d["mode"] = mode;
  d["id"] = id;
  d["room_id"] = room_id;
  d["state"] = state;
  d["timeall"] = timeall;
  d["timenow"] = timenow;
  d["voice"] = voice;
  return d;
}

fnd::Value queryData(int64_t mode) {
  StateData d;
  d.mode = mode;
  return d.toValue();
}

std::optional<fnd::Value> acceptReply(const std::vector<uint8_t>& data) {
  auto message = parseCloudMessage(data);
  if (!message || fnd::asInt64(fnd::lookup(*message, "Result")) != 1) return std::nullopt;
  handToStore(*message, StoreRule::OkOnly);
  if (!fnd::isEqual(fnd::lookup(*message, "Keyword"), fnd::Value(kKeywordMusic))) return std::nullopt;
  return message;
}

bool isModeReply(const fnd::Value& message) {
  const int64_t active = activeOf(message);
  return active == kQueryMode || active == kSetSource;
}

std::optional<int64_t> sourceOf(const fnd::Value& message) {
  const fnd::Value& mode = fnd::lookup(fnd::lookup(message, "MsgData"), "mode");
  if (!mode.is_number()) return std::nullopt;
  const int64_t m = fnd::asInt64(mode);
  // The double comparison rejects fractions: 2.0 passes as 2, while 2.5 equals no whole number and
  // gives nothing.
  if (m < 1 || m > 3 || fnd::asDouble(mode) != static_cast<double>(m)) return std::nullopt;
  return m;
}

bool hasBatchMark(const fnd::Value& message) { return message.is_object() && message.contains("MsgData1"); }

// A marked message yields a batch even when MsgData is not an array; its song list is then empty,
// but last() can still be read.
std::optional<Batch> batchOf(const fnd::Value& message) {
  const fnd::Value& mark = fnd::lookup(message, "MsgData1");
  if (!mark.is_object()) return std::nullopt;
  Batch batch;
  batch.infor = fnd::asInt64(fnd::lookup(mark, "infor"));
  const fnd::Value& songs = fnd::lookup(message, "MsgData");
  if (songs.is_array()) {
    for (const auto& element : songs) {
      if (!element.is_object()) continue;
      auto song = std::make_shared<MusicModel>();
      song->setValuesForKeysWithDictionary(element);
      batch.songs.push_back(std::move(song));
    }
  }
  return batch;
}

std::optional<fnd::Value> stateOf(const fnd::Value& message) {
  const fnd::Value& state = fnd::lookup(message, "MsgData");
  if (!state.is_object()) return std::nullopt;
  return state;
}

// Half of 245 seconds is 122.5, cut to 122; a fraction of 1.2 gives 245 and a negative one 0.
int64_t positionSeconds(double fraction, int64_t timeall) {
  if (timeall <= 0) return 0;
  const double p = fraction * static_cast<double>(timeall);
  if (!(p > 0)) return 0;  // a NaN too
  // The double of a length near the 64-bit limit rounds up past it: compared there, converted never.
  if (p >= static_cast<double>(timeall)) return timeall;
  return static_cast<int64_t>(p);
}

std::string timeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // Minutes do not roll over into hours: 3725 seconds gives "62:05".
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// The prefix keeps the kinds apart: text "1" gives "s1", 1 and 1.0 both give "n1", and 1.5 gives a
// "d" key. Below 9e15 a double still holds whole numbers exactly, so the integer form loses
// nothing.
std::string SongIndex::key(const fnd::Value& id) {
  if (id.is_string()) return "s" + id.get<std::string>();
  if (id.is_number()) {
    const double d = fnd::asDouble(id);
    if (id.is_number_integer() || (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9e15)) {
      return "n" + std::to_string(id.is_number_unsigned() ? static_cast<long long>(id.get<uint64_t>())
                                                           : fnd::asInt64(id));
    }
    return "d" + id.dump();
  }
  return "o" + id.dump();
}

long SongIndex::positionOf(const fnd::Value& id) const {
  const auto it = index_.find(key(id));
  return it == index_.end() ? -1 : it->second;
}

void SongIndex::add(const fnd::Value& id) {
  // emplace leaves an existing key alone, so the first position wins. The count still rises,
  // keeping later positions in step with the list: ids A, B, A give A 0, B 1 and a size of 3.
  index_.emplace(key(id), static_cast<long>(count_));
  ++count_;
}

fnd::Value nextSong(const std::vector<std::shared_ptr<MusicModel>>& songs, long position, const fnd::Value& name,
                    const fnd::Value& id) {
  // Catches the -1 of positionOf() and an empty list, so front() below is reached only with songs
  // present.
  if (position < 0 || position >= static_cast<long>(songs.size())) return songRef(name, id);
  const auto& next = position + 1 < static_cast<long>(songs.size()) ? songs[position + 1] : songs.front();
  return songRef(*next);
}

fnd::Value previousSong(const std::vector<std::shared_ptr<MusicModel>>& songs, long position,
                        const fnd::Value& name, const fnd::Value& id) {
  if (position < 0 || position >= static_cast<long>(songs.size())) return songRef(name, id);
  // In a list of three, position 0 wraps to song 2; a single song is its own neighbour.
  const auto& previous = position > 0 ? songs[position - 1] : songs.back();
  return songRef(*previous);
}

}  // namespace music
