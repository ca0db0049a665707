// The base of the five appliance remotes. A remote is used two ways:
// - control: opened with the appliance's DeviceModel (setModel); each accepted key sends one
//   request, in use mode (KeywordAppliance: the host emits the key's infrared code) or in learn
//   mode (KeywordDevice: the host learns the code from the appliance's own remote);
// - edit mode: opened by an automation editor with one of its actions (setSceneModel); each
//   accepted key writes its ApplianceKeyCode into the action's `fun` and nothing is sent.
// It holds the cloud link itself (taken when the view loads) and carries its own request builder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "core/screen_inputs.h"
#include "home/NumberPickView.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

class ParentCtlViewController : public ui::ViewController,
                                public singelSocketDelegate,
                                public NumPickViewDelegate,
                                public ScreenInputs {
 public:
  static constexpr int64_t kUseModeKeyword = 1536;    // KeywordAppliance
  static constexpr int64_t kLearnModeKeyword = 8448;  // KeywordDevice

  std::shared_ptr<DeviceModel> model;
  std::shared_ptr<SceneDeviceModel> sceneModel;
  std::shared_ptr<SingelSocket> singelSocket;
  int64_t flag = 0;                       // non-zero: the appliance is on
  int64_t keyword = kUseModeKeyword;

  // ScreenInputs: a device record other than a DeviceModel is ignored; the action is the editor's
  // own object, kept as it is.
  void setModel(std::shared_ptr<fnd::Record> record) override;
  void setSceneModel(std::shared_ptr<SceneDeviceModel> action) override;

  int64_t tag() const { return builder_.tag(); }
  void setTag(int64_t tag) { builder_.setTag(tag); }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void changeMode(ui::Button* sender);
  bool sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active, const fnd::Value& direction,
                           const fnd::Value& msgData);
  void numPickViewDidClickButtonTitle(const std::string&, long) override {}
  // Replies with Result 1 go to the store, whatever their Keyword; on screen only a power key's
  // failed answer changes something (see pressPower).
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

  // The key step: in edit mode `fun` := code and nothing is sent; otherwise the key request.
  void keyStep(int64_t code);
  // {device_id, room_id, device_ipcam_ip 0, device_type} of `model`, values as stored.
  fnd::Value deviceMsgData() const;

  ui::Button* modeButton() const { return modeButton_.get(); }
  ui::ImageView* bgImageView() const { return bgImageView_.get(); }
  ui::Label* statusLabel() const { return statusLabel_.get(); }

 protected:
  // The appliance's power state shown: background and `flag`.
  void setPower(bool on);
  // A power key: the power state follows at once, then the key step. In control the state goes
  // back when this phone's answer says the host did not send the key (Result 0 or below).
  void pressPower(bool on, int64_t code);
  // Opens a number picker over the key window; the remote remembers it so it can take it away
  // when it disappears.
  void openPicker(const std::string& title, std::vector<std::string> titles, long tag);

  std::shared_ptr<ui::ImageView> bgImageView_;
  std::shared_ptr<ui::Label> statusLabel_;

 private:
  // After the store has taken a reply: settles the oldest power key still awaiting its answer.
  void settlePower(const fnd::Value& message);

  // Power keys sent and not yet answered, oldest first (the host answers in order), and the power
  // state the host is known to have sent. Once all are answered the screen shows that state.
  struct PowerKey {
    int64_t keyword;
    int64_t code;
    bool on;
  };
  std::vector<PowerKey> powerKeys_;
  bool sentPower_ = false;
  CloudRequestBuilder builder_;
  std::shared_ptr<ui::Button> modeButton_;
  std::weak_ptr<NumberPickView> picker_;
  std::weak_ptr<ui::NavigationController> navigation_;
};

// The DVD player, TV, projector and amplifier: a row of tagged keys, a status line and a power
// state. A key's tag minus 500 indexes the screen's labels and codes; every key but the two power
// keys is inert while the appliance is off.
class KeyedRemoteViewController : public ParentCtlViewController {
 public:
  struct Key {
    const char* label;
    int64_t code;
  };
  KeyedRemoteViewController(int64_t writeTag, std::vector<Key> keys, long offTag, long onTag, bool digitPad);

  void viewDidLoad() override;
  // The key action (controlBtnHandle: / controlHandle:).
  void controlHandle(ui::Button* sender);
  // The key step for the code of a key index.
  void sendDataByIndex(long index);
  // The digit pad's button (controlNumHandle: / numHandle:): opens the pad while on.
  void numHandle(ui::Button* sender);
  void numPickViewDidClickButtonTitle(const std::string& title, long tag) override;

  const std::vector<Key>& keys() const { return keys_; }
  ui::Button* digitPadButton() const { return padButton_.get(); }

 private:
  int64_t writeTag_;
  std::vector<Key> keys_;
  long offTag_, onTag_;
  bool digitPad_;
  std::shared_ptr<ui::Button> padButton_;
};

class DVDViewController : public KeyedRemoteViewController {
 public:
  DVDViewController();
  void controlBtnHandle(ui::Button* sender) { controlHandle(sender); }
  void controlNumHandle(ui::Button* sender) { numHandle(sender); }
};

class TVViewController : public KeyedRemoteViewController {
 public:
  TVViewController();
};

class ShadowViewController : public KeyedRemoteViewController {
 public:
  ShadowViewController();
};

class SoundViewController : public KeyedRemoteViewController {
 public:
  SoundViewController();
  ui::ImageView* headImageView() const { return headImageView_.get(); }

  void viewDidLoad() override;

 private:
  std::shared_ptr<ui::ImageView> headImageView_;
};
