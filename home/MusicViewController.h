// The one-page music host screen ("MusicViewController"): the song list of the list screen and the
// keys, sliders and progress of the player on one page, plus the hardware volume keys. The
// application opens it nowhere; it is registered so that a layout and the tests can.
#pragma once

#include <memory>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "home/SearchMusicView.h"
#include "home/music_requests.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// Acts as its own table's data source and delegate, and receives socket bytes and the song picked
// in a search through its other two base interfaces. The table's row count is read straight from
// dataSource, while playback position and volume go into current() as arguments. The screen shares
// ownership of its views and lends them out as raw pointers, but refers to the search view only
// weakly. Two timer handles and an observer token are held alongside the views, so teardown has to
// account for callbacks as well as for widgets.
class MusicViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public singelSocketDelegate,
                            public SearchViewDelegate {
 public:
  // The two heights differ by 33: 142 against 109. modeBGHeight_ starts from the smaller one.
  static constexpr double kMenuHeightWithSearch = 142;
  static constexpr double kMenuHeight = 109;

  std::shared_ptr<SingelSocket> singelSocket;
  // Public and read live by numberOfRowsInSection, so adding or removing an entry changes the
  // reported count at once, before the table has been told to reload.
  std::vector<std::shared_ptr<MusicModel>> dataSource;
  fnd::Value _musicId, _musicName, _mode;
  bool _canSendSearch = false;
  int64_t _timeall = 0;

  // This and the other view accessors return borrowed pointers: null until the matching member is
  // filled, and not to be kept beyond the view's lifetime.
  ui::TableView* musicListView() const { return musicListView_.get(); }
  ui::Slider* playSlider() const { return playSlider_.get(); }
  ui::Slider* voiceSlider() const { return voiceSlider_.get(); }
  ui::Label* timeNowLabel() const { return timeNowLabel_.get(); }
  ui::Label* timeAllLabel() const { return timeAllLabel_.get(); }
  ui::Label* isPMLabel() const { return isPMLabel_.get(); }
  ui::Button* modeButton() const { return modeButton_.get(); }
  ui::Button* playButton() const { return playButton_.get(); }
  ui::View* voiceHandleView() const { return voiceHandleView_.get(); }
  ui::View* musicModeView() const { return musicModeView_.get(); }
  ui::View* modeBGView() const { return modeBGView_.get(); }
  double modeBGHeight() const { return modeBGHeight_; }
  ui::Button* searchMusicBtn() const { return searchMusicBtn_.get(); }
  ui::View* bgView() const { return bgView_.get(); }
  ui::ImageView* stateImageView() const { return stateImageView_.get(); }
  ui::Label* titleLabel() const { return titleLabel_.get(); }
  ui::Label* tipsLabel() const { return tipsLabel_.get(); }
  // The handle is tested before pending() is asked, so an empty handle reads as not running.
  // refreshEnd_ plays no part in the answer.
  bool progressRunning() const { return timer_ && timer_.pending(); }
  // Yields null once the search view is gone. A caller that stores the result keeps the view
  // alive, so hold it only briefly.
  std::shared_ptr<SearchMusicView> searchView() const { return searchView_.lock(); }

  ~MusicViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void switchMusicHandle(ui::Button* sender);
  void switchPlayMode(ui::Button* sender);
  void soundHandle(ui::Button* sender);
  void hiddenView(ui::View* tapped);
  void voiceSliderHandle(ui::Slider* sender);
  void volumeChanged(const fnd::Notification& n);
  void musicPlaySliderChangeHandle(ui::Slider* sender);
  void audioPlayHandle(ui::Slider* sender);
  void searchMusicView(ui::Button* sender);
  void musicModeClick(ui::Button* sender);
  void showSearchView(ui::Button* sender);
  void searchMusicState();
  void changeSliderValueWithTimer();
  void backToFormerViewController();
  // The reference is only good for the call; to keep the song, copy the shared pointer, which
  // shares the same MusicModel.
  void didChooseMusic(const std::shared_ptr<MusicModel>& song) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

  // Both arguments are ignored, so a section index does not affect the count; an empty dataSource
  // gives 0 rows.
  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  void send(int64_t active, const fnd::Value& data);
  void sendVolume(double voice);
  void stopTimer();
  void hideMenu();
  void addRefreshViewForTableView();
  // Const, so building the state leaves the screen's members as they are; the result is returned
  // by value.
  music::StateData current(int64_t timenow, const fnd::Value& voice) const;

  CloudRequestBuilder builder_{kMusicScreenWriteTag};
  music::SongIndex musicArr_;
  // Members are destroyed in reverse order of declaration, so the views below go before these
  // handles do. The destructor's body runs while all of them still exist.
  fnd::TimerHandle timer_, refreshEnd_;
  // The song search this screen has open, if any (the window holds it).
  std::weak_ptr<SearchMusicView> searchView_;
  fnd::ObserverToken volumeObserver_;
  std::shared_ptr<ui::TableView> musicListView_;
  std::shared_ptr<ui::Slider> playSlider_, voiceSlider_;
  std::shared_ptr<ui::Label> timeNowLabel_, timeAllLabel_, isPMLabel_, titleLabel_, tipsLabel_;
  std::shared_ptr<ui::Button> modeButton_, playButton_, searchMusicBtn_;
  std::shared_ptr<ui::View> voiceHandleView_, musicModeView_, modeBGView_, bgView_;
  std::shared_ptr<ui::ImageView> stateImageView_;
  double modeBGHeight_ = kMenuHeight;
};
