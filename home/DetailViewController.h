// DetailViewController: the home screen, the one the sign-in screen pushes and above which the two
// slide menus open. It lists the home by category (HomeCategory) and, for devices, by room; switches
// lights, appliances, curtains, scenes, timers, sensors and the door from their rows and a room's
// lights, curtains or sensors from the bar; follows the host's state reports in its rows; and goes
// back to sign-in when the cloud link drops.
//
// The list holds the store's own records (MsgManager), so a change a row makes to its record, or
// one the store merges, is what every screen sees.
//
// Main queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMCameraProtocol.h"
#include "camera-client/camera_picture_handover.h"
#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/home_category.h"
#include "core/model_records.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/services/location.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class DetailViewController : public ui::ViewController,
                             public singelSocketDelegate,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SlideNavigationControllerDelegate,
                             public svc::LocationManagerDelegate,
                             public ui::ActionSheetDelegate,
                             public ui::ImagePickerControllerDelegate,
                             public QVMCameraProtocol,
                             public QVMImageProtocol {
 public:
  static constexpr const char* kStoryboardIdentifier = "DetailViewController";
  // Tags of the bar's buttons.
  static constexpr long kAllOffTag = 900;
  static constexpr long kAllOnTag = 901;
  // Tags of the camera buttons over the picture.
  static constexpr long kTalkTag = 700;
  static constexpr long kListenTag = 701;
  static constexpr long kSnapshotTag = 702;
  static constexpr long kCameraSettingsTag = 703;
  static constexpr double kRowHeight = 50;
  static constexpr double kBarHeight = 44;

  DetailViewController();
  ~DetailViewController() override;

  // --- What the screen shows
  int64_t showIndex() const { return showIndex_; }
  // The room last chosen in the right menu, of the kind the store holds; the number 0 before.
  const fnd::Value& roomId() const { return roomId_; }
  // The records of the list, in row order: the store's own objects.
  const std::vector<std::shared_ptr<fnd::Record>>& dataSource() const { return dataSource_; }
  ui::TableView* listTableView() const { return listTableView_.get(); }
  // The all-on/all-off bar; null while the category has none.
  ui::View* bottomView() const { return bottomView_.get(); }
  ui::Label* stateLabel() const { return stateLabel_.get(); }
  ui::ImageView* headImageView() const { return headImageView_.get(); }
  ui::Label* cityLabel() const { return cityLabel_.get(); }
  ui::Label* wenduLabel() const { return wenduLabel_.get(); }
  ui::Label* shiduLabel() const { return shiduLabel_.get(); }
  ui::Label* pmLabel() const { return pmLabel_.get(); }
  ui::Button* photoGetBtn() const { return photoGetBtn_.get(); }
  ui::Button* fullScreenBtn() const { return fullScreenBtn_.get(); }
  ui::Button* tvAssistantBtn() const { return tvAssistantBtn_.get(); }
  std::shared_ptr<SingelSocket> singelSocket;

  // --- Lifecycle
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Both slide menus may be shown above this screen.
  bool shouldDisplayLeftMenu() override { return true; }
  bool shouldDisplayRightMenu() override { return true; }

  // --- Lists
  // A menu's choice: {"Left": category} or {"Right": room id}.
  void refreshView(const fnd::Value& userInfo);
  void refreshByShowIndex(int64_t category);
  void refreshByRoomID(const fnd::Value& roomId);
  void synchronousDataByServer();
  void creatBottomView();

  // --- Requests (write tag 14) and replies
  bool sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active,
                           const fnd::Value& direction, const fnd::Value& msgData);
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void jumpOutToLoginVC();

  // --- Row and bar controls
  void switchOnOrOffButton(ui::Button* sender);
  void curtainControlBtnClicked(ui::Button* sender);
  void allOnOffClicked(ui::Button* sender);
  void jumpToTVAssistant();

  // --- Weather header
  void didUpdateLocations(svc::LocationManager& manager,
                          const std::vector<svc::Location>& locations) override;
  // The city's name as the header shows it and the city list names it: the name without its last
  // character (the city or province suffix), one UTF-8 character, never a byte.
  static std::string withoutLastCharacter(const std::string& name);

  // --- Head image
  // Documents/"headImage.png", or the resource "img" when that file gives no image.
  static ui::ImagePtr getLocalImage();
  void showHeadImageHandle();
  void clickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) override;
  void didFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                     const ui::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
  // Draws the picked image at the picture's size and writes it as the head image; true when the
  // file was written.
  static bool saveHeadImage(const ui::ImagePtr& picked, ui::ImagePtr* saved = nullptr);

  // --- Camera preview
  // The screen's one camera client: made the first time the screen is about to show, then only
  // re-targeted from camera to camera; lent to the camera screen.
  const std::shared_ptr<QVMCamera>& m_pCamera() const { return m_pCamera_; }
  // 1 while a connection this screen started stands.
  int64_t flag() const { return flag_; }
  // The picture is in full screen (landscape).
  bool haveRotation() const { return haveRotation_; }
  void initTheData();
  void connectCameraByModel(const std::shared_ptr<IpcamerModel>& camera);
  void disconnectCameraByModel(const std::shared_ptr<IpcamerModel>& camera);
  // The connected-camera control of a camera row.
  void disConnectCamera(ui::Button* sender);
  void continuConnectCamera();
  void StartVideo();
  void stopVideo();
  void showCameraHandleBtnWithFlag(bool hide);
  // A text, or an object whose "status" is the text; shown over the picture for 3 seconds.
  void showStateLabelWithText(const fnd::Value& text);
  void showImageOnMainThread(const ui::ImagePtr& image);
  void jumpToMonVideo();
  void watchControlHandle(ui::Button* sender);
  void fullScreenHandle();
  void handleDoubleTapFrom(ui::GestureRecognizer* recognizer);
  void oneFingerSwipeUp(ui::GestureRecognizer* recognizer);
  void oneFingerSwipeDown(ui::GestureRecognizer* recognizer);
  void oneFingerSwipeLeft(ui::GestureRecognizer* recognizer);
  void oneFingerSwipeRight(ui::GestureRecognizer* recognizer);
  void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

  // The camera client's reports (its threads; see DetailViewController_camera.cpp).
  bool answers(QVMCameraProtocol::Method method) const override;
  bool answers(QVMImageProtocol::Method method) const override;
  void didReceiveCameraStatus(const std::string& did, int status, const std::string& reserve,
                              QVMCamera* user) override;
  // The camera's picture and its answer to talk: their texts show only once the camera has done it.
  void didSucceedSnapshotNotify(const std::string& did, const uint8_t* data, int length,
                                QVMCamera* user) override;
  void didReceiveTheTalkResponseNotify(const std::string& did, int talkStatus,
                                       const std::string& reserver) override;
  void QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length,
                                                           int width, int height, uint32_t timestamp,
                                                           const std::string& did,
                                                           QVMCamera* user) override;
  void QVMImageProtocol_didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp,
                                                   const std::string& did, QVMCamera* user) override;
  // The status text of a connection status; empty for none.
  static std::string cameraStatusText(int status);

  // --- Table
  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath&) override;
  std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView&, long section) override;
  double heightForFooterInSection(ui::TableView&, long section) override;
  void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

  // The sync category ("MsgData1") whose reply relists a category; empty for none.
  static std::string syncCategoryOf(int64_t category);
  // Orders records by device type with the exchange sort the lists have always used: for each
  // position, every later record of a smaller type is swapped in. Types are read once.
  static void sortByDeviceType(std::vector<std::shared_ptr<fnd::Record>>& records);

 private:
  // The head image's photo-source sheet while it is up.
  std::weak_ptr<ui::ActionSheet> photoSheet_;
  // The photo picker while it is presented.
  std::weak_ptr<ui::ImagePickerController> photoPicker_;

  void pushScreen(const std::string& identifier, const std::shared_ptr<fnd::Record>& model);
  void reloadRow(std::size_t index);
  std::size_t firstRowWith(const char* key, const fnd::Value& data) const;
  void applyDeviceState(const fnd::Value& message, const fnd::Value& data);
  void applyAlarmState(const fnd::Value& data);
  void doorReply(const fnd::Value& message);
  // A row switch's request (light, appliance or timer) awaiting this phone's reply: the record
  // follows the switch at once, and goes back when the host refuses or is offline.
  void awaitSwitchReply(int64_t keyword, const char* idKey, const char* stateKey,
                        const std::shared_ptr<fnd::Record>& record, const fnd::Value& requested,
                        const fnd::Value& before);
  void settleSwitchReplies(const fnd::Value& message);
  void showAlert(const std::string& title, const std::string& message);
  void removeBottomView();
  void startLocating();
  void placemarksArrived(const std::vector<svc::Placemark>& placemarks);
  void presentPicker(ui::ImagePickerSourceType source);
  void wire(ui::Button* button, void (DetailViewController::*action)(ui::Button*));
  // Rows of the automation library's cells: scenes, timers and the door.
  std::shared_ptr<ui::TableViewCell> automationCell(ui::TableView& table, const ui::IndexPath& path,
                                                    const std::shared_ptr<fnd::Record>& record);
  void automationRowCommand(ui::TableViewCell* cell, bool on);
  // The camera preview's part of the list: the connected-camera control and a camera row's tap.
  bool isWatchedCamera(const std::shared_ptr<IpcamerModel>& camera) const;
  void cameraRowTapped(const std::shared_ptr<IpcamerModel>& camera);
  // After a room is chosen: its camera, when the store has one, becomes the watched one.
  void connectRoomCamera(const fnd::Value& roomId);
  // The same camera again: connects it again unless it is online.
  void reconnectTargetedCamera();
  void stopPreviewOfTargetedCamera();
  void installPictureGestures();
  void observeApplicationState();
  void setSlideMenuGesturesEnabled(bool enabled);
  void swipe(ui::GestureRecognizer* recognizer, int (QVMCamera::*step)());
  void enterFullScreen(bool byDoubleTap);
  void leaveFullScreen();
  // Frames come from the client's video loop; the newest waits in frames_ for the main queue.
  void postFrame(ui::ImagePtr image);

  // Row switches whose replies are still to come, one entry per record. `confirmed` is the state
  // the host is known to hold; `requested` the states asked for since, oldest first (the host
  // answers in order). Once every request is answered the record shows `confirmed`.
  struct PendingSwitch {
    int64_t keyword = 0;
    const char* idKey = "";
    const char* stateKey = "";
    fnd::Value id;
    std::shared_ptr<fnd::Record> record;
    fnd::Value confirmed;
    std::vector<fnd::Value> requested;
  };
  std::vector<PendingSwitch> pendingSwitches_;

  CloudRequestBuilder builder_{kHomeScreenWriteTag};
  int64_t showIndex_ = HomeCategoryLight;
  fnd::Value roomId_ = 0;
  std::vector<std::shared_ptr<fnd::Record>> dataSource_;

  std::shared_ptr<ui::TableView> listTableView_;
  std::shared_ptr<ui::View> bottomView_;
  std::shared_ptr<ui::Label> stateLabel_;
  std::shared_ptr<ui::ImageView> headImageView_;
  std::shared_ptr<ui::Label> cityLabel_, wenduLabel_, shiduLabel_, pmLabel_;
  std::shared_ptr<ui::Button> photoGetBtn_, fullScreenBtn_, tvAssistantBtn_;
  std::shared_ptr<svc::LocationManager> locationManager_;
  svc::Geocoder geocoder_;

  fnd::ObserverToken changeObserver_, linkLostObserver_;

  std::shared_ptr<QVMCamera> m_pCamera_;
  int64_t flag_ = 0;
  // Pictures show until the camera reports it went away, and again once it is back online.
  bool framesShown_ = true;
  bool haveRotation_ = false;
  // Snapshots asked for and talk asked to start whose answer has not come (main queue).
  int snapshotsAsked_ = 0;
  bool talkAsked_ = false;
  std::shared_ptr<CameraPictureHandOver> frames_;
  // The live pictures' storage, taken back from pictures the head image view and the hand-over
  // have let go.
  ui::ImageRecycler livePictures_;
  fnd::ObserverToken backgroundObserver_, foregroundObserver_;
  std::shared_ptr<ui::TapGestureRecognizer> doubleTap_;
  // The picture's and the full-screen button's places in the portrait layout.
  ui::Rect pictureFrame_, fullScreenButtonFrame_;
};
