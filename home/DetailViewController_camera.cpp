// The home screen's camera preview: one camera client, re-targeted to the camera of the chosen
// room or the tapped camera row; its frames in the picture area; the talk, listen, snapshot and
// camera-screen buttons; swipes that pan and tilt; full screen in landscape; status texts.
//
// Threads: status reports arrive on the camera library's threads and frames on the client's
// video loop, both with the client's lock held. Nothing here waits for the main queue from those
// threads: texts and button changes are posted, and frames go through a one-slot mailbox whose
// newest picture the main queue shows (a wait would deadlock when the main queue stops the video
// and joins the loop). `flag_`, the views and the store are touched on the main queue only.
#include <algorithm>
#include <mutex>
#include <optional>

#include "camera-client/APICommon.h"
#include "camera-client/camera_picture_handover.h"
#include "camera-client/camera_screen_input.h"
#include "core/account_records.h"
#include "core/msg_manager.h"
#include "home/DetailViewController.h"
#include "home/LightTableViewCell.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/font.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

using fnd::Value;

namespace {

constexpr const char* kMonVideoIdentifier = "MonVideoViewController";
constexpr auto kStateLabelShown = std::chrono::seconds(3);
constexpr auto kHeadImageAgain = std::chrono::seconds(1);
constexpr double kStateLabelFontSize = 17;
constexpr double kStateLabelFromBottom = 100;
// Full screen: the strip left at the top, and the full-screen button's place.
constexpr double kFullScreenTop = 44;
constexpr double kDoubleTapTop = 64;
constexpr double kFullScreenButtonWidth = 50;
constexpr double kFullScreenButtonHeight = 47;
constexpr double kFullScreenButtonFromBottom = 67;

std::string textOf(const Value& v) { return v.is_string() ? v.get<std::string>() : fnd::asString(v); }

bool isSuperUser() { return fnd::asInt64(LoginUserModel::sharedInstance()->user_type()) != 0; }

bool onMainQueue() { return fnd::MainQueue::main().isCurrent(); }

// The first camera entry of the store, or the first that belongs to the room.
std::shared_ptr<IpcamerModel> cameraOfRoom(const Value* roomId) {
  for (const auto& camera : MsgManager::sharedInstance().ipcamerArray) {
    if (!camera) continue;
    if (!roomId || isSameRoomId(camera->id(), *roomId)) return camera;
  }
  return nullptr;
}

}  // namespace

// --- The client --------------------------------------------------------------------------------

void DetailViewController::initTheData() {
  if (!frames_) {
    std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
    frames_ = CameraPictureHandOver::create([weak](const ui::ImagePtr& frame) {
      if (auto screen = weak.lock()) screen->showImageOnMainThread(frame);
    });
  }
  if (!m_pCamera_) m_pCamera_ = QVMCamera::create();
  auto me = self<DetailViewController>();
  // The camera screen takes the client's reports while it shows; they come back here.
  if (m_pCamera_->delegate() != std::static_pointer_cast<QVMCameraProtocol>(me)) {
    m_pCamera_->setDelegate(std::static_pointer_cast<QVMCameraProtocol>(me));
    m_pCamera_->setM_pImageDelegate(std::static_pointer_cast<QVMImageProtocol>(me));
  }
  if (flag_ == 1) StartVideo();
}

void DetailViewController::connectCameraByModel(const std::shared_ptr<IpcamerModel>& camera) {
  if (!m_pCamera_ || !camera) return;
  flag_ = 0;
  m_pCamera_->setM_sDID(textOf(camera->did()));
  m_pCamera_->setM_sUsername(textOf(camera->user()));
  m_pCamera_->setM_sPassword(textOf(camera->password()));
  if (m_pCamera_->connect() != 0) return;
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  fnd::MainQueue::main().post([weak] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->flag_ = 1;
    screen->listTableView_->reloadData();
  });
  fnd::MainQueue::main().post([weak] {
    if (auto screen = weak.lock()) screen->showStateLabelWithText(fnd::localized("connectting_video"));
  });
}

// A connection about to end or move to another camera takes its video loop with it: a loop left
// running would make the next start a no-op, and the next camera would never be asked for its
// picture.
void DetailViewController::stopPreviewOfTargetedCamera() {
  if (m_pCamera_ && m_pCamera_->getVideoStatus() == 1) m_pCamera_->stopVideo();
}

void DetailViewController::disconnectCameraByModel(const std::shared_ptr<IpcamerModel>& camera) {
  if (!m_pCamera_ || !camera) return;
  stopPreviewOfTargetedCamera();
  m_pCamera_->setM_sDID(textOf(camera->did()));
  m_pCamera_->setM_sUsername(textOf(camera->user()));
  m_pCamera_->setM_sPassword(textOf(camera->password()));
  if (m_pCamera_->disconnect() != 0) return;
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  fnd::MainQueue::main().post([weak] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->flag_ = 0;
    screen->headImageView_->setImage(getLocalImage());
    screen->listTableView_->reloadData();
    // A frame already on its way is covered a moment later, unless a new connection stands.
    fnd::MainQueue::main().postAfter(kHeadImageAgain, [weak] {
      auto again = weak.lock();
      if (again && again->flag_ == 0) again->headImageView_->setImage(getLocalImage());
    });
  });
}

void DetailViewController::disConnectCamera(ui::Button* sender) {
  auto* row = dynamic_cast<LightTableViewCell*>(
      sender && sender->superview() ? sender->superview()->superview() : nullptr);
  if (!row) return;
  disconnectCameraByModel(row->camerModel());
  showCameraHandleBtnWithFlag(true);
}

void DetailViewController::continuConnectCamera() {
  if (auto camera = cameraOfRoom(nullptr)) connectCameraByModel(camera);
}

void DetailViewController::reconnectTargetedCamera() {
  if (m_pCamera_->getCameraStatus() != CONNECT_STATUS_ONLINE) m_pCamera_->connect();
}

void DetailViewController::connectRoomCamera(const Value& roomId) {
  if (!m_pCamera_) return;
  auto camera = cameraOfRoom(&roomId);
  if (!camera) return;  // a room without a camera leaves the watched one as it is
  if (m_pCamera_->m_sDID() == textOf(camera->did())) {
    reconnectTargetedCamera();
    return;
  }
  stopPreviewOfTargetedCamera();
  m_pCamera_->disconnect();
  connectCameraByModel(camera);
}

bool DetailViewController::isWatchedCamera(const std::shared_ptr<IpcamerModel>& camera) const {
  return camera && m_pCamera_ && flag_ == 1 && m_pCamera_->m_sDID() == textOf(camera->did());
}

void DetailViewController::cameraRowTapped(const std::shared_ptr<IpcamerModel>& camera) {
  if (!m_pCamera_ || !camera) return;
  const bool targeted = m_pCamera_->m_sDID() == textOf(camera->did());
  if (targeted && flag_ == 1) {
    // The camera already watched: as choosing its room. Connecting it anew would clear the flag
    // and be refused by the library (the camera is in its table), losing marker and restart.
    reconnectTargetedCamera();
    return;
  }
  if (!targeted) {
    stopPreviewOfTargetedCamera();
    m_pCamera_->disconnect();
  }
  connectCameraByModel(camera);
}

void DetailViewController::StartVideo() {
  if (!m_pCamera_) return;
  if (!m_pCamera_->m_sDID().empty()) {
    if (m_pCamera_->getCameraStatus() == CONNECT_STATUS_ONLINE) {
      m_pCamera_->startVideo();
    } else {
      m_pCamera_->connect();
    }
    return;
  }
  // Choosing a camera reads the store and the room: main queue work.
  if (!onMainQueue()) {
    std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
    fnd::MainQueue::main().post([weak] {
      if (auto screen = weak.lock()) screen->StartVideo();
    });
    return;
  }
  if (isSameRoomId(roomId_, Value(0))) {
    continuConnectCamera();
  } else if (auto camera = cameraOfRoom(&roomId_)) {
    connectCameraByModel(camera);
  }
}

void DetailViewController::stopVideo() {
  if (m_pCamera_ && m_pCamera_->getCameraStatus() == CONNECT_STATUS_ONLINE) m_pCamera_->stopVideo();
}

void DetailViewController::observeApplicationState() {
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  auto& center = fnd::NotificationCenter::defaultCenter();
  // One observer of each: a new appearance replaces the last one's.
  backgroundObserver_ =
      center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->stopVideo();
      });
  foregroundObserver_ =
      center.addObserver(ui::kApplicationWillEnterForegroundNotification, [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->StartVideo();
      });
}

// --- Reports of the client -----------------------------------------------------------------------

std::string DetailViewController::cameraStatusText(int status) {
  switch (status) {
    case CONNECT_STATUS_CONNECTING: return "connectting_video";
    case CONNECT_STATUS_CONNECT_FAILED: return "failur_connect_video";
    case CONNECT_STATUS_INVALID_ID: return "INVALID_ID";
    case CONNECT_STATUS_DEVICE_NOT_ONLINE: return "NOT_ONLINE";
    case CONNECT_STATUS_CONNECT_TIMEOUT: return "CONNECT_TIMEOUT";
    case CONNECT_STATUS_INVALID_USER_PWD: return "wrong_user_pwd";
    case CONNECT_STATUS_EXCEED_MAX_USER: return "MAX_USER";
    case CONNECT_STATUS_ONLINE: return "open_video";
    default: return {};
  }
}

bool DetailViewController::answers(QVMCameraProtocol::Method method) const {
  return method == QVMCameraProtocol::Method::didReceiveCameraStatus ||
         method == QVMCameraProtocol::Method::didSucceedSnapshotNotifyData ||
         method == QVMCameraProtocol::Method::didReceiveTheTalkResponseNotify;
}

void DetailViewController::didSucceedSnapshotNotify(const std::string&, const uint8_t*, int, QVMCamera*) {
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  fnd::MainQueue::main().post([weak] {
    auto screen = weak.lock();
    if (!screen || screen->snapshotsAsked_ == 0) return;
    --screen->snapshotsAsked_;
    screen->showStateLabelWithText(fnd::localized("success_screenshot"));
  });
}

// Talk runs only once the camera accepted it (0). A refusal ends the talk the client started, so
// the next tap asks again, and puts the talk button back.
void DetailViewController::didReceiveTheTalkResponseNotify(const std::string&, int talkStatus, const std::string&) {
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  fnd::MainQueue::main().post([weak, talkStatus] {
    auto screen = weak.lock();
    if (!screen || !screen->talkAsked_) return;
    screen->talkAsked_ = false;
    if (talkStatus == 0) {
      screen->showStateLabelWithText(fnd::localized("camera_talk"));
      return;
    }
    if (screen->m_pCamera_) screen->m_pCamera_->stopTalk();
    if (auto* talk = dynamic_cast<ui::Button*>(screen->view()->viewWithTag(kTalkTag))) talk->setSelected(false);
  });
}

bool DetailViewController::answers(QVMImageProtocol::Method method) const {
  return method == QVMImageProtocol::Method::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify ||
         method == QVMImageProtocol::Method::QVMImageProtocol_didReceiveMJPEGImageNotify;
}

void DetailViewController::didReceiveCameraStatus(const std::string&, int status, const std::string&,
                                                  QVMCamera*) {
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  const std::string key = cameraStatusText(status);
  if (!key.empty()) {
    fnd::MainQueue::main().post([weak, key] {
      if (auto screen = weak.lock()) screen->showStateLabelWithText(Value{{"status", fnd::localized(key)}});
    });
  }
  if (status == CONNECT_STATUS_DISCONNECTED) {
    fnd::MainQueue::main().post([weak] {
      auto screen = weak.lock();
      if (!screen) return;
      // No answer comes on a session that went: nothing asked for is shown as done.
      screen->snapshotsAsked_ = 0;
      screen->talkAsked_ = false;
      screen->showCameraHandleBtnWithFlag(true);
      screen->headImageView_->setImage(getLocalImage());
      screen->framesShown_ = false;
    });
  } else if (status == CONNECT_STATUS_ONLINE) {
    fnd::MainQueue::main().post([weak] {
      auto screen = weak.lock();
      if (!screen) return;
      screen->showCameraHandleBtnWithFlag(false);
      screen->framesShown_ = true;
    });
    StartVideo();
  }
}

void DetailViewController::postFrame(ui::ImagePtr image) {
  if (auto frames = frames_) frames->handOver(std::move(image));
}

void DetailViewController::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(
    const uint8_t* data, uint64_t length, int width, int height, uint32_t, const std::string&, QVMCamera*) {
  if (!data || width <= 0 || height <= 0) return;
  // A frame shorter than its size says would be read past its end.
  if (length < static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3) return;
  // The live loop's own picture of these bytes is kept as it is; anything else is copied.
  auto picture = QVMCamera::pictureOfRGB24Frame(data);
  if (picture && picture->width() == width && picture->height() == height) {
    postFrame(std::move(picture));
    return;
  }
  postFrame(APICommon::RGB888toImage(data, width, height, livePictures_));
}

void DetailViewController::QVMImageProtocol_didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t,
                                                                       const std::string&, QVMCamera*) {
  postFrame(image);
}

void DetailViewController::showImageOnMainThread(const ui::ImagePtr& image) {
  // A frame decoded just before the camera went away reaches the queue after its report: it
  // must not cover the head image that report put back.
  if (!image || !framesShown_) return;
  headImageView_->setImage(image);
}

// --- Buttons and texts -----------------------------------------------------------------------------

void DetailViewController::showCameraHandleBtnWithFlag(bool hide) {
  for (long tag : {kTalkTag, kListenTag, kSnapshotTag}) {
    if (auto* button = view()->viewWithTag(tag)) button->setHidden(hide);
  }
  // The camera screen's button is a super user's; others keep it as the layout has it.
  if (isSuperUser()) {
    if (auto* button = view()->viewWithTag(kCameraSettingsTag)) button->setHidden(hide);
  }
  photoGetBtn_->setHidden(!hide);
}

void DetailViewController::showStateLabelWithText(const Value& x) {
  if (!stateLabel_) return;
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  std::optional<std::string> shown;
  if (x.is_string()) {
    shown = x.get<std::string>();
  } else if (x.is_object()) {
    shown = textOf(fnd::lookup(x, "status"));
  }
  if (shown) {
    stateLabel_->setText(*shown);
    const ui::Size size =
        ui::sizeOfText(*shown, ui::Font::systemFontOfSize(kStateLabelFontSize), screen.size.width);
    const double width = std::min(size.width, screen.size.width);
    const double height = std::min(size.height, screen.size.height);
    stateLabel_->setFrame(ui::Rect{(screen.size.width - width) / 2,
                                   screen.size.height - kStateLabelFromBottom, width, height});
  } else {
    stateLabel_->setText(std::string());
    stateLabel_->setFrame(ui::Rect{0, 0, 0, 0});
  }
  stateLabel_->setHidden(false);
  // Every text schedules its own hiding: an earlier text's end also hides a later one.
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  fnd::MainQueue::main().postAfter(kStateLabelShown, [weak] {
    if (auto screen = weak.lock()) screen->stateLabel_->setHidden(true);
  });
}

void DetailViewController::watchControlHandle(ui::Button* sender) {
  if (!sender || !m_pCamera_) return;
  sender->setSelected(!sender->isSelected());
  if (m_pCamera_->getCameraStatus() != CONNECT_STATUS_ONLINE) {
    showAlert(fnd::localized("tips"), fnd::localized("moni_tip"));
    return;
  }
  switch (sender->tag()) {
    case kTalkTag:
      if (sender->isSelected()) {
        // Asked is not talking: the text waits for the camera's acceptance.
        if (m_pCamera_->startTalk() == 0) {
          talkAsked_ = true;
        } else {
          sender->setSelected(false);
        }
      } else {
        talkAsked_ = false;
        if (m_pCamera_->stopTalk() == 0) showStateLabelWithText(fnd::localized("camera_talkstop"));
      }
      break;
    case kListenTag:
      if (sender->isSelected()) {
        if (m_pCamera_->startAudio() == 0) showStateLabelWithText(fnd::localized("camera_Audioon"));
      } else if (m_pCamera_->stopAudio() != 0) {
        showStateLabelWithText(fnd::localized("camera_Audiooff"));
      }
      break;
    case kSnapshotTag:
      // The text comes with the picture: a camera that sends none took none.
      if (m_pCamera_->snapPicture() == 0) ++snapshotsAsked_;
      break;
    case kCameraSettingsTag:
      jumpToMonVideo();
      break;
    default:
      break;
  }
}

void DetailViewController::jumpToMonVideo() {
  auto board = storyboard();
  if (!board) board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  if (!board) return;
  auto screen = board->instantiateViewControllerWithIdentifier(kMonVideoIdentifier);
  if (!screen) return;
  if (auto* input = dynamic_cast<CameraScreenInput*>(screen.get())) input->setM_pCamera(m_pCamera_);
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// --- Gestures and full screen ------------------------------------------------------------------

void DetailViewController::installPictureGestures() {
  auto me = self<DetailViewController>();
  headImageView_->setUserInteractionEnabled(true);
  struct Swipe {
    unsigned direction;
    void (DetailViewController::*action)(ui::GestureRecognizer*);
  };
  for (const Swipe& s : {Swipe{ui::SwipeGestureRecognizerDirectionUp, &DetailViewController::oneFingerSwipeUp},
                         Swipe{ui::SwipeGestureRecognizerDirectionDown, &DetailViewController::oneFingerSwipeDown},
                         Swipe{ui::SwipeGestureRecognizerDirectionLeft, &DetailViewController::oneFingerSwipeLeft},
                         Swipe{ui::SwipeGestureRecognizerDirectionRight, &DetailViewController::oneFingerSwipeRight}}) {
    auto recognizer = std::make_shared<ui::SwipeGestureRecognizer>();
    recognizer->setDirection(s.direction);
    recognizer->addTarget(me, s.action);
    headImageView_->addGestureRecognizer(recognizer);
  }
  doubleTap_ = std::make_shared<ui::TapGestureRecognizer>();
  doubleTap_->setNumberOfTapsRequired(2);
  doubleTap_->addTarget(me, &DetailViewController::handleDoubleTapFrom);
  headImageView_->addGestureRecognizer(doubleTap_);

  fullScreenBtn_->addTarget(me, &DetailViewController::fullScreenHandle, ui::ControlEventTouchUpInside);
  for (long tag : {kTalkTag, kListenTag, kSnapshotTag, kCameraSettingsTag}) {
    if (auto* button = dynamic_cast<ui::Button*>(view()->viewWithTag(tag))) {
      button->addTarget(me, &DetailViewController::watchControlHandle, ui::ControlEventTouchUpInside);
    }
  }
  pictureFrame_ = headImageView_->frame();
  fullScreenButtonFrame_ = fullScreenBtn_->frame();
}

// The slide menus' pan sits on the navigation controller's view.
void DetailViewController::setSlideMenuGesturesEnabled(bool enabled) {
  auto* parent = parentViewController();
  if (!parent || !parent->view()) return;
  for (const auto& recognizer : parent->view()->gestureRecognizers()) recognizer->setEnabled(enabled);
}

void DetailViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
  for (const auto& touch : touches) {
    if (touch && headImageView_->bounds().contains(touch->locationInView(headImageView_.get()))) {
      // A swipe on the picture pans the camera; it must not open a menu.
      setSlideMenuGesturesEnabled(false);
      break;
    }
  }
  ui::ViewController::touchesBegan(touches, event);
}

void DetailViewController::swipe(ui::GestureRecognizer* recognizer, int (QVMCamera::*step)()) {
  if (recognizer && recognizer->state() == ui::GestureRecognizerState::Ended && m_pCamera_) {
    ((*m_pCamera_).*step)();
  }
  setSlideMenuGesturesEnabled(true);
}

// The picture moves the way the finger does: the camera turns the other way.
void DetailViewController::oneFingerSwipeUp(ui::GestureRecognizer* r) { swipe(r, &QVMCamera::down); }
void DetailViewController::oneFingerSwipeDown(ui::GestureRecognizer* r) { swipe(r, &QVMCamera::up); }
void DetailViewController::oneFingerSwipeLeft(ui::GestureRecognizer* r) { swipe(r, &QVMCamera::right); }
void DetailViewController::oneFingerSwipeRight(ui::GestureRecognizer* r) { swipe(r, &QVMCamera::left); }

void DetailViewController::enterFullScreen(bool byDoubleTap) {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  if (byDoubleTap) {
    headImageView_->setFrame(ui::Rect{0, kDoubleTapTop, screen.size.width, screen.size.height - kDoubleTapTop});
  } else {
    if (bottomView_) bottomView_->setHidden(true);
    headImageView_->setFrame(ui::Rect{0, kFullScreenTop, screen.size.width, screen.size.height - kFullScreenTop});
    fullScreenBtn_->setFrame(ui::Rect{0, screen.size.height - kFullScreenButtonFromBottom, kFullScreenButtonWidth,
                                      kFullScreenButtonHeight});
  }
  view()->bringSubviewToFront(headImageView_.get());
  view()->bringSubviewToFront(fullScreenBtn_.get());
}

void DetailViewController::leaveFullScreen() {
  if (bottomView_) bottomView_->setHidden(false);
  headImageView_->setFrame(pictureFrame_);
  fullScreenBtn_->setFrame(fullScreenButtonFrame_);
  view()->sendSubviewToBack(headImageView_.get());
}

void DetailViewController::fullScreenHandle() {
  haveRotation_ = !haveRotation_;
  ui::Device::currentDevice().setOrientation(haveRotation_ ? ui::DeviceOrientationLandscapeLeft
                                                           : ui::DeviceOrientationPortrait);
  if (haveRotation_) {
    enterFullScreen(false);
  } else {
    leaveFullScreen();
  }
}

void DetailViewController::handleDoubleTapFrom(ui::GestureRecognizer* recognizer) {
  if (recognizer && recognizer->state() == ui::GestureRecognizerState::Ended) {
    haveRotation_ = !haveRotation_;
    ui::Device::currentDevice().setOrientation(haveRotation_ ? ui::DeviceOrientationLandscapeLeft
                                                             : ui::DeviceOrientationPortrait);
    if (haveRotation_) {
      enterFullScreen(true);
    } else {
      leaveFullScreen();
    }
  }
  setSlideMenuGesturesEnabled(true);
}
