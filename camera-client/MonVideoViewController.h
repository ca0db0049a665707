// The camera settings screen ("MonVideoViewController"): scheduled and alarm recording to the SD
// card, the camera's administrator account, and the ways to the SD-card playback and the Wi-Fi
// set-up of the camera the home screen hands over. It works through the camera connection only.
//
// Buttons by tag: 500 scheduled recording (`planMonBtn`), 501 alarm recording (`alarmMonBtn`),
// 502 playback, 503 camera account, 504 Wi-Fi. No button does anything while the camera is missing
// or not online. Button states follow the camera's replies.
//
// Alarm recording changes only the record-on-alarm switch of the camera's own alarm settings: the
// screen keeps the last alarm record the camera reported (it takes the alarm-settings role for
// that) and sends it back with the switch changed. Before a record came it asks the camera for its
// alarm settings and sends the change once they arrive, so motion and input alarms stay as the
// camera has them.
//
// A change counts only once the camera has answered it with success (result byte 0): a switch
// moves when its request is handed over and goes back when the camera refuses it (1), has no
// result (2) or the link goes before the answer; the account change shows its text only on the
// camera's success.
//
// Camera callbacks arrive on the SDK's threads; each copies its values and posts the work to the
// main queue holding the screen weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMCameraProtocol.h"
#include "camera-client/camera_screen_input.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

class MonVideoViewController : public ui::ViewController,
                               public CameraScreenInput,
                               public QVMCameraProtocol,
                               public QVMSetAlarmInfoProtocol {
 public:
  ~MonVideoViewController() override;
  static constexpr const char* kIdentifier = "MonVideoViewController";
  static constexpr const char* kPlayBackIdentifier = "PlayBackViewController";
  static constexpr const char* kWiFiIdentifier = "WiFiVC";
  enum Tag : long { kPlanTag = 500, kAlarmTag = 501, kPlayBackTag = 502, kAccountTag = 503, kWiFiTag = 504 };

  void setM_pCamera(std::shared_ptr<QVMCamera> camera) override { m_pCamera = std::move(camera); }
  const std::shared_ptr<QVMCamera>& camera() const { return m_pCamera; }

  ui::Button* planMonBtn() const { return planMonBtn_.get(); }
  ui::Button* alarmMonBtn() const { return alarmMonBtn_.get(); }
  bool showCameraUserInfo() const { return showCameraUserInfo_; }
  const std::string& did() const { return did_; }
  const std::string& strVistor() const { return strVistor_; }
  const std::string& strVistorPwd() const { return strVistorPwd_; }
  // The alarm record the camera reported last, if any.
  const std::optional<MSG_GET_ALARM_INFO_RESP>& alarmRecord() const { return alarmRecord_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadData() {}
  void backToFormerViewController();
  void monControEvent(ui::Button* sender);
  void showUserDetailAboutCamera();
  void jumpToPlayBackVC();
  void jumpToWiFiVC();

  // QVMCameraProtocol (SDK threads).
  bool answers(QVMCameraProtocol::Method method) const override;
  void didSucceedGetSdcardScheduleParams(const std::string& did, int bRecordCoverInSDCard, int nRecordTimeLen,
                                         int reserve1, int bRecordTime, const std::string& reserve2,
                                         int nSDCardStatus, int nSDTotalSpace, int nSDFreeSpace,
                                         QVMCamera* user) override;
  void didSucceedGetAlarmProtocolResult(const std::string& did, int bMDEnable, int nMDSensitivity, int bInputAlarm,
                                        int nInputAlarmMode, int bIOLinkageWhenAlarm, int reserve1,
                                        int nPresetbitWhenAlarm, int bMailWhenAlarm, int bSnapshotToSDWhenAlarm,
                                        int bRecordToSDWhenAlarm, int bSnapshotToFTPWhenAlarm,
                                        int bRecordToFTPWhenAlarm, const std::string& strreserve2,
                                        QVMCamera* user) override;
  void didReceiveGetUserPwdResult(const std::string& did, const std::string& admin, const std::string& adminPwd,
                                  const std::string& vistor, const std::string& vistorPwd, const std::string& resever,
                                  QVMCamera* user) override;
  void didSetCameraSDCardRecordScheduleParamsFinish(const std::string& did, int result, const std::string& reserver,
                                                    QVMCamera* user) override;
  void didSetCameraAlarmInfoFinish(const std::string& did, int result, const std::string& reserver,
                                   QVMCamera* user) override;
  void didSetUserInfoFinish(const std::string& did, int result, const std::string& reserver, QVMCamera* user) override;
  void didReceiveCameraStatus(const std::string& did, int status, const std::string& reserve,
                              QVMCamera* user) override;

  // QVMSetAlarmInfoProtocol (SDK threads): the raw record, then the parsed values of the same reply.
  bool answers(QVMSetAlarmInfoProtocol::Method method) const override;
  void QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2(const std::string& did,
                                                                 const MSG_GET_ALARM_INFO_RESP* result) override;
  void QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult(
      const std::string& did, int bMDEnable, int nMDSensitivity, int bInputAlarm, int nInputAlarmMode,
      int bIOLinkageWhenAlarm, int reserve1, int nPresetbitWhenAlarm, int bMailWhenAlarm, int bSnapshotToSDWhenAlarm,
      int bRecordToSDWhenAlarm, int bSnapshotToFTPWhenAlarm, int bRecordToFTPWhenAlarm, const std::string& strreserve2,
      QVMCamera* user) override;

 private:
  // A recording switch's requests awaiting the camera's answers, oldest first (the camera answers
  // in order), and the state the camera is known to hold. Once every request is answered the
  // switch shows that state.
  struct SwitchWait {
    bool confirmed = false;
    std::vector<bool> requested;
  };
  static void awaitAnswer(SwitchWait& wait, bool shown, bool wanted);
  // The oldest request's answer; true when none is left (the switch then shows `confirmed`).
  static bool settle(SwitchWait& wait, int result);
  void showAlarmConfirmed();

  void switchAlarmRecording();
  // Sends the kept alarm record with record-on-alarm set to `on`; flips the button when handed over.
  void sendAlarmRecording(bool on);
  void showAccountPrompt(const std::string& admin, const std::string& adminPwd);
  void confirmAccount(const std::string& admin, const std::string& adminPwd);
  // Posts work for the main queue that runs only while the screen is still there.
  void onMain(std::function<void(MonVideoViewController&)> work);

  std::shared_ptr<QVMCamera> m_pCamera;
  std::shared_ptr<ui::Button> planMonBtn_, alarmMonBtn_;
  bool showCameraUserInfo_ = false;
  std::string did_, strVistor_, strVistorPwd_;
  std::optional<MSG_GET_ALARM_INFO_RESP> alarmRecord_;
  // A tap of 501 waits for the camera's alarm settings.
  bool alarmSwitchPending_ = false;
  SwitchWait planWait_, alarmWait_;
  // Account changes handed to the camera whose answer has not come.
  int accountChanges_ = 0;
  // The account prompt while it is up: it goes with the screen.
  std::weak_ptr<ui::AlertController> accountPrompt_;
};
