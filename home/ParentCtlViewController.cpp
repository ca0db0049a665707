/*
 * Turns key taps on an appliance remote into cloud requests, or into an edit of an automation
 * action when one is set. A tap runs from controlHandle to keyStep, or to pressPower for the two
 * power keys; the digit pad's choice comes back through the picker's delegate call. `flag` gates
 * the ordinary keys and follows a power press at once, and answers arriving in dataFromServer let
 * settlePower correct it. The base viewDidLoad has to run before a subclass's own part, because it
 * makes the background and status label that the later steps write to.
 */
#include "home/ParentCtlViewController.h"

#include "core/appliance_key_code.h"
#include "core/cloud_message.h"
#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

ui::Rect screenBounds() { return ui::Screen::mainScreen().bounds(); }

}  // namespace

// A record that fails the cast leaves the previous `model` in place. A null record fails both
// tests, so it also changes nothing, but without the message.
void ParentCtlViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto device = std::dynamic_pointer_cast<DeviceModel>(record)) {
    model = std::move(device);
  } else if (record) {
    std::fprintf(stderr, "appliance remote: a record that is no device was not taken\n");
  }
}

// keyStep and pressPower look only at whether this pointer is set to choose between editing and
// sending, so a null action puts the remote back to sending.
void ParentCtlViewController::setSceneModel(std::shared_ptr<SceneDeviceModel> action) { sceneModel = std::move(action); }

void ParentCtlViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The link is taken here only, not again when the screen comes back into view.
  singelSocket = SingelSocket::sharedInstance();
  singelSocket->setDelegate(self<ParentCtlViewController>());
  keyword = kUseModeKeyword;

  if (auto* nav = navigationController()) {
    // Held weakly, so that viewWillDisappear can restore the bar without keeping the navigation
    // controller alive.
    navigation_ = nav->self<ui::NavigationController>();
    nav->navigationBar().setTintColor(ui::Color::whiteColor());
    nav->navigationBar().setBackgroundImage(ui::Image::imageNamed("bg_clear"));
  }
  modeButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 60), ui::ButtonType::Custom);
  modeButton_->titleLabel().setFont(ui::Font::systemFontOfSize(15));
  modeButton_->setTitle(fnd::localized("use_mode"), ui::ControlStateNormal);
  modeButton_->addTarget(self<ParentCtlViewController>(), &ParentCtlViewController::changeMode,
                         ui::ControlEventTouchUpInside);
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(modeButton_));

  // With no model the remote starts as off. Only the number is set here; the background is drawn
  // when setPower runs, which needs bgImageView_ to exist.
  flag = model ? fnd::asInt64(model->device_state()) : 0;

  const auto b = screenBounds();
  bgImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.size.width, b.size.height));
  view()->addSubview(bgImageView_);
  statusLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 80, b.size.width - 40, 30));
  statusLabel_->setTextAlignment(ui::TextAlignment::Center);
  statusLabel_->setTextColor(ui::Color::whiteColor());
  view()->addSubview(statusLabel_);
}

void ParentCtlViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // On a pop the screen has already left the stack here: the bar is the one it was shown in.
  if (auto nav = navigation_.lock()) {
    nav->navigationBar().setBackgroundImage(nullptr);
    nav->navigationBar().setTintColor(ui::Color::colorWithRed(0.1376, 0.5767, 1.0, 1));
  }
  // A picker left open would stay over whatever screen comes next, its keys reporting to a remote
  // that is gone.
  if (auto picker = picker_.lock()) picker->dismissSilently();
  picker_.reset();
}

// The button's selected state holds the mode, and its title names the mode now in force, not the
// one a tap would bring. Power keys already waiting for an answer are unaffected, since each queue
// entry keeps the keyword it was sent with.
void ParentCtlViewController::changeMode(ui::Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  if (sender->isSelected()) {
    sender->setTitle(fnd::localized("study_mode"), ui::ControlStateNormal);
    keyword = kLearnModeKeyword;
  } else {
    sender->setTitle(fnd::localized("use_mode"), ui::ControlStateNormal);
    keyword = kUseModeKeyword;
  }
}

// The parameter `keyword` hides the member of the same name, so the caller's value is what goes
// out. The link is fetched here if the view has not loaded yet.
bool ParentCtlViewController::sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active,
                                                  const fnd::Value& direction, const fnd::Value& msgData) {
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  return builder_.send(*singelSocket, keyword, active, direction, msgData);
}

void ParentCtlViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) return;
  handToStore(*message, StoreRule::OkOnly);
  // Runs for failed answers too, which the store rule does not cover: they are what turns the
  // shown power state back.
  settlePower(*message);
}

void ParentCtlViewController::pressPower(bool on, int64_t code) {
  // Read before setPower overwrites `flag`; it becomes the state to fall back to.
  const bool before = flag != 0;
  setPower(on);
  if (sceneModel) {
    keyStep(code);
    return;
  }
  if (!sendDataWithKeyword(keyword, code, 0, deviceMsgData())) return;
  // Only the first key in an empty queue sets the fallback. With keys still waiting, `before` is
  // merely what an unanswered press showed, not a state the host has confirmed.
  if (powerKeys_.empty()) sentPower_ = before;
  powerKeys_.push_back({keyword, code, on});
}

// Only the front entry is compared, by keyword, key code and device id; a message that differs in
// one of them leaves the queue untouched.
void ParentCtlViewController::settlePower(const fnd::Value& message) {
  if (powerKeys_.empty() || !model || !isFromThisPhone(message, builder_.mac())) return;
  const PowerKey& key = powerKeys_.front();
  if (keywordOf(message) != key.keyword || activeOf(message) != key.code ||
      !fnd::isEqual(fnd::lookup(fnd::lookup(message, "MsgData"), "device_id"), model->device_id())) {
    return;
  }
  const bool sent = resultOf(message) > 0;
  // `key` refers to the front element, so `on` must be read before the erase below ends its life.
  if (sent) sentPower_ = key.on;
  powerKeys_.erase(powerKeys_.begin());
  // The screen is corrected only once no key is waiting. From off, press on and then off: if the
  // first succeeds, sentPower_ is true; if the second then fails, the screen goes back to on. When
  // the last key succeeds, its press has already shown the right state.
  if (powerKeys_.empty() && !sent) setPower(sentPower_);
}

fnd::Value ParentCtlViewController::deviceMsgData() const {
  fnd::Value d = fnd::Value::object();
  d["device_id"] = model ? model->device_id() : fnd::Value();
  d["room_id"] = model ? model->room_id() : fnd::Value();
  d["device_ipcam_ip"] = 0;
  d["device_type"] = model ? model->device_type() : fnd::Value();
  return d;
}

// In control, pressPower sends for itself instead of calling this, because it needs the send
// result to decide whether to queue the key.
void ParentCtlViewController::keyStep(int64_t code) {
  if (sceneModel) {
    sceneModel->set_fun(code);
    return;
  }
  sendDataWithKeyword(keyword, code, 0, deviceMsgData());
}

void ParentCtlViewController::setPower(bool on) {
  flag = on ? 1 : 0;
  // Before the view loads there is no background, and only `flag` changes.
  if (bgImageView_) bgImageView_->setImage(ui::Image::imageNamed(on ? "air_bg_on" : "air_bg_off"));
}

// Dismissing the old picker first keeps at most one open per remote. The reference is weak, so it
// empties by itself once a closed picker is gone.
void ParentCtlViewController::openPicker(const std::string& title, std::vector<std::string> titles, long tag) {
  if (auto old = picker_.lock()) old->dismissSilently();
  picker_ = NumberPickView::show(title, std::move(titles), self<ParentCtlViewController>(), tag);
}

// --- The keyed remotes

KeyedRemoteViewController::KeyedRemoteViewController(int64_t writeTag, std::vector<Key> keys, long offTag,
                                                     long onTag, bool digitPad)
    : writeTag_(writeTag), keys_(std::move(keys)), offTag_(offTag), onTag_(onTag), digitPad_(digitPad) {}

void KeyedRemoteViewController::viewDidLoad() {
  ParentCtlViewController::viewDidLoad();
  setTag(writeTag_);
  setPower(flag != 0);

  // The keys, four to a row under the status line.
  const double w = screenBounds().size.width;
  // Five gaps of 10 are taken off the width: at 320 a key is 67.5 wide, and key 5 lands at x 87.5,
  // y 184.
  const double side = (w - 50) / 4;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const double x = 10 + (side + 10) * static_cast<double>(i % 4);
    const double y = 130 + 54 * static_cast<double>(i / 4);
    auto key = std::make_shared<ui::Button>(ui::Rect(x, y, side, 44), ui::ButtonType::Custom);
    key->setTag(500 + static_cast<long>(i));
    key->setTitle(keys_[i].label, ui::ControlStateNormal);
    key->addTarget(self<KeyedRemoteViewController>(), &KeyedRemoteViewController::controlHandle,
                   ui::ControlEventTouchUpInside);
    view()->addSubview(key);
  }
  if (digitPad_) {
    // Rounds the key count up to whole rows: 13 keys give (13 + 3) / 4 = 4, so the pad button sits
    // at y 346, below the last row.
    const double y = 130 + 54 * static_cast<double>((keys_.size() + 3) / 4);
    padButton_ = std::make_shared<ui::Button>(ui::Rect(10, y, w - 20, 44), ui::ButtonType::Custom);
    padButton_->setTitle(fnd::localized("dvd_dia_digital"), ui::ControlStateNormal);
    padButton_->addTarget(self<KeyedRemoteViewController>(), &KeyedRemoteViewController::numHandle,
                          ui::ControlEventTouchUpInside);
    view()->addSubview(padButton_);
  }
}

void KeyedRemoteViewController::controlHandle(ui::Button* sender) {
  if (!sender) return;
  const long t = sender->tag();
  const long index = t - 500;
  if (index < 0 || index >= static_cast<long>(keys_.size())) return;
  // While off, an ordinary key is dropped before the status line changes, so the label shows
  // accepted keys only.
  if (t != offTag_ && t != onTag_ && flag == 0) return;
  statusLabel_->setText(keys_[static_cast<std::size_t>(index)].label);
  if (t == onTag_ || t == offTag_) {
    pressPower(t == onTag_, keys_[static_cast<std::size_t>(index)].code);
    return;
  }
  sendDataByIndex(index);
}

void KeyedRemoteViewController::sendDataByIndex(long index) {
  if (index < 0 || index >= static_cast<long>(keys_.size())) return;
  keyStep(keys_[static_cast<std::size_t>(index)].code);
}

// Stays shut while the appliance is off, as the ordinary keys do. The picker's tag is 0 because
// the answer is recognised by its title alone.
void KeyedRemoteViewController::numHandle(ui::Button*) {
  if (!digitPad_ || flag == 0) return;
  std::vector<std::string> digits;
  for (int d = 0; d <= 9; ++d) digits.push_back(std::to_string(d));
  openPicker(fnd::localized("dvd_dia_digital"), std::move(digits), 0);
}

// Accepts exactly one ASCII digit, which keeps the argument of digit() within 0 to 9: "7" gives 7.
void KeyedRemoteViewController::numPickViewDidClickButtonTitle(const std::string& title, long) {
  if (title.size() != 1 || title[0] < '0' || title[0] > '9') return;
  statusLabel_->setText(title);
  keyStep(ApplianceKeyCode::digit(title[0] - '0'));
}

namespace ac = ApplianceKeyCode;

// The order of the table matters: tags 505 and 506 point at entries 5 and 6, the off and on keys.
// Adding a key ahead of them means moving both tags.
DVDViewController::DVDViewController()
    : KeyedRemoteViewController(15,
                                {{"上", ac::kUp}, {"左", ac::kLeft}, {"确定", ac::kOk}, {"右", ac::kRight},
                                 {"下", ac::kDown}, {"关", ac::kOff}, {"开", ac::kOn}, {"音量减", ac::kVolumeDown},
                                 {"音量加", ac::kVolumeUp}, {"HDMI", ac::kHdmi}, {"设置", ac::kSettings},
                                 {"暂停", ac::kPause}, {"返回", ac::kBack}},
                                505, 506, true) {}

TVViewController::TVViewController()
    : KeyedRemoteViewController(19,
                                {{"上", ac::kUp}, {"左", ac::kLeft}, {"确定", ac::kOk}, {"右", ac::kRight},
                                 {"下", ac::kDown}, {"关", ac::kOff}, {"开", ac::kOn}, {"音量减", ac::kVolumeDown},
                                 {"音量加", ac::kVolumeUp}, {"频道减", ac::kChannelDown},
                                 {"频道加", ac::kChannelUp}, {"TV/AV", ac::kTvAv}},
                                505, 506, true) {}

ShadowViewController::ShadowViewController()
    : KeyedRemoteViewController(18,
                                {{"上", ac::kUp}, {"左", ac::kLeft}, {"确定", ac::kOk}, {"右", ac::kRight},
                                 {"下", ac::kDown}, {"关", ac::kOff}, {"开", ac::kOn}, {"Source", ac::kSource},
                                 {"RE-SYNC", ac::kResync}, {"Avmute", ac::kAvMute}, {"HDMI", ac::kHdmi},
                                 {"VGA", ac::kVga}, {"VIDEO", ac::kVideo}, {"音量减", ac::kVolumeDown},
                                 {"音量加", ac::kVolumeUp}},
                                505, 506, false) {}

// Here the power keys lead the table, so their tags are 500 and 501.
SoundViewController::SoundViewController()
    : KeyedRemoteViewController(17,
                                {{"关", ac::kOff}, {"开", ac::kOn}, {"音量减", ac::kVolumeDown},
                                 {"音量加", ac::kVolumeUp}, {"静音", ac::kMute}, {"MIC-", ac::kMicDown},
                                 {"MIC+", ac::kMicUp}, {"输入", ac::kInput}},
                                500, 501, false) {}

void SoundViewController::viewDidLoad() {
  KeyedRemoteViewController::viewDidLoad();
  const double w = screenBounds().size.width;
  // Centred, and clear of the eight keys, whose second row ends at y 228.
  headImageView_ = std::make_shared<ui::ImageView>(ui::Rect(w / 2 - 40, 350, 80, 80));
  view()->addSubview(headImageView_);
}
