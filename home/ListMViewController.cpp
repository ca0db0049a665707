/*
 * Shows the music host's source, songs and current song, and turns taps into requests to it.
 * Requests leave through send; what comes back reaches dataFromServer, which sorts each message
 * into source, song batch or play state and updates the widgets. A play or pause tap changes
 * nothing on screen by itself, while a tapped row sets the current song at once, ahead of the
 * reply. dataSource and musicArr_ are filled side by side, so a position in one has to fit the
 * other. viewDidLoad must run first, since the handlers use the views it builds without checking
 * them.
 */
#include "home/ListMViewController.h"

#include "home/PlayerViewController.h"
#include "platform/foundation/localization.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/UITableView+line.h"
#include "shell/UIWindow+YzdHUD.h"

namespace {

// The index is the source number less one: source 3 has the title at index 2. modeSelect finds the
// source by comparing button titles with these strings, so they have to stay distinct.
const char* const kSourceTitles[] = {"Aux", "SD/USB", "DLNA/Airplay"};

ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }

std::shared_ptr<ui::Button> button(const ui::Rect& frame, const std::string& title, long tag = 0) {
  auto b = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
  b->setTitle(title, ui::ControlStateNormal);
  b->setTag(tag);
  return b;
}

}  // namespace

ListMViewController::~ListMViewController() { refreshEnd_.cancel(); }

void ListMViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("音乐主机");
  const auto s = screenSize();
  auto self = this->self<ListMViewController>();

  listNumBtn_ = button(ui::Rect(10, 70, 140, 30), "");
  view()->addSubview(listNumBtn_);
  listModeBtn_ = button(ui::Rect(s.width - 150, 70, 140, 30), "");
  listModeBtn_->addTarget(self, &ListMViewController::switchSoundMode, ui::ControlEventTouchUpInside);
  view()->addSubview(listModeBtn_);

  // The 170 taken from the height are the 110 above the table and the 60 of the strip below: on a
  // screen 667 high the table is 497 high and ends at 607, where the strip starts.
  tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 110, s.width, s.height - 170));
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  tableView_->registerClass([] { return std::make_shared<ui::TableViewCell>(); }, "cell");
  setExtraCellLineHidden(*tableView_);
  view()->addSubview(tableView_);

  // The panel over the list while the source has no song list.
  stateView_ = std::make_shared<ui::View>(ui::Rect(0, 110, s.width, s.height - 170));
  stateImage_ = std::make_shared<ui::ImageView>(ui::Rect(s.width / 2 - 40, 60, 80, 80));
  stateTitle_ = std::make_shared<ui::Label>(ui::Rect(0, 150, s.width, 30));
  stateTip_ = std::make_shared<ui::Label>(ui::Rect(0, 190, s.width, 30));
  for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{stateImage_, stateTitle_, stateTip_}) stateView_->addSubview(v);
  stateView_->setHidden(true);
  view()->addSubview(stateView_);

  // The source menu: the three sources (100-102) and the song search (103).
  for (long i = 0; i < 4; ++i) {
    auto entry = button(ui::Rect(s.width - 150, 100 + 36 * i, 140, 34), i < 3 ? kSourceTitles[i] : fnd::localized("search_music"),
                        100 + i);
    if (i < 3) {
      entry->addTarget(self, &ListMViewController::modeSelect, ui::ControlEventTouchUpInside);
    } else {
      entry->addTarget(self, &ListMViewController::findMusic, ui::ControlEventTouchUpInside);
    }
    entry->setHidden(true);
    view()->addSubview(entry);
  }

  // The current song's strip.
  playerView_ = std::make_shared<ui::View>(ui::Rect(0, s.height - 60, s.width, 60));
  curMusicName_ = std::make_shared<ui::Label>(ui::Rect(10, 5, s.width - 140, 25));
  curTime_ = std::make_shared<ui::Label>(ui::Rect(10, 30, 100, 25));
  playBtn_ = button(ui::Rect(s.width - 120, 5, 50, 50), "", 200);
  playBtn_->addTarget(self, &ListMViewController::playHandle, ui::ControlEventTouchUpInside);
  auto next = button(ui::Rect(s.width - 60, 5, 50, 50), "", 201);
  next->addTarget(self, &ListMViewController::playHandle, ui::ControlEventTouchUpInside);
  for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{curMusicName_, curTime_, playBtn_, next}) playerView_->addSubview(v);
  // The view owns the recogniser and the screen owns the view, so a strong pointer in the closure
  // would form a cycle and the screen would never be freed.
  std::weak_ptr<ListMViewController> weak = self;
  playerView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object*) {
    if (auto screen = weak.lock()) screen->jumpToPlayerVC();
  }));
  view()->addSubview(playerView_);

  singelSocket = SingelSocket::sharedInstance();
  singelSocket->setDelegate(self);
  // Allows one automatic search: the first reply to the mode query that names the song source uses
  // it up.
  _canSendSearch = true;

  auto refresh = std::make_shared<ui::RefreshControl>();
  refresh->setLastUpdatedTimeHidden(true);
  refresh->setTitle(fnd::localized("music_searching"), ui::RefreshState::Refreshing);
  refresh->setTitle("", ui::RefreshState::Pulling);
  refresh->setTitle("", ui::RefreshState::WillRefresh);
  refresh->addTarget(self, &ListMViewController::searchMusicState, ui::ControlEventValueChanged);
  tableView_->setRefreshControl(refresh);
}

void ListMViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  takeCloudLink(singelSocket, self<ListMViewController>());
  // Asked on each appearance, so coming back from the player brings the source up to date.
  searchMusicMode();
}

void ListMViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  if (auto* w = view()->window()) showHUDWithText(w, "", 3, true);
  // The search lies over the window: left open it would cover the next screen (the sign-in screen
  // after a lost link) and a song picked in it would go to a screen that no longer listens.
  if (_searchView) _searchView->removeFromSuperview();
  _searchView.reset();
}

void ListMViewController::send(int64_t active, const fnd::Value& data) {
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  builder_.send(*singelSocket, music::kKeywordMusic, active, 0, data);
}

void ListMViewController::searchMusicMode() { send(music::kQueryMode, music::queryData()); }

void ListMViewController::searchMusicState() {
  send(music::kQueryState, music::queryData());
  // The refresh ends after 5 s whatever has come; a screen gone by then is left alone.
  std::weak_ptr<ListMViewController> weak = self<ListMViewController>();
  // A new search replaces the earlier timer: with searches at 0 s and 3 s the refresh ends at 8 s,
  // not at 5 s, unless a batch ends it sooner.
  refreshEnd_.cancel();
  refreshEnd_ = fnd::MainQueue::main().postAfter(std::chrono::seconds(5), [weak] {
    if (auto s = weak.lock()) {
      if (s->tableView_->refreshControl()) s->tableView_->refreshControl()->endRefreshing();
    }
  });
}

// The order of the tests matters: a mode reply may go on to the batch and state tests, while a
// batch ends the method. A message that acceptReply turns down changes nothing.
void ListMViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = music::acceptReply(data);
  if (!message) return;
  const fnd::Value& m = *message;
  if (music::isModeReply(m)) {
    const int64_t active = activeOf(m);
    _mode = fnd::lookup(fnd::lookup(m, "MsgData"), "mode");
    const auto source = music::sourceOf(m);
    // An empty source fails this test and the next, so the panel keeps its last state.
    if (source == music::kSourceSongs) {
      stateView_->setHidden(true);
      // A switch to the song source searches each time, a plain query only once; without the flag,
      // the query sent on every appearance would fetch the list again.
      if ((active == music::kQueryMode && _canSendSearch) || active == music::kSetSource) {
        searchMusicState();
        _canSendSearch = false;
      }
    } else if (source) {
      const bool lineIn = *source == music::kSourceLineIn;
      stateImage_->setImage(ui::Image::imageNamed(lineIn ? "audio_in" : "airplay"));
      stateTip_->setText(fnd::localized(lineIn ? "str_music_audio" : "str_music_dlna"));
      stateTitle_->setText(lineIn ? "Aux" : "DLNA/Airplay");
      stateView_->setHidden(false);
      listNumBtn_->setTitle("当前无歌曲", ui::ControlStateNormal);
    }
    if (_searchView) {
      _searchView->removeFromSuperview();
      _searchView.reset();
    }
    // A source outside the three leaves the title as it was.
    if (source) listModeBtn_->setTitle(kSourceTitles[*source - 1], ui::ControlStateNormal);
    // The reply to a switch ends here; other mode replies are also tested for songs and a play
    // state.
    if (active == music::kSetSource) return;
  }
  if (music::hasBatchMark(m)) {
    auto batch = music::batchOf(m);
    if (!batch) return;
    if (tableView_->refreshControl()) tableView_->refreshControl()->endRefreshing();
    // Songs already known are skipped one by one; the rest of the batch is merged.
    for (auto& song : batch->songs) {
      if (musicArr_.contains(song->id())) continue;
      // Index and list grow in the same step and the same order, because playHandle uses a
      // position from musicArr_ to find the neighbour in dataSource. Adding the id at once also
      // catches a song listed twice in one batch.
      musicArr_.add(song->id());
      dataSource.push_back(std::move(song));
    }
    // Count and table wait for the closing batch: a list sent in three parts redraws once, after
    // the third.
    if (batch->last()) {
      listNumBtn_->setTitle(std::to_string(dataSource.size()) + "首歌曲", ui::ControlStateNormal);
      tableView_->reloadData();
    }
    return;
  }
  if (auto state = music::stateOf(m)) {
    _timeall = fnd::asInt64(fnd::lookup(*state, "timeall"));
    curTime_->setText(music::timeText(_timeall));
    const fnd::Value& name = fnd::lookup(*state, "name");
    curMusicName_->setText(name.is_string() ? name.get<std::string>() : "");
    _musicId = fnd::lookup(*state, "id");
    _musicName = name;
    playBtn_->setSelected(fnd::asInt64(fnd::lookup(*state, "isplay")) == 1);
  }
}

void ListMViewController::playHandle(ui::Button* sender) {
  if (!sender || !hasCurrentSong()) return;
  if (sender->tag() == 200) {
    // Selected means playing. The button is not flipped here: the next state reply does that, so
    // it shows what the host does, not what was asked.
    send(sender->isSelected() ? music::kPause : music::kPlay, music::songRef(_musicName, _musicId));
  } else if (sender->tag() == 201) {
    send(music::kNext, music::nextSong(dataSource, musicArr_.positionOf(_musicId), _musicName, _musicId));
  }
}

void ListMViewController::setMenuHidden(bool hidden) {
  for (long tag = 100; tag <= 103; ++tag) {
    if (auto* v = view()->viewWithTag(tag)) v->setHidden(hidden);
  }
}

void ListMViewController::switchSoundMode(ui::Button*) {
  auto* first = view()->viewWithTag(100);
  if (!first) return;
  if (first->isHidden()) {
    for (long tag = 100; tag <= 102; ++tag) view()->viewWithTag(tag)->setHidden(false);
    // Searching needs the host's own songs, so entry 103 stays hidden for other sources and while
    // _mode is still null.
    view()->viewWithTag(103)->setHidden(!fnd::isEqual(_mode, fnd::Value(music::kSourceSongs)));
  } else {
    setMenuHidden(true);
  }
}

void ListMViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  ui::ViewController::touchesEnded(touches, event);
  setMenuHidden(true);
}

void ListMViewController::modeSelect(ui::Button* sender) {
  setMenuHidden(true);
  // The alert only informs: it has no delegate, and the request below goes out without waiting for
  // its button.
  auto alert = std::make_shared<ui::AlertView>(fnd::localized("tips"), fnd::localized("mode_switch"),
                                               std::weak_ptr<ui::AlertViewDelegate>(), fnd::localized("determine"));
  alert->show();
  if (!sender) return;
  const std::string title = sender->titleForState(ui::ControlStateNormal);
  for (int64_t i = 0; i < 3; ++i) {
    if (title == kSourceTitles[i]) send(music::kSetSource, music::queryData(i + 1));
  }
}

void ListMViewController::findMusic(ui::Button*) {
  setMenuHidden(true);
  if (_searchView) _searchView->removeFromSuperview();
  _searchView = SearchMusicView::show(dataSource, self<ListMViewController>());
}

// Leaves _musicId and _musicName alone, unlike a tapped row; the state reply sets them.
void ListMViewController::didChooseMusic(const std::shared_ptr<MusicModel>& song) {
  if (song) send(music::kPlayChosen, music::songRef(*song));
}

void ListMViewController::jumpToPlayerVC() {
  auto board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  // Null without a board or when the scene is of another class; then nothing is pushed.
  auto player = std::dynamic_pointer_cast<PlayerViewController>(
      board ? board->instantiateViewControllerWithIdentifier("Player") : nullptr);
  if (!player || !navigationController()) return;
  player->setDataSource(dataSource);
  navigationController()->pushViewController(player, true);
}

std::shared_ptr<ui::TableViewCell> ListMViewController::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cell", p);
  const auto i = static_cast<std::size_t>(p.row);
  // The conditional makes a temporary, which the const reference keeps alive to the end of the
  // method; a row past the list gets an empty name.
  const fnd::Value& name = i < dataSource.size() ? dataSource[i]->name() : fnd::Value();
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->textLabel()->setText(std::to_string(p.row + 1) + "  " + (name.is_string() ? name.get<std::string>() : ""));
  return cell;
}

void ListMViewController::didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  tv.deselectRowAtIndexPath(p, true);
  const auto i = static_cast<std::size_t>(p.row);
  if (i >= dataSource.size()) return;
  const auto& song = dataSource[i];
  // Set ahead of the reply so that the play and next keys already refer to this song; the strip
  // keeps the old name until the state arrives.
  _musicId = song->id();
  _musicName = song->name();
  send(music::kPlayChosen, music::songRef(*song));
}
