/*
 * Controls the host's music from a player screen: lists the songs, shows the current one's
 * progress and sends transport, seek, volume, play-mode and source requests. Replies enter through
 * dataFromServer, which fills the song list or sets the widgets from a play state; while a song
 * plays, a one-second timer moves the slider on between states. The two sliders hold fractions
 * from 0 to 1 and are themselves the stored position and volume, so sendVolume and audioPlayHandle
 * read them back to build their requests. viewDidLoad has to run first, and viewWillDisappear
 * stops the timer.
 */
#include "home/MusicViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/localization.h"
#include "platform/media/system_volume.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/window.h"
#include "shell/UITableView+line.h"

namespace {

// Index plus one is the source number. musicModeClick compares button titles with these strings,
// so the buttons have to take their titles from this same array.
const char* const kSourceTitles[] = {"Audio_in", "SD/USB", "DLNA/Airplay"};
// Indexed by the play mode in a state reply, 0 to 3; the order follows the host's numbering and
// cannot be changed here alone.
const char* const kModeImages[] = {"order_f", "music_cycle_roll", "music_cycle_list", "single_cycle_f"};

ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }

}  // namespace

MusicViewController::~MusicViewController() {
  stopTimer();
  refreshEnd_.cancel();
}

void MusicViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto self = this->self<MusicViewController>();
  singelSocket = SingelSocket::sharedInstance();
  singelSocket->setDelegate(self);
  setTitle(fnd::localized("music"));
  _canSendSearch = true;
  const auto s = screenSize();

  musicListView_ = std::make_shared<ui::TableView>(ui::Rect(0, 64, s.width, 250));
  musicListView_->registerClass([] { return std::make_shared<ui::TableViewCell>(); }, "cell");
  view()->addSubview(musicListView_);
  bgView_ = std::make_shared<ui::View>(ui::Rect(0, 64, s.width, 250));
  stateImageView_ = std::make_shared<ui::ImageView>(ui::Rect(s.width / 2 - 40, 40, 80, 80));
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 130, s.width, 30));
  tipsLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 170, s.width, 30));
  for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{stateImageView_, titleLabel_, tipsLabel_}) bgView_->addSubview(v);
  bgView_->setHidden(true);
  view()->addSubview(bgView_);

  isPMLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 320, s.width - 40, 25));
  timeNowLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 385, 60, 20));
  timeAllLabel_ = std::make_shared<ui::Label>(ui::Rect(s.width - 80, 385, 60, 20));
  for (auto& l : {isPMLabel_, timeNowLabel_, timeAllLabel_}) view()->addSubview(l);
  playSlider_ = std::make_shared<ui::Slider>(ui::Rect(20, 350, s.width - 40, 30));
  playSlider_->setMinimumValue(0);
  playSlider_->setMaximumValue(1);
  // The two events split the work: dragging only rewrites the time label, and letting go sends one
  // seek, so a drag does not flood the host with requests.
  playSlider_->addTarget(self, &MusicViewController::musicPlaySliderChangeHandle, ui::ControlEventValueChanged);
  playSlider_->addTarget(self, &MusicViewController::audioPlayHandle, ui::ControlEventTouchUpInside);
  view()->addSubview(playSlider_);

  // The tags tell the three transport keys apart in switchMusicHandle: 500 previous, 501 play or
  // pause, 502 next. The mode and sound keys have actions of their own and keep tag 0.
  auto key = [&](long tag, ui::Rect frame, void (MusicViewController::*action)(ui::Button*)) {
    auto b = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    b->setTag(tag);
    b->addTarget(self, action, ui::ControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
  };
  key(500, ui::Rect(s.width / 2 - 110, 420, 60, 60), &MusicViewController::switchMusicHandle);
  playButton_ = key(501, ui::Rect(s.width / 2 - 30, 420, 60, 60), &MusicViewController::switchMusicHandle);
  key(502, ui::Rect(s.width / 2 + 50, 420, 60, 60), &MusicViewController::switchMusicHandle);
  modeButton_ = key(0, ui::Rect(20, 495, 50, 50), &MusicViewController::switchPlayMode);
  key(0, ui::Rect(s.width - 70, 495, 50, 50), &MusicViewController::soundHandle);

  // Covers the whole screen, so while it is shown a tap beside the slider reaches it and hides it
  // again, instead of pressing a key below.
  voiceHandleView_ = std::make_shared<ui::View>(ui::Rect(0, 0, s.width, s.height));
  voiceSlider_ = std::make_shared<ui::Slider>(ui::Rect(40, s.height - 120, s.width - 80, 30));
  voiceSlider_->setMinimumValue(0);
  voiceSlider_->setMaximumValue(1);
  voiceSlider_->addTarget(self, &MusicViewController::voiceSliderHandle, ui::ControlEventTouchUpInside);
  voiceHandleView_->addSubview(voiceSlider_);
  // Used by the closures of the recogniser and the bar button, which the screen owns through its
  // views; strong pointers there would keep the screen alive for good.
  std::weak_ptr<MusicViewController> weak = self;
  voiceHandleView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object* sender) {
    auto screen = weak.lock();
    auto* g = dynamic_cast<ui::GestureRecognizer*>(sender);
    if (screen && g) screen->hiddenView(g->view());
  }));
  voiceHandleView_->setHidden(true);
  view()->addSubview(voiceHandleView_);

  // The source menu over its background; the search entry only exists for the host's own songs.
  modeBGView_ = std::make_shared<ui::View>(ui::Rect(s.width - 150, 64, 140, kMenuHeight));
  modeBGView_->setHidden(true);
  view()->addSubview(modeBGView_);
  musicModeView_ = std::make_shared<ui::View>(ui::Rect(s.width - 150, 64, 140, 109));
  for (long i = 0; i < 3; ++i) {
    auto entry = std::make_shared<ui::Button>(ui::Rect(0, 36 * i, 140, 34), ui::ButtonType::Custom);
    entry->setTitle(kSourceTitles[i], ui::ControlStateNormal);
    entry->addTarget(self, &MusicViewController::musicModeClick, ui::ControlEventTouchUpInside);
    musicModeView_->addSubview(entry);
  }
  musicModeView_->setHidden(true);
  view()->addSubview(musicModeView_);
  // A sibling of musicModeView_, not a child, so it has to be shown and hidden on its own.
  searchMusicBtn_ = std::make_shared<ui::Button>(ui::Rect(s.width - 150, 64 + 109, 140, 33), ui::ButtonType::Custom);
  searchMusicBtn_->setTitle(fnd::localized("search_music"), ui::ControlStateNormal);
  searchMusicBtn_->addTarget(self, &MusicViewController::showSearchView, ui::ControlEventTouchUpInside);
  searchMusicBtn_->setHidden(true);
  view()->addSubview(searchMusicBtn_);

  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto screen = weak.lock()) screen->backToFormerViewController();
      }));
  auto net = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40), ui::ButtonType::Custom);
  net->titleLabel().setFont(ui::Font::systemFontOfSize(15));
  net->setImage(ui::Image::imageNamed("music_net"), ui::ControlStateNormal);
  net->addTarget(self, &MusicViewController::searchMusicView, ui::ControlEventTouchUpInside);
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(net));

  musicListView_->setDataSource(self);
  musicListView_->setDelegate(self);
  setAutomaticallyAdjustsScrollViewInsets(false);
  setExtraCellLineHidden(*musicListView_);

  volumeObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
      media::kSystemVolumeDidChangeNotification, [weak](const fnd::Notification& n) {
        if (auto screen = weak.lock()) screen->volumeChanged(n);
      });
  ui::Application::sharedApplication().beginReceivingRemoteControlEvents();
  // Sent last, when the views that the reply handler writes to exist.
  send(music::kQueryMode, music::queryData());
}

void MusicViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  addRefreshViewForTableView();
}

void MusicViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Closed: no progress, no volume keys, no remote-control events.
  stopTimer();
  volumeObserver_ = fnd::ObserverToken();
  ui::Application::sharedApplication().endReceivingRemoteControlEvents();
  // The song search goes with the screen, as on the list screen.
  if (auto search = searchView_.lock()) search->removeFromSuperview();
  searchView_.reset();
}

void MusicViewController::addRefreshViewForTableView() {
  auto refresh = std::make_shared<ui::RefreshControl>();
  refresh->setLastUpdatedTimeHidden(true);
  refresh->setTitle(fnd::localized("music_searching"), ui::RefreshState::Refreshing);
  refresh->setTitle("", ui::RefreshState::Pulling);
  refresh->setTitle("", ui::RefreshState::WillRefresh);
  refresh->addTarget(self<MusicViewController>(), &MusicViewController::searchMusicState, ui::ControlEventValueChanged);
  musicListView_->setRefreshControl(refresh);
}

void MusicViewController::send(int64_t active, const fnd::Value& data) {
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  builder_.send(*singelSocket, music::kKeywordMusic, active, 0, data);
}

void MusicViewController::stopTimer() {
  timer_.cancel();
  timer_ = fnd::TimerHandle();
}

// Builds the full play state that volume and seek requests carry; the callers supply just the time
// and the volume. Before a song is known, the name goes out as an empty text and the id as 0, so
// neither is sent as null.
music::StateData MusicViewController::current(int64_t timenow, const fnd::Value& voice) const {
  music::StateData d;
  d.name = _musicName.is_null() ? fnd::Value("") : _musicName;
  d.isplay = 1;
  d.id = _musicId.is_null() ? fnd::Value(0) : _musicId;
  d.timeall = _timeall;
  d.timenow = timenow;
  d.voice = voice;
  return d;
}

void MusicViewController::searchMusicState() {
  send(music::kQueryState, music::queryData());
  std::weak_ptr<MusicViewController> weak = self<MusicViewController>();
  // Starts the 5 s anew: after searches at 0 s and 4 s the refresh runs until 9 s unless a batch
  // ends it.
  refreshEnd_.cancel();
  refreshEnd_ = fnd::MainQueue::main().postAfter(std::chrono::seconds(5), [weak] {
    if (auto s = weak.lock()) {
      if (s->musicListView_->refreshControl()) s->musicListView_->refreshControl()->endRefreshing();
    }
  });
}

// Tests for a mode first, then a song batch, then a play state. A batch returns before the state
// is looked at, and a message that acceptReply turns down changes nothing.
void MusicViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = music::acceptReply(data);
  if (!message) return;
  const fnd::Value& m = *message;
  if (music::isModeReply(m)) {
    const int64_t active = activeOf(m);
    _mode = fnd::lookup(fnd::lookup(m, "MsgData"), "mode");
    const auto source = music::sourceOf(m);
    if (source == music::kSourceSongs) {
      bgView_->setHidden(true);
      // The query sent by viewDidLoad loads the songs once; a switch to the song source loads them
      // each time, whatever the flag says.
      if ((active == music::kQueryMode && _canSendSearch) || active == music::kSetSource) {
        searchMusicState();
        _canSendSearch = false;
      }
    } else if (source) {
      const bool lineIn = *source == music::kSourceLineIn;
      stateImageView_->setImage(ui::Image::imageNamed(lineIn ? "audio_in" : "airplay"));
      tipsLabel_->setText(fnd::localized(lineIn ? "str_music_audio" : "str_music_dlna"));
      titleLabel_->setText(lineIn ? "Audio_in" : "DLNA/Airplay");
      bgView_->setHidden(false);
    }
    if (active == music::kSetSource) return;
  }
  if (music::hasBatchMark(m)) {
    auto batch = music::batchOf(m);
    if (!batch) return;
    if (musicListView_->refreshControl()) musicListView_->refreshControl()->endRefreshing();
    for (auto& song : batch->songs) {
      if (musicArr_.contains(song->id())) continue;
      // Has to stay beside the push: switchMusicHandle takes a position from musicArr_ and hands
      // it to nextSong and previousSong together with dataSource.
      musicArr_.add(song->id());
      dataSource.push_back(std::move(song));
    }
    if (batch->last()) musicListView_->reloadData();
    return;
  }
  auto state = music::stateOf(m);
  if (!state) return;
  _timeall = fnd::asInt64(fnd::lookup(*state, "timeall"));
  timeAllLabel_->setText(music::timeText(_timeall));
  timeNowLabel_->setText(music::timeText(fnd::asInt64(fnd::lookup(*state, "timenow"))));
  // The length may be 0, so the division is guarded. With timenow 30 and timeall 240 the slider
  // goes to 0.125.
  playSlider_->setValue(_timeall > 0 ? static_cast<float>(fnd::asDouble(fnd::lookup(*state, "timenow"))) /
                                           static_cast<float>(fnd::asDouble(fnd::lookup(*state, "timeall")))
                                     : 0.0);
  // A voice of 45 becomes 0.45; voiceSliderHandle and audioPlayHandle multiply by 100 on the way
  // back.
  voiceSlider_->setValue(static_cast<float>(fnd::asDouble(fnd::lookup(*state, "voice"))) / 100.0f);
  const fnd::Value& name = fnd::lookup(*state, "name");
  isPMLabel_->setText(name.is_string() ? name.get<std::string>() : "");
  _musicId = fnd::lookup(*state, "id");
  _musicName = name;
  const fnd::Value& playMode = fnd::lookup(*state, "state");
  const int64_t mode = fnd::asInt64(playMode);
  // Keeps the index inside kModeImages; any other value, or none, leaves the last picture.
  if (playMode.is_number() && mode >= 0 && mode <= 3) {
    modeButton_->setImage(ui::Image::imageNamed(kModeImages[mode]), ui::ControlStateNormal);
  }
  // Stopped for each state, so that no more than one timer runs and a paused song stops moving;
  // the new count starts from the time just received.
  stopTimer();
  if (fnd::asInt64(fnd::lookup(*state, "isplay")) == 1) {
    playButton_->setSelected(true);
    std::weak_ptr<MusicViewController> weak = self<MusicViewController>();
    timer_ = fnd::MainQueue::main().repeat(std::chrono::seconds(1), [weak] {
      if (auto s = weak.lock()) s->changeSliderValueWithTimer();
    });
  } else {
    playButton_->setSelected(false);
  }
}

void MusicViewController::changeSliderValueWithTimer() {
  if (_timeall <= 0) return;
  // One tick is one second's share of the length: at 200 s the slider moves by 0.005. The clamp
  // holds it at 1 when the end passes before a new state arrives.
  const float value = static_cast<float>(playSlider_->value() + 1.0 / static_cast<double>(_timeall));
  playSlider_->setValue(std::clamp(value, 0.0f, 1.0f));
  timeNowLabel_->setText(music::timeText(music::positionSeconds(playSlider_->value(), _timeall)));
}

void MusicViewController::switchMusicHandle(ui::Button* sender) {
  // Without a current song there is nothing to refer to, so the keys do nothing until a state or a
  // tapped row supplies one.
  if (!sender || _musicId.is_null() || _musicName.is_null()) return;
  const long position = musicArr_.positionOf(_musicId);
  switch (sender->tag()) {
    case 501:
      // Selected means playing. The button is left as it is until the host's state reply sets it.
      send(sender->isSelected() ? music::kPause : music::kPlay, music::songRef(_musicName, _musicId));
      break;
    case 502: send(music::kNext, music::nextSong(dataSource, position, _musicName, _musicId)); break;
    case 500: send(music::kPrevious, music::previousSong(dataSource, position, _musicName, _musicId)); break;
    default: break;
  }
}

// Unlike the transport keys, this goes out even before a song is known, with an empty name and id
// 0. The key's picture changes when the next state gives the new mode.
void MusicViewController::switchPlayMode(ui::Button*) {
  send(music::kNextPlayMode, music::songRef(_musicName.is_null() ? fnd::Value("") : _musicName,
                                            _musicId.is_null() ? fnd::Value(0) : _musicId));
}

void MusicViewController::soundHandle(ui::Button*) { voiceHandleView_->setHidden(false); }

void MusicViewController::hiddenView(ui::View* tapped) {
  if (tapped) tapped->setHidden(true);
}

// Takes the volume on the scale of 100. The position comes from the slider, which the timer keeps
// moving, so the request carries the present time and not that of the last state.
void MusicViewController::sendVolume(double voice) {
  const auto p = music::positionSeconds(playSlider_->value(), _timeall);
  send(music::kVolume, current(p, voice).toValue());
}

void MusicViewController::voiceSliderHandle(ui::Slider* sender) {
  if (sender) sendVolume(static_cast<float>(sender->value()) * 100.0f);
}

// The system volume runs from 0 to 1, so 0.5 is sent as 50; a larger number is dropped, and so is
// a notification without a numeric volume.
void MusicViewController::volumeChanged(const fnd::Notification& n) {
  const fnd::Value& v = fnd::lookup(n.userInfo, media::kAudioVolumeNotificationParameter);
  if (!v.is_number()) return;
  const float volume = static_cast<float>(fnd::asDouble(v));
  if (volume > 1.0f) return;
  sendVolume(volume * 100.0f);
}

void MusicViewController::musicPlaySliderChangeHandle(ui::Slider* sender) {
  if (sender) timeNowLabel_->setText(music::timeText(music::positionSeconds(sender->value(), _timeall)));
}

void MusicViewController::audioPlayHandle(ui::Slider* sender) {
  if (!sender) return;
  // With no length a fraction has no time to stand for, so the slider springs back to 0 and
  // nothing is sent.
  if (_timeall <= 0) {
    sender->setValue(0);
    return;
  }
  const auto p = music::positionSeconds(sender->value(), _timeall);
  timeNowLabel_->setText(music::timeText(p));
  // The slider holds "voice" / 100 in single precision (45 is 0.449999...): the nearest whole
  // volume goes back, not the truncated one.
  send(music::kSeek, current(p, static_cast<int64_t>(std::llround(voiceSlider_->value() * 100.0))).toValue());
}

// The three belong together: one left visible would show part of a menu, while searchMusicView
// judges by musicModeView_ alone whether the menu is open.
void MusicViewController::hideMenu() {
  modeBGView_->setHidden(true);
  musicModeView_->setHidden(true);
  searchMusicBtn_->setHidden(true);
}

void MusicViewController::searchMusicView(ui::Button*) {
  musicModeView_->setHidden(!musicModeView_->isHidden());
  if (musicModeView_->isHidden()) {
    modeBGView_->setHidden(true);
    searchMusicBtn_->setHidden(true);
    return;
  }
  modeBGView_->setHidden(false);
  // The taller background goes with the search entry, offered only for the song source; before the
  // first mode reply _mode is null and the menu stays short.
  if (fnd::isEqual(_mode, fnd::Value(music::kSourceSongs))) {
    modeBGHeight_ = kMenuHeightWithSearch;
    searchMusicBtn_->setHidden(false);
  } else {
    modeBGHeight_ = kMenuHeight;
  }
  // Applied on each opening, because the source may have changed since the last one and the old
  // height would remain.
  auto f = modeBGView_->frame();
  f.size.height = modeBGHeight_;
  modeBGView_->setFrame(f);
}

void MusicViewController::musicModeClick(ui::Button* sender) {
  hideMenu();
  auto alert = std::make_shared<ui::AlertView>(fnd::localized("tips"), fnd::localized("mode_switch"),
                                               std::weak_ptr<ui::AlertViewDelegate>(), fnd::localized("determine"));
  alert->show();
  if (!sender) return;
  const std::string title = sender->titleForState(ui::ControlStateNormal);
  for (int64_t i = 0; i < 3; ++i) {
    // The title at index 1 sends 2, as sources are numbered from 1.
    if (title == kSourceTitles[i]) send(music::kSetSource, music::queryData(i + 1));
  }
}

void MusicViewController::showSearchView(ui::Button*) {
  hideMenu();
  if (auto open = searchView_.lock()) open->removeFromSuperview();
  searchView_ = SearchMusicView::show(dataSource, self<MusicViewController>());
}

void MusicViewController::didChooseMusic(const std::shared_ptr<MusicModel>& song) {
  if (song) send(music::kPlayChosen, music::songRef(*song));
}

void MusicViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::shared_ptr<ui::TableViewCell> MusicViewController::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cell", p);
  const auto i = static_cast<std::size_t>(p.row);
  // A row beyond the list gets a null name, shown as the number alone. The const reference extends
  // the temporary's life.
  const fnd::Value& name = i < dataSource.size() ? dataSource[i]->name() : fnd::Value();
  cell->textLabel()->setText(std::to_string(p.row + 1) + "  " + (name.is_string() ? name.get<std::string>() : ""));
  return cell;
}

void MusicViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
  const auto i = static_cast<std::size_t>(p.row);
  if (i >= dataSource.size()) return;
  const auto& song = dataSource[i];
  // Set before the reply, so the transport keys already work from the chosen song.
  _musicId = song->id();
  _musicName = song->name();
  send(music::kPlayChosen, music::songRef(*song));
}
