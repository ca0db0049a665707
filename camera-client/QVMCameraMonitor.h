// A self-contained view showing one camera's live video: the picture in a zoomable scroll view,
// the camera's name, a start button, a cover picture for the stopped state, a selection border, a
// progress indicator while the stream starts, and gestures that pan and tilt the camera and are
// reported to a delegate. It also passes on the camera's sound, talk, local recording and pan
// and tilt operations. It keeps a position index, the selection and the sound and talk states an
// owner showing several cameras restores after a full-screen view.
//
// Threads: everything runs on the main queue except the picture intake. The camera's video loop
// hands frames to the view's intake (the camera's image delegate), which builds the picture on
// the loop's thread and hands it to the main queue without waiting: one slot per view holds the
// newest picture not yet shown, so a main queue that stalls keeps one picture, not a queue of
// them. The intake holds the view weakly; so do the hand-overs and the 2-second hide of the
// indicator, so a view released meanwhile is never called. (The loop holds the intake, never the
// view, while it calls it: a view is never torn down on the loop's thread.)
//
// On release the view stops the camera's video, sound and talk and clears the camera's image
// delegate while the camera still shows to this view; it never touches the camera's `delegate`,
// which belongs to whoever lent the camera.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMCameraProtocol.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/bubble_menu.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/scroll_view.h"

class QVMCameraMonitor;

// The gestures a monitor reports. Every method is optional: a receiver says which ones it
// implements through answers(method).
class QVMMontiorTouchProtocol {
 public:
  enum class Method {
    QVMMontiorTouchProtocolDidGestureOneTap,
    QVMMontiorTouchProtocolDidGestureDoubleTap,
    QVMMontiorTouchProtocolDidGestureLongPressed,
    QVMMontiorTouchProtocolDidGestureSwiped,
    QVMMontiorTouchProtocolDidGesturePinched,
  };
  virtual ~QVMMontiorTouchProtocol() = default;
  virtual bool answers(Method) const { return false; }
  virtual void QVMMontiorTouchProtocolDidGestureOneTap(QVMCameraMonitor* /*view*/) {}
  virtual void QVMMontiorTouchProtocolDidGestureDoubleTap(QVMCameraMonitor* /*view*/) {}
  virtual void QVMMontiorTouchProtocolDidGestureLongPressed(QVMCameraMonitor* /*view*/) {}
  // direction: 1 up, 2 down, 3 left, 4 right.
  virtual void QVMMontiorTouchProtocolDidGestureSwiped(int /*direction*/, QVMCameraMonitor* /*user*/) {}
  virtual void QVMMontiorTouchProtocolDidGesturePinched(QVMCameraMonitor* /*view*/, double /*scale*/) {}
};

class QVMCameraMonitor : public ui::ImageView,
                         public ui::ScrollViewDelegate,
                         public ui::BubbleMenuDelegate,
                         public QVMImageProtocol {
 public:
  enum SwipeDirection { SwipeUp = 1, SwipeDown = 2, SwipeLeft = 3, SwipeRight = 4 };
  static constexpr double kHideIndicatorAfter = 2.0;
  static constexpr double kLongPressSeconds = 2.0;

  // init: the initial values only (no subviews). initWithFrame: the initial values, then
  // initTheUIWithFrame.
  static std::shared_ptr<QVMCameraMonitor> create();
  static std::shared_ptr<QVMCameraMonitor> create(const ui::Rect& frame);
  ~QVMCameraMonitor() override;

  // ---- building and layout (w x h: the frame's size) ----
  // Picture, scroll view and cover at 1, 1, w - 2, h - 2 (a 1-point black border shows), name at
  // 5, 0; builds everything.
  void initTheUIWithFrame(const ui::Rect& frame);
  // The same without the border: 0, 0, w, h.
  void initTheUIWithFrame22(const ui::Rect& frame);
  // Picture, scroll view and cover at 1, 1, w - 2, h - 2 with the zoom back at 1; name at 5, 4;
  // start button centred and in front.
  void refreshTheFrame(const ui::Rect& frame);
  // refreshTheFrame with the view's own frame.
  void setNeedsLayout();
  // Picture, scroll view and cover at 0, 0, w, h; name at 5, 4; start button centred, in front.
  void refreshTheUI();
  // The scroll view back on the picture's frame, zoom 1.
  void recoverTheScrollView();
  // Installs the gestures (pinch, single and double tap, four swipes, long press), replacing any
  // installed before. The two values are kept; the recognisers' own tolerances decide.
  void setMinimumGestureLength(int length, int variance);

  // ---- the camera ----
  std::shared_ptr<QVMMontiorTouchProtocol> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<QVMMontiorTouchProtocol>& d) { delegate_ = d; }
  const std::shared_ptr<QVMCamera>& m_pCameraObj() const { return m_pCameraObj_; }
  void setM_pCameraObj(std::shared_ptr<QVMCamera> camera) { m_pCameraObj_ = std::move(camera); }

  // -1 without a camera. startVideo names the camera, shows the indicator (hidden again at the
  // first frame or after 2 s), takes the camera's pictures and returns the camera's startVideo.
  int startVideo();
  // Lets go of the camera's pictures, stops its video, sound and talk, hides the indicator;
  // the camera's stopVideo result.
  int stopVideo();
  // Passed to the camera; -1 without one.
  int startAudio();
  int stopAudio();
  int startTalk();
  int stopTalk();
  // The camera's local recording: start and stop.
  int startRecord();
  int stopRecord();
  int startTurnLeftRight();
  int stopTurnLeftRight();
  int startTurnUpDown();
  int stopTurnUpDown();
  // Only once a frame has arrived since the last startVideo; -1 before (and without a camera).
  int up();
  int down();
  int left();
  int right();
  int goLeftRight();
  int goUpDown();
  void snapPicture() {}

  // ---- showing ----
  // Puts a picture in; null is ignored. Main queue.
  void updateImage(const ui::ImagePtr& image);
  // 4 (disconnected) shows the start button, 11 (online) hides it; other values change nothing.
  void updateTheCamearStatus(int status);
  // The cover "backdev" just above the scroll view, or no cover.
  void showTheVideoStopedBgImage(bool show);
  void showTheRightButton(bool show);
  void CreateGLView();
  bool isCreateGLView() const { return m_bIsCreateOpenGL; }
  void setPlay(bool playing);
  bool bPlaying() const;
  void initTheDisplayView() { setPlay(false); }
  void showTheMenu();
  // The indicator with "loading...", or with no text; hideTheHUD takes it away (animated).
  void showTheHUD();
  void showTheHUD2();
  void hideTheHUD();
  // The border: white 0.6 (not selected), clear 0 (not selected), yellow 2 (selected).
  void initTheBordColor();
  void clearTheBordColor();
  void changeBordColorToChoosedColor();
  bool isSelected() const { return m_bIsSelected; }

  // ---- local record names ----
  // "<DID>_yyyy-MM-dd_HH:mm:ss.rec" by the local time; empty without a camera.
  std::string GetRecordFileName();
  // The camera's folder joined with the name; empty without a camera or folder.
  std::string GetRecordPath(const std::string& name);
  std::string getThePath();

  // ---- the application going to the background and back ----
  void registerTheNotifications();
  void removeTheNotifications();

  // ---- delegate roles ----
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return m_pImageView; }
  void scrollViewDidZoom(ui::ScrollView&) override {}
  void bubbleMenuTappedBubble(ui::BubbleMenu&, int) override {}
  // The picture methods: MJPEG and RGB24 pictures are shown; the others do nothing.
  bool answers(QVMImageProtocol::Method m) const override;
  void QVMImageProtocol_didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp,
                                                   const std::string& did, QVMCamera* user) override;
  void QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width,
                                                           int height, uint32_t timestamp, const std::string& did,
                                                           QVMCamera* user) override;

  // Touches that begin on the view stop here.
  void touchesBegan(const ui::TouchSet&, const ui::Event&) override {}

  // ---- parts, for owners and tests ----
  std::shared_ptr<ui::ImageView> m_pImageView;
  std::shared_ptr<ui::ScrollView> m_pBgScrollView;
  std::shared_ptr<ui::ImageView> m_pImageViewForCover;
  std::shared_ptr<ui::Label> lableCameraName;
  std::shared_ptr<ui::Button> btnStart;
  std::shared_ptr<ui::Button> btnRightBig;  // supplied by the owner
  std::shared_ptr<ui::BubbleMenu> shareBubbles;
  // The indicator showing, if any.
  ui::ProgressIndicatorView* indicator() const;

  bool m_bIsCreateOpenGL = false;
  bool m_bIsSelected = false;
  double radius = 60;
  double bubbleRadius = 20;
  int m_iIndex = 0;
  int m_nAudioStatusWhenLeaveFullScreen = 0;
  int m_nTalkStatusWhenLeaveFulllScreen = 0;
  // The start button's own flag, flipped by its tap.
  bool startButtonFlag() const { return startFlag_; }

  // The picture intake the camera calls on its video loop (the camera's image delegate while
  // this view shows it).
  std::shared_ptr<QVMImageProtocol> intake() const;

 private:
  class Intake;
  QVMCameraMonitor();
  void initData();
  void build(const ui::Rect& pictureFrame);
  void placeParts(const ui::Rect& pictureFrame, double labelTop);
  void centreStartButton();
  void startButtonTapped() { startFlag_ = !startFlag_; }
  void handleTap(ui::TapGestureRecognizer* g);
  void handleDoubleTap(ui::TapGestureRecognizer* g);
  void handleLongPress(ui::LongPressGestureRecognizer* g);
  void handlePinch(ui::PinchGestureRecognizer* g);
  void handleSwipe(ui::SwipeGestureRecognizer* g);
  int stepWhenPlaying(int (QVMCamera::*step)());
  template <class F>
  int withCamera(F&& f);
  void showIndicator(const std::string& text);
  void enteredBackground();
  void enteringForeground();

  std::weak_ptr<QVMMontiorTouchProtocol> delegate_;
  std::shared_ptr<QVMCamera> m_pCameraObj_;
  std::shared_ptr<Intake> intake_;
  std::weak_ptr<ui::ProgressIndicatorView> indicator_;
  fnd::TimerHandle hideTimer_;
  bool startFlag_ = false;
  int minimumGestureLength_ = 0, maximumVariance_ = 0;
  std::shared_ptr<ui::TapGestureRecognizer> oneTap_, doubleTap_;
  std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
  std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
  std::shared_ptr<ui::SwipeGestureRecognizer> swipes_[4];
  std::mutex m_lock;
  fnd::ObserverToken backgroundObserver_, foregroundObserver_;
};
