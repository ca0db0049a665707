// The music host's screen ("ListM"): the source it plays from, its song list, the current song
// with its length and a play/pause key. Everything it shows comes from KeywordMusic replies, of
// this phone's requests or another's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "home/SearchMusicView.h"
#include "home/music_requests.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// Holds the state that replies and keys share: dataFromServer writes it, and playHandle and the
// source menu read it back. A tapped row also sets the current song.
class ListMViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public singelSocketDelegate,
                            public SearchViewDelegate {
 public:
  std::shared_ptr<SingelSocket> singelSocket;
  // In order of arrival, without repeats by id; musicArr_ has to list the same songs in the same
  // order.
  std::vector<std::shared_ptr<MusicModel>> dataSource;
  fnd::Value _musicId, _musicName;  // the current song; null until known
  // The source as the last mode reply gave it, null before the first; switchSoundMode compares it
  // with the song source to offer the search.
  fnd::Value _mode;
  // Set by viewDidLoad and cleared by the first search that a mode reply starts; source switches
  // search without it.
  bool _canSendSearch = false;
  // Length of the current song, kept as a whole number and shown through timeText.
  int64_t _timeall = 0;
  // Non-null while this screen holds a search; a new search, a mode reply or the screen's
  // disappearance takes it off the window.
  std::shared_ptr<SearchMusicView> _searchView;

  ui::TableView* tableView() const { return tableView_.get(); }
  ui::Button* listNumBtn() const { return listNumBtn_.get(); }
  ui::Button* listModeBtn() const { return listModeBtn_.get(); }
  ui::View* playerView() const { return playerView_.get(); }
  ui::Label* curMusicName() const { return curMusicName_.get(); }
  ui::Label* curTime() const { return curTime_.get(); }
  ui::Button* playBtn() const { return playBtn_.get(); }
  ui::View* stateView() const { return stateView_.get(); }
  ui::ImageView* stateImage() const { return stateImage_.get(); }
  ui::Label* stateTitle() const { return stateTitle_.get(); }
  ui::Label* stateTip() const { return stateTip_.get(); }
  const music::SongIndex& songIndex() const { return musicArr_; }

  ~ListMViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void playHandle(ui::Button* sender);
  void switchSoundMode(ui::Button* sender);
  void modeSelect(ui::Button* sender);
  void findMusic(ui::Button* sender);
  void jumpToPlayerVC();
  void searchMusicState();
  void searchMusicMode();
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
  void didChooseMusic(const std::shared_ptr<MusicModel>& song) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  // Every request of this screen goes out here, so builder_ sees each one.
  void send(int64_t active, const fnd::Value& data);
  void setMenuHidden(bool hidden);
  // Both parts are needed, as songRef takes name and id; playHandle ignores taps until then.
  bool hasCurrentSong() const { return !_musicId.is_null() && !_musicName.is_null(); }

  CloudRequestBuilder builder_{kMusicScreenWriteTag};
  music::SongIndex musicArr_;
  // Pending end of the pull-to-refresh; restarted by each search and cancelled by the destructor.
  fnd::TimerHandle refreshEnd_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Button> listNumBtn_, listModeBtn_, playBtn_;
  std::shared_ptr<ui::View> playerView_, stateView_;
  std::shared_ptr<ui::Label> curMusicName_, curTime_, stateTitle_, stateTip_;
  std::shared_ptr<ui::ImageView> stateImage_;
};
