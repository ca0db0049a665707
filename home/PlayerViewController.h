// The music host's player ("Player"), pushed by the list screen with a copy of its song list: the
// current song, its position (advanced once a second while the host plays), play mode and volume,
// with keys to play or pause, skip, change the play mode, seek and set the volume.
#pragma once

#include <memory>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "home/music_requests.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "platform/ui/view_controller.h"

class PlayerViewController : public ui::ViewController, public singelSocketDelegate {
 public:
  std::shared_ptr<SingelSocket> singelSocket;
  fnd::Value _musicId, _musicName;
  int64_t _timeall = 0;

  const std::vector<std::shared_ptr<MusicModel>>& dataSource() const { return dataSource_; }
  void setDataSource(std::vector<std::shared_ptr<MusicModel>> songs);
  // Whether the progress timer runs.
  bool progressRunning() const { return timer_ && timer_.pending(); }

  ui::Label* nameLabel() const { return nameLabel_.get(); }
  ui::Label* curTime() const { return curTime_.get(); }
  ui::Label* totalTime() const { return totalTime_.get(); }
  ui::Slider* playSlider() const { return playSlider_.get(); }
  ui::Slider* voiceSlider() const { return voiceSlider_.get(); }
  ui::Button* playBtn() const { return playBtn_.get(); }
  ui::Button* modeBtn() const { return modeBtn_.get(); }
  ui::View* volumeView() const { return volumeView_.get(); }

  ~PlayerViewController() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void playHandle(ui::Button* sender);
  void modeHandle(ui::Button* sender);
  void volumeHandle(ui::Button* sender);
  void changeVolume(ui::Slider* sender);
  void musicPlaySliderChangeHandle(ui::Slider* sender);
  void sliderSeek(ui::Slider* sender);
  void changeSliderValueWithTimer();
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

 private:
  void send(int64_t active, const fnd::Value& data);
  void stopTimer();
  // The state data of the volume and seek requests; before any state report the current song is
  // sent as the query names it ("name" "", "id" 0).
  music::StateData current(int64_t timenow, const fnd::Value& voice) const;

  CloudRequestBuilder builder_{kMusicScreenWriteTag};
  std::vector<std::shared_ptr<MusicModel>> dataSource_;
  music::SongIndex index_;
  fnd::TimerHandle timer_;
  std::shared_ptr<ui::Label> nameLabel_, curTime_, totalTime_;
  std::shared_ptr<ui::Slider> playSlider_, voiceSlider_;
  std::shared_ptr<ui::Button> playBtn_, modeBtn_;
  std::shared_ptr<ui::View> volumeView_;
};
