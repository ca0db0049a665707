/*
 * Shows one camera's live video in a zoomable view and turns touches into delegate calls and
 * camera movement. startVideo() installs the intake as the camera's image delegate; frames reach
 * it on the video loop, and the picture hand-over brings them to updateImage() on the main queue.
 * The intake also keeps the playing flag, which the first frame sets and the step calls such as
 * up() and goLeftRight() require. create() has to come first because it makes the intake, and one
 * of the initTheUI calls must follow before there are parts to show.
 */
#include "camera-client/QVMCameraMonitor.h"

#include <chrono>
#include <filesystem>

#include "camera-client/APICommon.h"
#include "camera-client/QVMCameraClock.h"
#include "camera-client/QVMComFunUtil.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-client/camera_picture_handover.h"
#include "camera-client/record_file_name.h"
#include "platform/foundation/localization.h"
#include "platform/ui/font.h"
#include "platform/ui/window.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using TouchMethod = QVMMontiorTouchProtocol::Method;

constexpr double kLabelX = 5, kLabelWidth = 100, kLabelHeight = 20;
constexpr double kLabelFontSize = 9;
constexpr double kMinimumZoom = 1, kMaximumZoom = 5;
constexpr int kMenuBubbles = 5;
constexpr ui::Size kIndicatorMinimum{80, 80};
constexpr ui::Size kStartButtonSize{50, 50};  // the size of "btn_start2"
constexpr double kIndicatorOpacity = 0.2;

// Gives the picture a one-point margin in the view's own coordinates, so the frame's origin is
// dropped: a 320 by 240 frame at (50, 70) gives (1, 1, 318, 238).
ui::Rect bordered(const ui::Rect& frame) {
  return ui::Rect(1, 1, frame.size.width - 2, frame.size.height - 2);
}
ui::Rect whole(const ui::Rect& frame) { return ui::Rect(0, 0, frame.size.width, frame.size.height); }

}  // namespace

// ---- the picture intake ---------------------------------------------------------------------------

// Runs on the camera's video loop. It never holds the view strongly: the view may be released
// on the main queue at any time, and the loop holds this object, not the view, while it calls it.
class QVMCameraMonitor::Intake : public QVMImageProtocol, public std::enable_shared_from_this<Intake> {
 public:
  explicit Intake(std::weak_ptr<QVMCameraMonitor> view) : view_(std::move(view)) {}

  // Has to name the same methods as the overrides below; one that is overridden but not listed
  // here would be reported as not answered.
  bool answers(QVMImageProtocol::Method m) const override {
    return m == QVMImageProtocol::Method::QVMImageProtocol_didReceiveMJPEGImageNotify ||
           m == QVMImageProtocol::Method::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify;
  }
  void QVMImageProtocol_didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t, const std::string&,
                                                   QVMCamera*) override {
    // A null image still counts as the first frame: it sets the playing flag and hides the
    // indicator, though there is nothing to show.
    firstFrame();
    if (image) handOver(image);
  }
  // Needs three bytes per pixel, so 640 by 480 takes at least 921600 bytes. The product is formed
  // in 64 bits because large sizes would overflow an int. A rejected frame returns before
  // firstFrame(), so it neither sets the playing flag nor hides the indicator.
  void QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width,
                                                           int height, uint32_t, const std::string&,
                                                           QVMCamera*) override {
    // A frame shorter than its size says would be read past its end: not a picture.
    if (!data || width <= 0 || height <= 0 ||
        length < static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3)
      return;
    firstFrame();
    // The live loop's own picture of these bytes is kept as it is; anything else is copied.
    auto image = QVMCamera::pictureOfRGB24Frame(data);
    // A picture found for this pointer but with another size does not belong to this frame, so the
    // bytes are converted instead.
    if (!image || image->width() != width || image->height() != height)
      image = APICommon::RGB888toImage(data, width, height);
    if (image) handOver(std::move(image));
  }

  // A new start: the next frame is the first again, and what an older start queued hides nothing.
  void restart() {
    // The generation rises before the flag is cleared. In the other order a frame arriving in
    // between would set the flag and queue its hide under the old number, and that hide would then
    // be dropped.
    ++generation_;
    playing_ = false;
  }
  bool playing() const { return playing_.load(); }
  void setPlaying(bool p) { playing_ = p; }

 private:
  void firstFrame() {
    // Test and set are one atomic step, so of two frames arriving together just one queues the
    // hide. Later frames leave here at little cost.
    if (playing_.exchange(true)) return;
    const uint64_t generation = generation_.load();
    // The indicator belongs to the main queue, so the hide is posted there. Intake and view are
    // both taken weakly, since either may be gone when the turn comes.
    fnd::MainQueue::main().post([weak = weak_from_this(), generation] {
      auto me = weak.lock();
      // Compared when the turn runs, not when it is queued: a hide queued under generation 1 does
      // nothing once restart() has made it 2, and the new start's indicator stays up.
      if (!me || me->generation_.load() != generation) return;
      if (auto view = me->view_.lock()) view->hideTheHUD();
    });
  }
  void handOver(ui::ImagePtr image) { pictures_->handOver(std::move(image)); }

  // Must stay declared before pictures_, whose initialiser copies it; members are initialised in
  // order of declaration.
  std::weak_ptr<QVMCameraMonitor> view_;
  // Set by frames on the video loop and read or cleared by the view's methods, hence atomic.
  std::atomic<bool> playing_{false};
  std::atomic<uint64_t> generation_{0};
  // The newest picture not yet shown, one main-queue turn at most (the view held weakly).
  std::shared_ptr<CameraPictureHandOver> pictures_ = CameraPictureHandOver::create([view = view_](const auto& image) {
    if (auto v = view.lock()) v->updateImage(image);
  });
};

// ---- creation -------------------------------------------------------------------------------------

QVMCameraMonitor::QVMCameraMonitor() = default;

// Creation takes two steps because initData() calls shared_from_this(), which works only once a
// shared_ptr owns the view; inside the constructor it would throw.
std::shared_ptr<QVMCameraMonitor> QVMCameraMonitor::create() {
  std::shared_ptr<QVMCameraMonitor> view(new QVMCameraMonitor());
  view->initData();
  return view;
}

std::shared_ptr<QVMCameraMonitor> QVMCameraMonitor::create(const ui::Rect& frame) {
  auto view = create();
  view->initTheUIWithFrame(frame);
  return view;
}

void QVMCameraMonitor::initData() {
  // The other methods use intake_ without a null check, so this must run before them. It is given
  // the view as a weak pointer, which avoids an ownership cycle.
  intake_ = std::make_shared<Intake>(std::static_pointer_cast<QVMCameraMonitor>(shared_from_this()));
  m_nAudioStatusWhenLeaveFullScreen = 0;
  m_nTalkStatusWhenLeaveFulllScreen = 0;
  m_pImageView.reset();
  m_bIsCreateOpenGL = false;
  m_iIndex = 0;
  // These two sizes are handed to the bubble menu in showTheMenu().
  radius = 60;
  bubbleRadius = 20;
  m_bIsSelected = false;
}

// Released on the main queue: the loops hold the intake, never the view.
QVMCameraMonitor::~QVMCameraMonitor() {
  hideTimer_.cancel();
  if (!m_pCameraObj_) return;
  QVMCamera& camera = *m_pCameraObj_;
  bool shownHere = false;
  {
    // The comparison and the clearing share one lock, so another view cannot install its own
    // intake between them and have it removed here.
    Guard g(camera.lock());
    shownHere = camera.m_pImageDelegate() == std::static_pointer_cast<QVMImageProtocol>(intake_);
    if (shownHere) camera.setM_pImageDelegate(nullptr);
  }
  // A camera that shows to another view by now keeps its video, sound and talk.
  if (!shownHere) return;
  // Reached after the lock's block has closed, so this function does not hold the camera's lock
  // while video, talk and sound are stopped.
  camera.stopVideo();
  camera.stopTalk();
  camera.stopAudio();
}

// ---- building and layout --------------------------------------------------------------------------

void QVMCameraMonitor::initTheUIWithFrame(const ui::Rect& frame) {
  setFrame(frame);
  build(bordered(frame));
}

void QVMCameraMonitor::initTheUIWithFrame22(const ui::Rect& frame) {
  setFrame(frame);
  // Unlike initTheUIWithFrame(), this leaves no margin: a 320 by 240 frame gives a picture of the
  // full 320 by 240. The frame is set before build(), which centres the start button from the
  // bounds.
  build(whole(frame));
}

void QVMCameraMonitor::build(const ui::Rect& pictureFrame) {
  setUserInteractionEnabled(true);
  // The build may be repeated, so the old parts leave the view first; otherwise the new ones would
  // pile up on them. The old picture view goes along with the scroll view that contains it.
  if (m_pBgScrollView) m_pBgScrollView->removeFromSuperview();
  if (lableCameraName) lableCameraName->removeFromSuperview();
  if (btnStart) btnStart->removeFromSuperview();
  if (m_pImageViewForCover) m_pImageViewForCover->removeFromSuperview();

  m_pImageView = std::make_shared<ui::ImageView>(pictureFrame);
  // Keeps the picture's proportions; where its shape differs from the view's, the black background
  // shows at the sides or above and below.
  m_pImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
  m_pBgScrollView = std::make_shared<ui::ScrollView>(pictureFrame);
  m_pBgScrollView->setMinimumZoomScale(kMinimumZoom);
  m_pBgScrollView->setMaximumZoomScale(kMaximumZoom);
  m_pBgScrollView->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self<QVMCameraMonitor>()));
  m_pBgScrollView->addSubview(m_pImageView);
  // The content is as large as the scroll view itself, so at zoom 1 there is nothing to scroll.
  m_pBgScrollView->setContentSize(m_pImageView->frame().size);
  addSubview(m_pBgScrollView);

  // Made here but not added to the view; showTheVideoStopedBgImage() puts it in and takes it out.
  m_pImageViewForCover = std::make_shared<ui::ImageView>(pictureFrame);
  m_pImageViewForCover->setBackgroundColor(ui::Color::blackColor());

  lableCameraName = std::make_shared<ui::Label>(ui::Rect(kLabelX, 0, kLabelWidth, kLabelHeight));
  lableCameraName->setTextColor(ui::Color::whiteColor());
  lableCameraName->setFont(ui::Font::systemFontOfSize(kLabelFontSize));
  lableCameraName->setBackgroundColor(ui::Color::clearColor());
  addSubview(lableCameraName);

  btnStart = std::make_shared<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
  btnStart->setBackgroundImage(ui::Image::imageNamed("btn_start2"), ui::ControlStateNormal);
  btnStart->setBounds(ui::Rect({0, 0}, kStartButtonSize));
  btnStart->addTarget(self<QVMCameraMonitor>(), &QVMCameraMonitor::startButtonTapped, ui::ControlEventTouchUpInside);
  addSubview(btnStart);
  // Comes after the button has been added, as it also brings the button in front of the other
  // parts.
  centreStartButton();

  setMinimumGestureLength(40, 20);
  setBackgroundColor(ui::Color::blackColor());
}

void QVMCameraMonitor::placeParts(const ui::Rect& pictureFrame, double labelTop) {
  if (m_pBgScrollView) {
    // The zoom goes back to 1 before the new frames are set, so that they apply to unscaled parts.
    m_pBgScrollView->setZoomScale(1);
    m_pBgScrollView->setFrame(pictureFrame);
  }
  if (m_pImageView) m_pImageView->setFrame(pictureFrame);
  if (m_pImageViewForCover) m_pImageViewForCover->setFrame(pictureFrame);
  // The callers pass a top of 4, whereas build() starts the label at 0, so the name moves down a
  // little at the first refresh.
  if (lableCameraName) lableCameraName->setFrame(ui::Rect(kLabelX, labelTop, kLabelWidth, kLabelHeight));
  centreStartButton();
}

void QVMCameraMonitor::centreStartButton() {
  if (!btnStart) return;
  // Uses bounds, not frame, because subviews are placed in the view's own coordinates: in a 200 by
  // 100 view the centre is (100, 50) wherever the view lies in its parent.
  btnStart->setCenter(bounds().center());
  bringSubviewToFront(btnStart.get());
}

void QVMCameraMonitor::refreshTheFrame(const ui::Rect& frame) { placeParts(bordered(frame), 4); }

// Lays the parts out at once instead of marking the view for a later pass, and resets the zoom as
// part of that.
void QVMCameraMonitor::setNeedsLayout() { refreshTheFrame(frame()); }

// Same layout without the one-point margin; a later setNeedsLayout() brings the margin back.
void QVMCameraMonitor::refreshTheUI() { placeParts(whole(frame()), 4); }

void QVMCameraMonitor::recoverTheScrollView() {
  if (!m_pBgScrollView || !m_pImageView) return;
  m_pBgScrollView->setFrame(m_pImageView->frame());
  m_pBgScrollView->setZoomScale(1);
}

// ---- gestures -------------------------------------------------------------------------------------

void QVMCameraMonitor::setMinimumGestureLength(int length, int variance) {
  minimumGestureLength_ = length;
  maximumVariance_ = variance;
  // Recognisers from an earlier call are removed before new ones are made, or one touch would be
  // reported twice. On the first call the pointers are null and are skipped.
  for (auto* g : std::initializer_list<ui::GestureRecognizer*>{pinch_.get(), oneTap_.get(), doubleTap_.get(),
                                                               longPress_.get(), swipes_[0].get(), swipes_[1].get(),
                                                               swipes_[2].get(), swipes_[3].get()})
    if (g) removeGestureRecognizer(g);
  auto me = self<QVMCameraMonitor>();

  pinch_ = std::make_shared<ui::PinchGestureRecognizer>();
  pinch_->addTarget(me, &QVMCameraMonitor::handlePinch);
  addGestureRecognizer(pinch_);

  doubleTap_ = std::make_shared<ui::TapGestureRecognizer>();
  doubleTap_->setNumberOfTapsRequired(2);
  doubleTap_->addTarget(me, &QVMCameraMonitor::handleDoubleTap);
  oneTap_ = std::make_shared<ui::TapGestureRecognizer>();
  oneTap_->setNumberOfTapsRequired(1);
  // A single tap is reported only after the double tap has failed; otherwise a double tap would
  // report a single one as well. This is why doubleTap_ is created first.
  oneTap_->requireGestureRecognizerToFail(doubleTap_);
  oneTap_->addTarget(me, &QVMCameraMonitor::handleTap);
  addGestureRecognizer(oneTap_);
  addGestureRecognizer(doubleTap_);

  const unsigned directions[4] = {ui::SwipeGestureRecognizerDirectionUp, ui::SwipeGestureRecognizerDirectionDown,
                                  ui::SwipeGestureRecognizerDirectionLeft, ui::SwipeGestureRecognizerDirectionRight};
  // One recogniser per direction, because handleSwipe() learns the direction from the recogniser
  // and drops a combined value.
  for (int i = 0; i < 4; ++i) {
    swipes_[i] = std::make_shared<ui::SwipeGestureRecognizer>();
    swipes_[i]->setDirection(directions[i]);
    swipes_[i]->addTarget(me, &QVMCameraMonitor::handleSwipe);
    addGestureRecognizer(swipes_[i]);
  }

  longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
  longPress_->setMinimumPressDuration(kLongPressSeconds);
  longPress_->addTarget(me, &QVMCameraMonitor::handleLongPress);
  addGestureRecognizer(longPress_);
}

void QVMCameraMonitor::handleTap(ui::TapGestureRecognizer* g) {
  if (!g || g->state() != ui::GestureRecognizerState::Ended) return;
  camera_delegate::call(delegate_, TouchMethod::QVMMontiorTouchProtocolDidGestureOneTap,
                        [&](auto& d) { d.QVMMontiorTouchProtocolDidGestureOneTap(this); });
}

void QVMCameraMonitor::handleDoubleTap(ui::TapGestureRecognizer* g) {
  if (!g || g->state() != ui::GestureRecognizerState::Ended) return;
  camera_delegate::call(delegate_, TouchMethod::QVMMontiorTouchProtocolDidGestureDoubleTap,
                        [&](auto& d) { d.QVMMontiorTouchProtocolDidGestureDoubleTap(this); });
}

void QVMCameraMonitor::handleLongPress(ui::LongPressGestureRecognizer* g) {
  // Reports when the press ends, so the delegate is not called while the finger is still down.
  if (!g || g->state() != ui::GestureRecognizerState::Ended) return;
  camera_delegate::call(delegate_, TouchMethod::QVMMontiorTouchProtocolDidGestureLongPressed,
                        [&](auto& d) { d.QVMMontiorTouchProtocolDidGestureLongPressed(this); });
}

void QVMCameraMonitor::handlePinch(ui::PinchGestureRecognizer* g) {
  // The delegate gets one call per pinch with the final scale, not a running series.
  if (!g || g->state() != ui::GestureRecognizerState::Ended) return;
  const double scale = g->scale();
  camera_delegate::call(delegate_, TouchMethod::QVMMontiorTouchProtocolDidGesturePinched,
                        [&](auto& d) { d.QVMMontiorTouchProtocolDidGesturePinched(this, scale); });
}

void QVMCameraMonitor::handleSwipe(ui::SwipeGestureRecognizer* g) {
  if (!g || g->state() != ui::GestureRecognizerState::Ended) return;
  int direction = 0;
  switch (g->direction()) {
    case ui::SwipeGestureRecognizerDirectionUp: direction = SwipeUp; break;
    case ui::SwipeGestureRecognizerDirectionDown: direction = SwipeDown; break;
    case ui::SwipeGestureRecognizerDirectionLeft: direction = SwipeLeft; break;
    case ui::SwipeGestureRecognizerDirectionRight: direction = SwipeRight; break;
    // No single direction, so neither the delegate nor the camera is told.
    default: return;
  }
  // The delegate may release the last outside reference to this view; this one keeps the members
  // valid for the steering that follows.
  auto keep = self<QVMCameraMonitor>();
  camera_delegate::call(delegate_, TouchMethod::QVMMontiorTouchProtocolDidGestureSwiped,
                        [&](auto& d) { d.QVMMontiorTouchProtocolDidGestureSwiped(direction, this); });
  // The picture follows the finger: the camera turns the other way. Only its administrator moves it.
  auto camera = m_pCameraObj_;
  // These checks stand after the delegate call, so a swipe is reported even when the camera may
  // not be moved. The camera is also read after that call, so one the delegate has just set is the
  // one that turns.
  if (!camera || !camera->IsConnectedOK() || !camera->IsAdmin()) return;
  switch (direction) {
    // An upward swipe steps the camera down. The step still returns -1 without moving anything if
    // no frame has arrived since the start.
    case SwipeUp: down(); break;
    case SwipeDown: up(); break;
    case SwipeLeft: right(); break;
    case SwipeRight: left(); break;
  }
}

// ---- camera operations ----------------------------------------------------------------------------

template <class F>
int QVMCameraMonitor::withCamera(F&& f) {
  // Without a camera the result is -1; otherwise the camera's own result is returned unchanged.
  if (!m_pCameraObj_) return -1;
  return f(*m_pCameraObj_);
}

int QVMCameraMonitor::startVideo() {
  if (!m_pCameraObj_) return -1;
  QVMCamera& camera = *m_pCameraObj_;
  std::string name;
  {
    // The name is copied under the camera's lock, which is released before the label and indicator
    // are touched.
    Guard g(camera.lock());
    // Channels count from zero but are shown from one: for device type 1, channel 0 appears as the
    // localized word followed by "_1". Other types show the device name.
    name = camera.m_nDeviceType == 1 ? fnd::localized("Channel") + "_" + std::to_string(camera.m_nCurrentChannel + 1)
                                     : camera.m_sDeviceName;
  }
  if (lableCameraName) lableCameraName->setText(name);
  // Also cancels the timer of an earlier start, which could otherwise hide the new indicator too
  // soon.
  hideTheHUD();
  showTheHUD2();
  std::weak_ptr<QVMCameraMonitor> weak = self<QVMCameraMonitor>();
  // Takes the indicator away if no frame comes. When one does, hideTheHUD() cancels this timer.
  // The delay is rounded to the queue's own unit, as a plain duration cast would cut it off.
  hideTimer_ = fnd::MainQueue::main().postAfter(
      std::chrono::round<fnd::Duration>(std::chrono::duration<double>(kHideIndicatorAfter)), [weak] {
        if (auto view = weak.lock()) view->hideTheHUD();
      });
  // The order matters: the intake is reset, then installed, and only then does the video start. A
  // reset after the start could wipe out the playing flag that an early frame had already set.
  intake_->restart();
  camera.setM_pImageDelegate(intake_);
  return camera.startVideo();
}

int QVMCameraMonitor::stopVideo() {
  if (!m_pCameraObj_) return -1;
  QVMCamera& camera = *m_pCameraObj_;
  // The camera loses its image delegate before it is stopped, so frames decoded during the stop
  // are not sent on to this view.
  camera.setM_pImageDelegate(nullptr);
  // Only the video's result is returned; those of the sound and talk stops are dropped.
  const int result = camera.stopVideo();
  camera.stopAudio();
  camera.stopTalk();
  hideTheHUD();
  // Cleared near the end, because a frame that was already inside the intake could still have set
  // the flag during the steps above.
  setPlay(false);
  return result;
}

int QVMCameraMonitor::startAudio() { return withCamera([](QVMCamera& c) { return c.startAudio(); }); }
int QVMCameraMonitor::stopAudio() { return withCamera([](QVMCamera& c) { return c.stopAudio(); }); }
int QVMCameraMonitor::startTalk() { return withCamera([](QVMCamera& c) { return c.startTalk(); }); }
int QVMCameraMonitor::stopTalk() { return withCamera([](QVMCamera& c) { return c.stopTalk(); }); }
int QVMCameraMonitor::startRecord() { return withCamera([](QVMCamera& c) { return c.startLocalRecord(); }); }
int QVMCameraMonitor::stopRecord() { return withCamera([](QVMCamera& c) { return c.stopLocalRecord(); }); }
// These turn calls need just a camera, whereas goLeftRight() and goUpDown() make the same camera
// calls for starting but also require playback.
int QVMCameraMonitor::startTurnLeftRight() { return withCamera([](QVMCamera& c) { return c.startGoLeftRight(); }); }
int QVMCameraMonitor::stopTurnLeftRight() { return withCamera([](QVMCamera& c) { return c.stopGoLeftRight(); }); }
int QVMCameraMonitor::startTurnUpDown() { return withCamera([](QVMCamera& c) { return c.startGoUpDown(); }); }
int QVMCameraMonitor::stopTurnUpDown() { return withCamera([](QVMCamera& c) { return c.stopGoUpDown(); }); }

int QVMCameraMonitor::stepWhenPlaying(int (QVMCamera::*step)()) {
  // Playing means that a frame has arrived since the last start or stop. With no camera or no
  // frame yet the step is not sent, and the caller gets -1 in both cases.
  if (!m_pCameraObj_ || !bPlaying()) return -1;
  return ((*m_pCameraObj_).*step)();
}

int QVMCameraMonitor::up() { return stepWhenPlaying(&QVMCamera::up); }
int QVMCameraMonitor::down() { return stepWhenPlaying(&QVMCamera::down); }
int QVMCameraMonitor::left() { return stepWhenPlaying(&QVMCamera::left); }
int QVMCameraMonitor::right() { return stepWhenPlaying(&QVMCamera::right); }
int QVMCameraMonitor::goLeftRight() { return stepWhenPlaying(&QVMCamera::startGoLeftRight); }
int QVMCameraMonitor::goUpDown() { return stepWhenPlaying(&QVMCamera::startGoUpDown); }

// ---- pictures -------------------------------------------------------------------------------------

std::shared_ptr<QVMImageProtocol> QVMCameraMonitor::intake() const { return intake_; }

// The view can itself serve as an image delegate; it gives the intake's answers so that both
// accept the same frames.
bool QVMCameraMonitor::answers(QVMImageProtocol::Method m) const { return intake_->answers(m); }

void QVMCameraMonitor::QVMImageProtocol_didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp,
                                                                   const std::string& did, QVMCamera* user) {
  // Goes through the intake instead of calling updateImage(), so a frame given to the view gets
  // the same first-frame handling and the same change to the main queue.
  intake_->QVMImageProtocol_didReceiveMJPEGImageNotify(image, timestamp, did, user);
}

void QVMCameraMonitor::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length,
                                                                           int width, int height, uint32_t timestamp,
                                                                           const std::string& did, QVMCamera* user) {
  intake_->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(data, length, width, height, timestamp, did, user);
}

void QVMCameraMonitor::updateImage(const ui::ImagePtr& image) {
  // A null image leaves the last picture standing. Before the parts are built there is nowhere to
  // show one.
  if (image && m_pImageView) m_pImageView->setImage(image);
}

// Leaves the generation alone, unlike restart(): after false, the next frame sets the flag again
// and queues another hide.
void QVMCameraMonitor::setPlay(bool playing) { intake_->setPlaying(playing); }

bool QVMCameraMonitor::bPlaying() const { return intake_->playing(); }

// ---- state display --------------------------------------------------------------------------------

void QVMCameraMonitor::updateTheCamearStatus(int status) {
  if (!btnStart) return;
  // A disconnected camera offers the start button and an online one hides it; other states leave
  // the button as it was.
  if (status == CONNECT_STATUS_DISCONNECTED) btnStart->setHidden(false);
  else if (status == CONNECT_STATUS_ONLINE) btnStart->setHidden(true);
}

void QVMCameraMonitor::showTheVideoStopedBgImage(bool show) {
  if (!m_pImageViewForCover) return;
  if (!show) {
    m_pImageViewForCover->removeFromSuperview();
    return;
  }
  m_pImageViewForCover->setImage(ui::Image::imageNamed("backdev"));
  // Placed directly above the scroll view, the cover hides the picture but stays below the name
  // and the start button, which were added later. If the scroll view is not in this view, the
  // cover goes to the very bottom.
  if (m_pBgScrollView && m_pBgScrollView->superview() == this)
    insertSubviewAboveSubview(m_pImageViewForCover, m_pBgScrollView.get());
  else
    insertSubview(m_pImageViewForCover, 0);
}

void QVMCameraMonitor::showTheRightButton(bool show) {
  if (btnRightBig) btnRightBig->setHidden(!show);
}

void QVMCameraMonitor::CreateGLView() {
  m_bIsCreateOpenGL = true;
  // The button is raised last, so it lies above the name where the two overlap.
  if (lableCameraName) bringSubviewToFront(lableCameraName.get());
  if (btnStart) bringSubviewToFront(btnStart.get());
}

void QVMCameraMonitor::showTheMenu() {
  // A menu from an earlier call is closed first, so that two do not lie on top of each other.
  if (shareBubbles) shareBubbles->hide(false);
  shareBubbles = std::make_shared<ui::BubbleMenu>(bounds().center(), radius, bubbleRadius, kMenuBubbles);
  shareBubbles->setDelegate(std::static_pointer_cast<ui::BubbleMenuDelegate>(self<QVMCameraMonitor>()));
  shareBubbles->showInView(this, true);
}

void QVMCameraMonitor::showIndicator(const std::string& text) {
  // The reference is weak, so an indicator that is already gone needs no hiding. The hide timer is
  // not touched here: one still running from startVideo() will also take away an indicator shown
  // later.
  if (auto old = indicator_.lock()) old->hide(true);
  auto indicator = ui::ProgressIndicatorView::showOnView(this, true);
  indicator->setLabelText(text);
  indicator->setBackgroundColor(ui::Color::clearColor());
  indicator->setOpacity(kIndicatorOpacity);
  indicator->setOpaque(false);
  indicator->setMinSize(kIndicatorMinimum);
  indicator_ = indicator;
}

void QVMCameraMonitor::showTheHUD() { showIndicator(fnd::localized("loading...")); }

void QVMCameraMonitor::showTheHUD2() { showIndicator(""); }

void QVMCameraMonitor::hideTheHUD() {
  // Cancelled first, so that an old timer cannot hide a later indicator. Calling this with nothing
  // shown is harmless, which matters because the first frame, the timer and stopVideo() may each
  // call it.
  hideTimer_.cancel();
  if (auto indicator = indicator_.lock()) indicator->hide(true);
  indicator_.reset();
}

ui::ProgressIndicatorView* QVMCameraMonitor::indicator() const {
  auto indicator = indicator_.lock();
  // An indicator that still exists but is no longer showing counts as none. The result is a plain
  // pointer that does not keep the indicator alive, so it should be used at once and not stored.
  return indicator && indicator->isShowing() ? indicator.get() : nullptr;
}

void QVMCameraMonitor::initTheBordColor() {
  layer().borderColor = ui::Color::whiteColor();
  // A thin white line marks a view that is not selected. The three border methods set
  // m_bIsSelected together with the border, so the flag and the look stay in step.
  layer().borderWidth = 0.6;
  m_bIsSelected = false;
}

void QVMCameraMonitor::clearTheBordColor() {
  layer().borderColor = ui::Color::clearColor();
  layer().borderWidth = 0;
  m_bIsSelected = false;
}

void QVMCameraMonitor::changeBordColorToChoosedColor() {
  // Full red and green without blue make yellow.
  layer().borderColor = ui::Color::colorWithRed(1, 1, 0);
  layer().borderWidth = 2;
  m_bIsSelected = true;
}

// ---- record names ---------------------------------------------------------------------------------

std::string QVMCameraMonitor::GetRecordFileName() {
  if (!m_pCameraObj_) return std::string();
  // The clock is read on each call, so a later call may give another name; keep the first result
  // if the same recording is needed again.
  return local_record::recordFileName(m_pCameraObj_->m_sDID(), QVMCameraClock::current()->wallClockMs(), ".rec");
}

std::string QVMCameraMonitor::GetRecordPath(const std::string& name) {
  if (!m_pCameraObj_) return std::string();
  const std::string folder = QVMComFunUtil::getDefaultFolderInDocumentForDid(m_pCameraObj_->m_sDID());
  // Joining an empty folder with "a.rec" would give the relative path "a.rec", which points into
  // the current directory; an empty result tells the caller that there is no place to record.
  if (folder.empty()) return std::string();
  // The name should be relative: joining with an absolute one discards the folder.
  return (std::filesystem::path(folder) / name).string();
}

// Without a camera both steps give an empty string, and so does this.
std::string QVMCameraMonitor::getThePath() { return GetRecordPath(GetRecordFileName()); }

// ---- notifications --------------------------------------------------------------------------------

void QVMCameraMonitor::registerTheNotifications() {
  // The observers hold the view weakly, so being registered does not keep it alive; a notification
  // that comes after its release does nothing.
  std::weak_ptr<QVMCameraMonitor> weak = self<QVMCameraMonitor>();
  auto& center = fnd::NotificationCenter::defaultCenter();
  backgroundObserver_ = center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](const auto&) {
    if (auto view = weak.lock()) view->enteredBackground();
  });
  foregroundObserver_ = center.addObserver(ui::kApplicationWillEnterForegroundNotification, [weak](const auto&) {
    if (auto view = weak.lock()) view->enteringForeground();
  });
}

void QVMCameraMonitor::removeTheNotifications() {
  backgroundObserver_.remove();
  foregroundObserver_.remove();
}

void QVMCameraMonitor::enteredBackground() { std::lock_guard<std::mutex> g(m_lock); }

void QVMCameraMonitor::enteringForeground() { std::lock_guard<std::mutex> g(m_lock); }
