/*
 * Shows the state that the music host reports and turns taps and slider moves into requests to it.
 * dataFromServer is the centre: it fills the widgets, keeps the song's id, name and length for
 * later requests, and restarts the one-second timer while the host plays. Between reports that
 * timer only advances the slider and the time text. Play state and mode image change when a report
 * arrives, not when a key is tapped.
 */
#include "home/PlayerViewController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/image.h"
#include "platform/ui/window.h"

namespace {

// Indexed by the mode number in a report, 0 to 3, so the order must stay as it is.
const char* const kModeImages[] = {"third_mode_sequence", "third_mode_random", "third_mode_repeat_all",
                                   "third_mode_repeat_single"};

ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }

}  // namespace

PlayerViewController::~PlayerViewController() { stopTimer(); }

// The index is rebuilt in list order, so that a position found in it fits dataSource_; the two
// must change together. Entries must not be null, as each one's id is read.
void PlayerViewController::setDataSource(std::vector<std::shared_ptr<MusicModel>> songs) {
  dataSource_ = std::move(songs);
  index_ = music::SongIndex();
  for (const auto& song : dataSource_) index_.add(song->id());
}

void PlayerViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  const auto s = screenSize();
  auto self = this->self<PlayerViewController>();
  singelSocket = SingelSocket::sharedInstance();
  // Set before the query at the end of this method, so that its reply has a receiver.
  singelSocket->setDelegate(self);

  nameLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 80, s.width - 40, 30));
  curTime_ = std::make_shared<ui::Label>(ui::Rect(20, 330, 60, 20));
  totalTime_ = std::make_shared<ui::Label>(ui::Rect(s.width - 80, 330, 60, 20));
  for (auto& l : {nameLabel_, curTime_, totalTime_}) view()->addSubview(l);
  playSlider_ = std::make_shared<ui::Slider>(ui::Rect(20, 300, s.width - 40, 30));
  // The slider holds the played fraction of the song, not seconds.
  playSlider_->setMinimumValue(0);
  playSlider_->setMaximumValue(1);
  playSlider_->setThumbImage(ui::Image::imageNamed("playback_playingbar_seekbar_thumb_default"), ui::ControlStateNormal);
  // Dragging only updates the time text; the seek request goes out once, on release.
  playSlider_->addTarget(self, &PlayerViewController::musicPlaySliderChangeHandle, ui::ControlEventValueChanged);
  playSlider_->addTarget(self, &PlayerViewController::sliderSeek, ui::ControlEventTouchUpInside);
  view()->addSubview(playSlider_);

  // playHandle tells its three keys apart by tag: 100 previous, 101 play or pause, 102 next. Keys
  // with an action of their own get 0.
  auto key = [&](long tag, ui::Rect frame, void (PlayerViewController::*action)(ui::Button*)) {
    auto b = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    b->setTag(tag);
    b->addTarget(self, action, ui::ControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
  };
  key(100, ui::Rect(s.width / 2 - 110, 380, 60, 60), &PlayerViewController::playHandle);
  playBtn_ = key(101, ui::Rect(s.width / 2 - 30, 380, 60, 60), &PlayerViewController::playHandle);
  key(102, ui::Rect(s.width / 2 + 50, 380, 60, 60), &PlayerViewController::playHandle);
  modeBtn_ = key(0, ui::Rect(20, 460, 50, 50), &PlayerViewController::modeHandle);
  key(0, ui::Rect(s.width - 70, 460, 50, 50), &PlayerViewController::volumeHandle);

  // The volume panel stands upright: its slider runs upwards. The host's volume scale is 0-100.
  volumeView_ = std::make_shared<ui::View>(ui::Rect(s.width - 140, 330, 200, 40));
  volumeView_->setTransform(ui::AffineTransform::rotation(-std::numbers::pi / 2));
  volumeView_->setHidden(true);
  voiceSlider_ = std::make_shared<ui::Slider>(ui::Rect(10, 5, 180, 30));
  voiceSlider_->setMinimumValue(0);
  voiceSlider_->setMaximumValue(100);
  voiceSlider_->setThumbImage(ui::Image::imageNamed("playback_playingbar_seekbar_thumb_default"), ui::ControlStateNormal);
  voiceSlider_->addTarget(self, &PlayerViewController::changeVolume, ui::ControlEventTouchUpInside);
  volumeView_->addSubview(voiceSlider_);
  view()->addSubview(volumeView_);

  // Comes last because dataFromServer writes to the widgets without checking that they exist.
  send(music::kQueryMode, music::queryData());
}

void PlayerViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Nothing runs on a screen that has left.
  stopTimer();
}

void PlayerViewController::send(int64_t active, const fnd::Value& data) {
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  builder_.send(*singelSocket, music::kKeywordMusic, active, 0, data);
}

void PlayerViewController::stopTimer() {
  timer_.cancel();
  // The empty handle makes progressRunning() false and a repeated stop harmless.
  timer_ = fnd::TimerHandle();
}

music::StateData PlayerViewController::current(int64_t timenow, const fnd::Value& voice) const {
  music::StateData d;
  d.name = _musicName.is_null() ? fnd::Value("") : _musicName;
  d.isplay = 1;
  d.id = _musicId.is_null() ? fnd::Value(0) : _musicId;
  d.timeall = _timeall;
  d.timenow = timenow;
  d.voice = voice;
  return d;
}

void PlayerViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = music::acceptReply(data);
  if (!message) return;
  const fnd::Value& m = *message;
  // Replies to a source change and replies with a batch mark leave the player as it is.
  if (activeOf(m) == music::kSetSource || music::hasBatchMark(m)) return;
  auto state = music::stateOf(m);
  if (!state) return;
  // Stored first, since the slider value below depends on it: with timeall 240 and timenow 60 the
  // slider stands at 0.25.
  _timeall = fnd::asInt64(fnd::lookup(*state, "timeall"));
  totalTime_->setText(music::timeText(_timeall));
  const int64_t timenow = fnd::asInt64(fnd::lookup(*state, "timenow"));
  curTime_->setText(music::timeText(timenow));
  // No length: the position has no value; the slider stands at 0.
  playSlider_->setValue(_timeall > 0 ? static_cast<float>(fnd::asDouble(fnd::lookup(*state, "timenow"))) /
                                           static_cast<float>(fnd::asDouble(fnd::lookup(*state, "timeall")))
                                     : 0.0);
  voiceSlider_->setValue(static_cast<float>(fnd::asDouble(fnd::lookup(*state, "voice"))));
  const fnd::Value& name = fnd::lookup(*state, "name");
  nameLabel_->setText(name.is_string() ? name.get<std::string>() : "");
  // Kept as received. If the id or name is null, playHandle ignores its keys.
  _musicId = fnd::lookup(*state, "id");
  _musicName = name;
  const fnd::Value& playMode = fnd::lookup(*state, "state");
  const int64_t mode = fnd::asInt64(playMode);
  // The type test keeps a value that is no number from passing as mode 0, and the range test
  // guards the array of four.
  if (playMode.is_number() && mode >= 0 && mode <= 3) {
    modeBtn_->setBackgroundImage(ui::Image::imageNamed(kModeImages[mode]), ui::ControlStateNormal);
  }
  // Stopping first keeps two timers from advancing the slider at double speed when reports follow
  // each other.
  stopTimer();
  if (fnd::asInt64(fnd::lookup(*state, "isplay")) == 1) {
    playBtn_->setSelected(true);
    // A weak reference, so a running timer does not keep the screen alive.
    std::weak_ptr<PlayerViewController> weak = self<PlayerViewController>();
    timer_ = fnd::MainQueue::main().repeat(std::chrono::seconds(1), [weak] {
      if (auto s = weak.lock()) s->changeSliderValueWithTimer();
    });
  } else {
    playBtn_->setSelected(false);
  }
}

// One tick adds one second's share of the length: for 240 seconds, 1/240. The clamp holds the
// slider at the end until the host reports again, and the length test avoids dividing by zero.
void PlayerViewController::changeSliderValueWithTimer() {
  if (_timeall <= 0) return;
  const float value = static_cast<float>(playSlider_->value() + 1.0 / static_cast<double>(_timeall));
  playSlider_->setValue(std::clamp(value, 0.0f, 1.0f));
  curTime_->setText(music::timeText(music::positionSeconds(playSlider_->value(), _timeall)));
}

void PlayerViewController::musicPlaySliderChangeHandle(ui::Slider* sender) {
  if (!sender) return;
  curTime_->setText(music::timeText(music::positionSeconds(sender->value(), _timeall)));
}

void PlayerViewController::sliderSeek(ui::Slider* sender) {
  if (!sender) return;
  // Without a length a position means nothing, so the slider returns to 0 and no request is sent.
  if (_timeall <= 0) {
    sender->setValue(0);
    return;
  }
  const auto p = music::positionSeconds(sender->value(), _timeall);
  curTime_->setText(music::timeText(p));
  // The volume goes along as a whole number, its fraction cut off: 42.7 is sent as 42.
  send(music::kSeek, current(p, static_cast<int64_t>(voiceSlider_->value())).toValue());
}

// The request carries the position as well, worked out from the slider, which the timer keeps
// moving between reports.
void PlayerViewController::changeVolume(ui::Slider* sender) {
  if (!sender) return;
  const auto p = music::positionSeconds(playSlider_->value(), _timeall);
  send(music::kVolume, current(p, sender->value()).toValue());
}

// Names only the song and no target mode; the button's image waits for the host's report.
void PlayerViewController::modeHandle(ui::Button*) {
  send(music::kNextPlayMode, music::songRef(_musicName.is_null() ? fnd::Value("") : _musicName,
                                            _musicId.is_null() ? fnd::Value(0) : _musicId));
}

void PlayerViewController::volumeHandle(ui::Button*) { volumeView_->setHidden(!volumeView_->isHidden()); }

void PlayerViewController::playHandle(ui::Button* sender) {
  if (!sender || _musicId.is_null() || _musicName.is_null()) return;
  // Looked up at each tap, because a report may have changed the current song since the last one.
  const long position = index_.positionOf(_musicId);
  switch (sender->tag()) {
    case 101:
      // The selected state was set by the last report: selected means playing, so the tap asks for
      // a pause.
      send(sender->isSelected() ? music::kPause : music::kPlay, music::songRef(_musicName, _musicId));
      break;
    case 102: send(music::kNext, music::nextSong(dataSource_, position, _musicName, _musicId)); break;
    case 100: send(music::kPrevious, music::previousSong(dataSource_, position, _musicName, _musicId)); break;
    default: break;
  }
}
