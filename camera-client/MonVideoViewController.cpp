/*
 * Shows a camera's two recording switches and its account, and opens its playback and Wi-Fi
 * screens. A tap sends a request and moves the switch at once; the reply handlers later confirm or
 * undo it through a per-switch queue of requests. Replies are carried over to the main queue, so
 * the queues, counters and buttons are touched there without locks. An alarm change needs a full
 * settings record first, so it may wait for one to be fetched. The views must be loaded before
 * replies are handled, since the handlers use the buttons directly.
 */
#include "camera-client/MonVideoViewController.h"

#include "camera-client/camera_prompt.h"
#include "camera-client/camera_screen_post.h"
#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

MonVideoViewController::~MonVideoViewController() { releaseCameraOffItsThreads(m_pCamera); }

void MonVideoViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(fnd::localized("titleStr"));
  navigationItem().setLeftBarButtonItem(
      ui::BarButtonItem::initWithImage(ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain,
                                       ui::bindAction(self<MonVideoViewController>(),
                                                      &MonVideoViewController::backToFormerViewController)));
  // The scene's five buttons, one under the other below the bar.
  const double width = ui::Screen::mainScreen().bounds().size.width;
  struct Row {
    long tag;
    const char* title;
  };
  const Row rows[] = {{kPlanTag, "camera_plan_record"},
                      {kAlarmTag, "camera_alarm_record"},
                      {kPlayBackTag, "camera_playback"},
                      {kAccountTag, "camera_account"},
                      {kWiFiTag, "camera_wifi"}};
  // Each row is 44 high with a gap of 10, so the buttons start at 84, 138, 192, 246 and 300.
  double y = 84;
  for (const Row& row : rows) {
    auto button = std::make_shared<ui::Button>(ui::Rect(20, y, width - 40, 44), ui::ButtonType::Custom);
    button->setTag(row.tag);
    button->setTitle(fnd::localized(row.title), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
    // These two buttons are switches: their selected state is the on/off value, and the code reads
    // it back as such.
    if (row.tag == kPlanTag || row.tag == kAlarmTag) {
      button->setImage(ui::Image::imageNamed("switch_off"), ui::ControlStateNormal);
      button->setImage(ui::Image::imageNamed("switch_on"), ui::ControlStateSelected);
    }
    button->addTarget(self<MonVideoViewController>(), &MonVideoViewController::monControEvent,
                      ui::ControlEventTouchUpInside);
    view()->addSubview(button);
    // The reply handlers use these two pointers without a null check. That holds because the
    // screen registers for replies in viewWillAppear, after this loop has run.
    if (row.tag == kPlanTag) planMonBtn_ = button;
    if (row.tag == kAlarmTag) alarmMonBtn_ = button;
    y += 54;
  }
  showCameraUserInfo_ = false;
  loadData();
}

void MonVideoViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (!m_pCamera) return;
  auto me = self<MonVideoViewController>();
  // Registered on each appearance, not once at load, so that returning from a pushed screen that
  // took these roles for the same camera brings the replies back here.
  m_pCamera->setDelegate(std::static_pointer_cast<QVMCameraProtocol>(me));
  m_pCamera->setM_pSetAlarmInfoDelegate(std::static_pointer_cast<QVMSetAlarmInfoProtocol>(me));
}

void MonVideoViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // The prompt lies over the window: left up it would show the camera's administrator over the next
  // screen (the sign-in screen after a lost link).
  if (auto prompt = accountPrompt_.lock()) prompt->dismissViewControllerAnimated(false);
  accountPrompt_.reset();
}

void MonVideoViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void MonVideoViewController::monControEvent(ui::Button* sender) {
  if (!sender || !m_pCamera) return;
  if (m_pCamera->getCameraStatus() != CONNECT_STATUS_ONLINE) return;
  switch (sender->tag()) {
    case kPlanTag: {
      const bool shown = planMonBtn_->isSelected();
      // A return of 0 means the request was handed over, not that the camera accepted it; on any
      // other value nothing is queued and the switch stays. The answer cannot be settled before
      // awaitAnswer has queued the request, because its handler posts to the main queue, where
      // this tap is being handled.
      if (m_pCamera->setTheSDCardRecordParam(m_pCamera->m_sDID(), 1, 60, shown ? 0 : 1) == 0) {
        awaitAnswer(planWait_, shown, !shown);
        planMonBtn_->setSelected(!shown);
      }
      break;
    }
    case kAlarmTag:
      switchAlarmRecording();
      break;
    case kPlayBackTag:
      jumpToPlayBackVC();
      break;
    case kAccountTag:
      showUserDetailAboutCamera();
      break;
    case kWiFiTag:
      jumpToWiFiVC();
      break;
    default:
      break;
  }
}

void MonVideoViewController::switchAlarmRecording() {
  if (alarmRecord_) {
    sendAlarmRecording(!alarmMonBtn_->isSelected());
    return;
  }
  // Nothing known of the camera's alarm settings yet: the change goes out with them.
  alarmSwitchPending_ = true;
  m_pCamera->getCameraAlarmInfo();
}

void MonVideoViewController::sendAlarmRecording(bool on) {
  if (!alarmRecord_ || !m_pCamera) return;
  // Works on a copy, so a request that could not be handed over leaves the kept record as it was.
  // Once handed over, the copy replaces it and the next tap builds on this change.
  MSG_GET_ALARM_INFO_RESP record = *alarmRecord_;
  record.bRecordToSDWhenAlarm = on ? 1 : 0;
  if (m_pCamera->setTheAlarmInfo2(&record) != 0) return;
  // Must come before setSelected, since it reads the button for the state shown before the change.
  awaitAnswer(alarmWait_, alarmMonBtn_->isSelected(), on);
  alarmRecord_ = record;
  alarmMonBtn_->setSelected(on);
}

void MonVideoViewController::awaitAnswer(SwitchWait& wait, bool shown, bool wanted) {
  // With nothing waiting, the shown state is what the camera holds. With requests waiting, it is
  // only the latest wish and must not overwrite the confirmed state.
  if (wait.requested.empty()) wait.confirmed = shown;
  wait.requested.push_back(wanted);
}

// Example: the switch is off and is tapped on, then off, so confirmed is false and the queue holds
// true, false. Success for the first makes confirmed true and returns false, as one request is
// left. A refusal of the second keeps confirmed true and returns true, so the switch ends up on,
// as the camera has it.
bool MonVideoViewController::settle(SwitchWait& wait, int result) {
  if (wait.requested.empty()) return false;  // nothing of this screen's was waiting
  if (result == 0) wait.confirmed = wait.requested.front();
  wait.requested.erase(wait.requested.begin());
  return wait.requested.empty();
}

// The alarm switch and the kept record show what the camera holds, so the next change starts
// from there.
void MonVideoViewController::showAlarmConfirmed() {
  alarmMonBtn_->setSelected(alarmWait_.confirmed);
  if (alarmRecord_) alarmRecord_->bRecordToSDWhenAlarm = alarmWait_.confirmed ? 1 : 0;
}

void MonVideoViewController::showUserDetailAboutCamera() {
  if (!m_pCamera) return;
  // Set before asking, because account replies that arrive while it is false are dropped.
  showCameraUserInfo_ = true;
  m_pCamera->getCameraUserInfo();
}

namespace {

// Instantiates a camera screen by identifier from the opener's storyboard, hands the camera over
// and pushes it; nothing when the identifier is not registered.
void pushCameraScreen(ui::ViewController& opener, const char* identifier, const std::shared_ptr<QVMCamera>& camera) {
  auto board = opener.storyboard();
  // An opener that did not come from a storyboard has none of its own, so the main one is used.
  if (!board) board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  if (!board) return;
  auto screen = board->instantiateViewControllerWithIdentifier(identifier);
  if (!screen) return;
  // Handed over before the push, so the camera is there by the time the new screen loads its view.
  // A screen that does not take a camera is pushed without one.
  if (auto* input = dynamic_cast<CameraScreenInput*>(screen.get())) input->setM_pCamera(camera);
  if (auto* nav = opener.navigationController()) nav->pushViewController(screen, true);
}

}  // namespace

void MonVideoViewController::jumpToPlayBackVC() { pushCameraScreen(*this, kPlayBackIdentifier, m_pCamera); }

void MonVideoViewController::jumpToWiFiVC() { pushCameraScreen(*this, kWiFiIdentifier, m_pCamera); }

// ---- camera replies ----

void MonVideoViewController::onMain(std::function<void(MonVideoViewController&)> work) {
  camera_screen::postToMain(*this, std::move(work));
}

// Names exactly the replies of this protocol that the class overrides; a handler added or removed
// has to be matched here.
bool MonVideoViewController::answers(QVMCameraProtocol::Method method) const {
  using M = QVMCameraProtocol::Method;
  return method == M::didSucceedGetSdcardScheduleParams || method == M::didSucceedGetAlarmProtocolResult ||
         method == M::didReceiveGetUserPwdResult || method == M::didSetCameraSDCardRecordScheduleParamsFinish ||
         method == M::didSetCameraAlarmInfoFinish || method == M::didSetUserInfoFinish ||
         method == M::didReceiveCameraStatus;
}

bool MonVideoViewController::answers(QVMSetAlarmInfoProtocol::Method method) const {
  using M = QVMSetAlarmInfoProtocol::Method;
  return method == M::QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2 ||
         method == M::QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult;
}

void MonVideoViewController::didSucceedGetSdcardScheduleParams(const std::string&, int, int, int, int bRecordTime,
                                                               const std::string&, int, int, int, QVMCamera*) {
  const bool on = bRecordTime != 0;
  onMain([on](MonVideoViewController& screen) {
    // A reading from the camera becomes the state to fall back to, so a later refusal returns the
    // switch to this value. Requests still waiting keep their places in the queue.
    screen.planWait_.confirmed = on;
    screen.planMonBtn_->setSelected(on);
  });
}

void MonVideoViewController::didSucceedGetAlarmProtocolResult(const std::string&, int, int, int, int, int, int, int,
                                                              int, int, int bRecordToSDWhenAlarm, int, int,
                                                              const std::string&, QVMCamera*) {
  const bool on = bRecordToSDWhenAlarm != 0;
  onMain([on](MonVideoViewController& screen) {
    // Updates the switch alone; the full record comes through the other alarm protocol and is
    // stored there.
    screen.alarmWait_.confirmed = on;
    screen.alarmMonBtn_->setSelected(on);
  });
}

void MonVideoViewController::didSetCameraSDCardRecordScheduleParamsFinish(const std::string&, int result,
                                                                          const std::string&, QVMCamera*) {
  onMain([result](MonVideoViewController& screen) {
    // While later requests still wait, the switch keeps showing the latest wish, so quick taps do
    // not make it jump back and forth as the answers come in.
    if (settle(screen.planWait_, result)) screen.planMonBtn_->setSelected(screen.planWait_.confirmed);
  });
}

void MonVideoViewController::didSetCameraAlarmInfoFinish(const std::string&, int result, const std::string&,
                                                         QVMCamera*) {
  onMain([result](MonVideoViewController& screen) {
    if (settle(screen.alarmWait_, result)) screen.showAlarmConfirmed();
  });
}

void MonVideoViewController::didSetUserInfoFinish(const std::string&, int result, const std::string&, QVMCamera*) {
  onMain([result](MonVideoViewController& screen) {
    // With no change of this screen's outstanding, the answer belongs to someone else and shows no
    // alert.
    if (screen.accountChanges_ == 0) return;
    // Counted off before the result is looked at, since a refusal uses up its request just as a
    // success does.
    --screen.accountChanges_;
    if (result != 0) return;  // refused or no result: the camera keeps its account
    auto alert = std::make_shared<ui::AlertView>(fnd::localized("tips"), fnd::localized("ip_modify_succes"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), fnd::localized("determine"));
    alert->show();
  });
}

// The link went before the camera answered: nothing that waited took effect as far as anyone
// knows, and no answer will come on this session.
void MonVideoViewController::didReceiveCameraStatus(const std::string&, int status, const std::string&, QVMCamera*) {
  if (status == CONNECT_STATUS_ONLINE) return;
  onMain([](MonVideoViewController& screen) {
    screen.accountChanges_ = 0;
    // Dropping the requests without settling them leaves confirmed at the last state the camera
    // acknowledged. A switch with nothing waiting is left alone.
    if (!screen.planWait_.requested.empty()) {
      screen.planWait_.requested.clear();
      screen.planMonBtn_->setSelected(screen.planWait_.confirmed);
    }
    if (!screen.alarmWait_.requested.empty()) {
      screen.alarmWait_.requested.clear();
      screen.showAlarmConfirmed();
    }
  });
}

void MonVideoViewController::QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2(
    const std::string&, const MSG_GET_ALARM_INFO_RESP* result) {
  if (!result) return;
  // Copied by value now, because the posted work runs later, when the caller's record may be gone.
  const MSG_GET_ALARM_INFO_RESP record = *result;
  onMain([record](MonVideoViewController& screen) { screen.alarmRecord_ = record; });
}

// The last call of an alarm reply: the record is kept and the button follows the camera by now,
// so a switch that waited for the settings goes out here.
void MonVideoViewController::QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult(
    const std::string&, int, int, int, int, int, int, int, int, int, int bRecordToSDWhenAlarm, int, int,
    const std::string&, QVMCamera*) {
  const bool on = bRecordToSDWhenAlarm != 0;
  onMain([on](MonVideoViewController& screen) {
    if (!screen.alarmSwitchPending_) return;
    // Cleared before the connection is checked, so a change dropped because the camera went
    // offline is not sent by some later reply.
    screen.alarmSwitchPending_ = false;
    if (!screen.m_pCamera || screen.m_pCamera->getCameraStatus() != CONNECT_STATUS_ONLINE) return;
    // Inverts the value the camera has just reported: a reply of 1 sends 0, and a reply of 0 sends
    // 1.
    screen.sendAlarmRecording(!on);
  });
}

void MonVideoViewController::didReceiveGetUserPwdResult(const std::string& did, const std::string& admin,
                                                        const std::string& adminPwd, const std::string& vistor,
                                                        const std::string& vistorPwd, const std::string&, QVMCamera*) {
  onMain([did, admin, adminPwd, vistor, vistorPwd](MonVideoViewController& screen) {
    if (!screen.showCameraUserInfo_) return;
    // The prompt edits only the admin pair. These values are kept so that confirmAccount can send
    // them back unchanged along with it.
    screen.did_ = did;
    screen.strVistor_ = vistor;
    screen.strVistorPwd_ = vistorPwd;
    screen.showAccountPrompt(admin, adminPwd);
  });
}

void MonVideoViewController::showAccountPrompt(const std::string& admin, const std::string& adminPwd) {
  // The prompt keeps this closure, so a strong reference would let an open prompt hold the screen
  // alive.
  std::weak_ptr<MonVideoViewController> weak = self<MonVideoViewController>();
  auto prompt = camera_prompt::twoFieldPrompt(
      fnd::localized("ip_title"), {fnd::localized("ip_name"), admin, true}, {fnd::localized("ip_pwd"), adminPwd, true},
      [weak](const std::string& name, const std::string& password) {
        if (auto screen = weak.lock()) screen->confirmAccount(name, password);
      });
  // Kept weakly: after the prompt has closed and been freed, lock() gives null and
  // viewWillDisappear has nothing to dismiss.
  accountPrompt_ = prompt;
  presentViewController(prompt, true);
}

void MonVideoViewController::confirmAccount(const std::string& admin, const std::string& adminPwd) {
  // An empty name or password sends nothing, and the camera's account stays as it is.
  if (!m_pCamera || admin.empty() || adminPwd.empty()) return;
  // The text waits for the camera's answer (didSetUserInfoFinish).
  if (m_pCamera->setTheUserInfo(did_, admin, adminPwd, strVistor_, strVistorPwd_) == 0) ++accountChanges_;
}
