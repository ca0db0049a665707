// Shared pieces of the camera client's tests: a delegate that records every call it gets, the
// SDK on the in-process link with a clock whose speed a test can change, and the main queue on
// virtual time.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/channel/transport.h"
#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "testkit/camera/memory_link.h"
#include "testkit/camera/sim_camera.h"
#include "testkit/case_data_root.h"

namespace camtest {

// Records what a camera client tells its delegates while the SDK talks to simulated cameras inside
// the test process. The fixture installs a clock and a transport, starts the SDK, then creates the
// client with one recorder in its delegate roles. Callbacks become text lines in a mutex-guarded
// log that tests query by prefix. Two times run side by side: SDK sleeps follow real time,
// shortened by a divisor, while the main queue runs on virtual time that a test advances by hand.
// A test attaches a simulated camera, targets its DID, connects, and pumps the main queue until
// the expected lines or state appear.
constexpr auto kPatience = std::chrono::seconds(30);

// Real time, every SDK sleep divided by a divisor the test (or a delegate, from inside a
// callback) may change at any time.
class SpeedClock : public sep2p::Clock {
 public:
  // Takes the divisor unchecked; sleepMs treats values below 1 as 1, so zero cannot cause a
  // division by zero there.
  explicit SpeedClock(int divisor) : divisor_(divisor) {}
  void sleepMs(int ms) override {
    // Read once, so a change made by another thread halfway cannot slip between the check and the
    // division.
    const int d = divisor_.load();
    // The product is widened to 64 bits because ms * 1000 would overflow a 32-bit int from about
    // 36 minutes on. With divisor 4, a 10 ms sleep becomes 2500 us; with divisor 100, a 1 ms sleep
    // would be 10 us and is raised to 50. The floor also covers a sleep of 0, so polling loops
    // still give up the processor.
    const auto us = std::max<int64_t>(50, static_cast<int64_t>(ms) * 1000 / (d < 1 ? 1 : d));
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
  // Unscaled steady time: the divisor shortens sleeps but does not speed up this clock. A time
  // limit measured with nowMs therefore still takes its full real length, whereas one counted in
  // sleeps gets shorter.
  int64_t nowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // The low 32 bits of the steady clock, not a calendar time. It wraps after about 49.7 days of
  // that clock, so compare stamps by difference rather than by size.
  uint32_t wallClockMs() override { return static_cast<uint32_t>(nowMs()); }
  // Takes effect from the next sleepMs call; a sleep already under way keeps the length it was
  // given.
  void setDivisor(int d) { divisor_ = d; }

 private:
  // Atomic because a test thread may write it while SDK threads are reading it in sleepMs.
  std::atomic<int> divisor_;
};

// Answers every method of every protocol and writes one line per call, in order.
class RecordingDelegate : public QVMCameraProtocol,
                          public QVMEventProtocol,
                          public QVMDeviceStatusChangedProtocol,
                          public QVMSetCameraParamsProtocol,
                          public QVMSetWifiProtocol,
                          public QVMSetUserInfoProtocol,
                          public QVMSetDatetimeProtocol,
                          public QVMSetFTPInfoProtocol,
                          public QVMSetEmailProtocol,
                          public QVMSetAlarmInfoProtocol,
                          public QVMSetSDCardScheduleProtocol,
                          public QVMCameraPushFunctionSetProtocol,
                          public QVMSnapPictureProtocol {
 public:
  // One overload is needed per protocol, since each has its own Method type and the argument type
  // picks the overload. All of them say yes, so a test sees the main, event and family variants of
  // a callback alike. A delegate that leaves some methods unanswered needs its own overrides.
  bool answers(QVMCameraProtocol::Method) const override { return true; }
  bool answers(QVMEventProtocol::Method) const override { return true; }
  bool answers(QVMDeviceStatusChangedProtocol::Method) const override { return true; }
  bool answers(QVMSetCameraParamsProtocol::Method) const override { return true; }
  bool answers(QVMSetWifiProtocol::Method) const override { return true; }
  bool answers(QVMSetUserInfoProtocol::Method) const override { return true; }
  bool answers(QVMSetDatetimeProtocol::Method) const override { return true; }
  bool answers(QVMSetFTPInfoProtocol::Method) const override { return true; }
  bool answers(QVMSetEmailProtocol::Method) const override { return true; }
  bool answers(QVMSetAlarmInfoProtocol::Method) const override { return true; }
  bool answers(QVMSetSDCardScheduleProtocol::Method) const override { return true; }
  bool answers(QVMCameraPushFunctionSetProtocol::Method) const override { return true; }
  bool answers(QVMSnapPictureProtocol::Method) const override { return true; }

  // Runs inside the status callback, on the SDK's thread (before the SDK goes on).
  std::function<void(int status)> onStatus;

  // The one place where callbacks write to the log. The lock is released on return, so a callback
  // may go on to run test code that reads the log.
  void add(const std::string& line) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(line);
    cv.notify_all();
  }
  // Returns a copy made under the lock, so the caller can walk it while SDK threads keep
  // appending.
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> g(m);
    return lines;
  }
  std::vector<std::string> startingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> g(m);
    std::vector<std::string> out;
    // rfind with start position 0 can match only at the beginning, so "status " does not pick up
    // "event status 2". The match is plain text, not by word: "snapshot 1" also finds "snapshot
    // 12". End the prefix with a space, or compare whole lines, where that matters.
    for (auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Counts by prefix under the same rule as startingWith, so "family alarm" also counts the
  // "family alarm record" lines.
  size_t count(const std::string& prefix) { return startingWith(prefix).size(); }
  // Main-delegate statuses other than CONNECTING (0), which the SDK raises before every attempt.
  std::vector<int> statuses() {
    // "status " is 7 characters, so substr(7) starts at the number, and stoi stops at the space
    // before any reserve text: "status 2 abc" gives 2. The "event status" and "changed status"
    // lines do not match the prefix, so a status reported in several roles is counted once here.
    std::vector<int> out;
    for (auto& l : startingWith("status "))
      if (int s = std::stoi(l.substr(7)); s != 0) out.push_back(s);
    return out;
  }
  // Lets a test look only at what follows. A callback already running on an SDK thread can still
  // add its line just after this returns.
  void clear() {
    std::lock_guard<std::mutex> g(m);
    lines.clear();
  }

  void didReceiveCameraStatus(const std::string&, int status, const std::string& reserve, QVMCamera*) override {
    // The line is written before onStatus runs, so the hook finds its own status in the log. add
    // has let go of the mutex by then; calling the hook with it held would deadlock as soon as the
    // hook called count or statuses. The hook itself is read without a lock, so set it before
    // connecting.
    add("status " + std::to_string(status) + (reserve.empty() ? "" : " " + reserve));
    if (onStatus) onStatus(status);
  }
  void QVMEventProtocol_didReceiveCameraStatus(const std::string&, int status, const std::string&,
                                               QVMCamera*) override {
    // The prefix differs from the main delegate's so that a test can tell which role was called,
    // and so that statuses() leaves this line out.
    add("event status " + std::to_string(status));
  }
  void didReceiveCameraStatus_QVMDeviceStatusChangedProtocol(const std::string&, int status, const std::string&,
                                                             QVMCamera*) override {
    add("changed status " + std::to_string(status));
  }
  void didReceiveGetCameraParams(const std::string&, int resolution, int bright, int contrast, int hue, int saturation,
                                 int osd, int mode, int flip, const std::string&, int irLed, const std::string&,
                                 QVMCamera*) override {
    // Logs the numbers in parameter order and leaves out the strings. Tests compare this text, so
    // a change of order or spacing breaks their expectations.
    add("params " + std::to_string(resolution) + " " + std::to_string(bright) + " " + std::to_string(contrast) + " " +
        std::to_string(hue) + " " + std::to_string(saturation) + " " + std::to_string(osd) + " " +
        std::to_string(mode) + " " + std::to_string(flip) + " " + std::to_string(irLed));
  }
  void QVMSetCameraParamsProtocol_didReceiveGetCameraParams(const std::string&, int, int, int, int, int, int, int, int,
                                                            const std::string&, int, const std::string&,
                                                            QVMCamera*) override {
    // Family variants of the getters mostly leave a bare marker: the values are already in the
    // main delegate's line, and the marker shows that this role was called too.
    add("family params");
  }
  void didSetCameraParamsFinish(const std::string&, int result, const std::string&, int mask, QVMCamera*) override {
    // The mask is logged beside the result so that a test can tell which request a reply belongs
    // to when several are under way.
    add("set params " + std::to_string(result) + " mask " + std::to_string(mask));
  }
  void QVMSetCameraParamsProtocol_didSetCameraParamsFinish(const std::string&, int result, const std::string&,
                                                           int mask, QVMCamera*) override {
    add("family set params " + std::to_string(result) + " mask " + std::to_string(mask));
  }
  void didSetDefaultCameraParamsFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set default " + std::to_string(result));
  }
  void didReceiveGetUserPwdResult(const std::string&, const std::string& admin, const std::string& adminPwd,
                                  const std::string& vistor, const std::string& vistorPwd, const std::string&,
                                  QVMCamera*) override {
    // The slashes and spaces stay when a value is empty: admin/secret with no second account is
    // logged as "users admin/secret /".
    add("users " + admin + "/" + adminPwd + " " + vistor + "/" + vistorPwd);
  }
  void QVMSetUserInfoProtocol_didReceiveGetUserPwdResult(const std::string&, const std::string&, const std::string&,
                                                         const std::string&, const std::string&, const std::string&,
                                                         QVMCamera*) override {
    add("family users");
  }
  void didSetUserInfoFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set users " + std::to_string(result));
  }
  void QVMSetUserInfoProtocol_didSetUserInfoFinish(const std::string&, int result, const std::string&,
                                                   QVMCamera*) override {
    add("family set users " + std::to_string(result));
  }
  void didReceiveGetWifiParams(const std::string&, int64_t enable, const std::string& ssid, int64_t channel,
                               int64_t, int64_t authtype, int64_t, int64_t, int64_t, const std::string&,
                               const std::string&, const std::string&, const std::string&, int64_t, int64_t, int64_t,
                               int64_t, const std::string& psk, QVMCamera*) override {
    // Keeps five of the values. With enable 1, ssid Home, channel 6, authtype 0 and an empty psk
    // the line is "wifi 1 Home 6 0 " with a space at the end, which an exact comparison must
    // include.
    add("wifi " + std::to_string(enable) + " " + ssid + " " + std::to_string(channel) + " " +
        std::to_string(authtype) + " " + psk);
  }
  void QVMSetWifiProtocol_didReceiveGetWifiParams(const std::string&, int64_t, const std::string&, int64_t, int64_t,
                                                  int64_t, int64_t, int64_t, int64_t, const std::string&,
                                                  const std::string&, const std::string&, const std::string&, int64_t,
                                                  int64_t, int64_t, int64_t, const std::string&, QVMCamera*) override {
    add("family wifi");
  }
  void didSucceedGetOneWifiScanResult(const std::string&, const std::string& ssid, const std::string& mac, int64_t,
                                      const std::string&, const std::string&, int64_t, int64_t channel, int64_t end,
                                      QVMCamera*) override {
    // One line per call, so a scan that reports three networks leaves three lines in the order
    // they came. The end value is last on the line, here and in the family variant.
    add("scan " + ssid + " " + mac + " " + std::to_string(channel) + " " + std::to_string(end));
  }
  void QVMSetWifiProtocol_didSucceedGetOneWifiScanResult(const std::string&, const std::string& ssid,
                                                         const std::string&, int64_t, const std::string&,
                                                         const std::string&, int64_t, int64_t, int64_t end,
                                                         QVMCamera*) override {
    add("family scan " + ssid + " " + std::to_string(end));
  }
  void didSetWifiFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set wifi " + std::to_string(result));
  }
  void QVMSetWifiProtocol_didSetWifiFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("family set wifi " + std::to_string(result));
  }
  void didReceiveGetDateTimeParams(const std::string&, int now, int tz, int ntp, const std::string& server, int index,
                                   QVMCamera*) override {
    // Numbers are written with their sign, so a tz of -3600 appears as "-3600". An empty server
    // leaves two spaces in a row between ntp and index.
    add("datetime " + std::to_string(now) + " " + std::to_string(tz) + " " + std::to_string(ntp) + " " + server + " " +
        std::to_string(index));
  }
  void QVMSetDatetimeProtocol_didReceiveGetDateTimeParams(const std::string&, int, int, int, const std::string&, int,
                                                          QVMCamera*) override {
    add("family datetime");
  }
  void didSetDatetimeInfoFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set datetime " + std::to_string(result));
  }
  void QVMSetDatetimeProtocol_didSetDatetimeInfoFinish(const std::string&, int result, const std::string&,
                                                       QVMCamera*) override {
    add("family set datetime " + std::to_string(result));
  }
  void QVMSetCameraParamsProtocol_didSetDefaultCameraParamsFinish(const std::string&, int result, const std::string&,
                                                                  QVMCamera*) override {
    add("family set default " + std::to_string(result));
  }
  void QVMSetSDCardScheduleProtocol_didSetCameraSDCardRecordScheduleParamsFinish(const std::string&, int result,
                                                                                 const std::string&,
                                                                                 QVMCamera*) override {
    add("family set sdcard " + std::to_string(result));
  }
  void QVMSetEmailProtocol_didSetCameraEmailInfoFinish(const std::string&, int result, const std::string&,
                                                       QVMCamera*) override {
    add("family set mail " + std::to_string(result));
  }
  void QVMSetFTPInfoProtocol_didSetCameraFTPInfoFinish(const std::string&, int result, const std::string&,
                                                       QVMCamera*) override {
    add("family set ftp " + std::to_string(result));
  }
  void QVMSetAlarmInfoProtocol_didSetCameraAlarmInfoFinish(const std::string&, int result, const std::string&,
                                                           QVMCamera*) override {
    add("family set alarm " + std::to_string(result));
  }
  void didSucceedSnapshotNotify(const std::string&, const uint8_t*, int length, QVMCamera*) override {
    // Records the length alone; the picture bytes are neither read nor kept, so the log does not
    // depend on how long the buffer lives.
    add("snapshot " + std::to_string(length));
  }
  void QVMSnapPictureProtocol_didSucceedSnapshotNotify(const std::string&, const uint8_t*, int length,
                                                       QVMCamera*) override {
    add("family snapshot " + std::to_string(length));
  }
  void didSucceedGetSdcardScheduleParams(const std::string&, int cover, int len, int, int timed, const std::string&,
                                         int status, int total, int free, QVMCamera*) override {
    // The unnamed number between len and timed is not logged. Cover 1, len 15, unnamed 7, timed 1,
    // status 2, total 100 and free 40 give "sdcard 1 15 1 2 100 40".
    add("sdcard " + std::to_string(cover) + " " + std::to_string(len) + " " + std::to_string(timed) + " " +
        std::to_string(status) + " " + std::to_string(total) + " " + std::to_string(free));
  }
  void QVMSetSDCardScheduleProtocol_didSucceedGetSdcardScheduleParams(const std::string&, int, int, int, int,
                                                                      const std::string&, int, int, int,
                                                                      QVMCamera*) override {
    add("family sdcard");
  }
  void didSetCameraSDCardRecordScheduleParamsFinish(const std::string&, int result, const std::string&,
                                                    QVMCamera*) override {
    add("set sdcard " + std::to_string(result));
  }
  void didSucceedGetMailParam(const std::string&, const std::string& server, const std::string& user,
                              const std::string&, const std::string& sender, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string& subject, int port, int ssl,
                              QVMCamera*) override {
    // The unnamed strings, among them the one right after user, are left out, so a test that needs
    // them must override this method.
    add("mail " + server + " " + user + " " + sender + " " + subject + " " + std::to_string(port) + " " +
        std::to_string(ssl));
  }
  void QVMSetEmailProtocol_didSucceedGetMailParam(const std::string&, const std::string&, const std::string&,
                                                  const std::string&, const std::string&, const std::string&,
                                                  const std::string&, const std::string&, const std::string&,
                                                  const std::string&, int, int, QVMCamera*) override {
    add("family mail");
  }
  void didSetCameraEmailInfoFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set mail " + std::to_string(result));
  }
  void didSucceedGetFtpParam(const std::string&, const std::string& server, const std::string& user,
                             const std::string&, const std::string& dir, int port, int interval, int mode,
                             QVMCamera*) override {
    add("ftp " + server + " " + user + " " + dir + " " + std::to_string(port) + " " + std::to_string(interval) + " " +
        std::to_string(mode));
  }
  void QVMSetFTPInfoProtocol_didSucceedGetFtpParam(const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, int, int, int,
                                                   QVMCamera*) override {
    add("family ftp");
  }
  void didSetCameraFTPInfoFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set ftp " + std::to_string(result));
  }
  void didSucceedGetCameraHardVerson(const std::string&, const std::string& p2papi, const std::string& app,
                                     const std::string&, const std::string&, const std::string&,
                                     const std::string& vendor, const std::string& product, const std::string&,
                                     QVMCamera*) override {
    add("version " + p2papi + " " + app + " " + vendor + " " + product);
  }
  void QVMEventProtocol_didSucceedGetCameraHardVerson(const std::string&, const std::string&, const std::string&,
                                                      const std::string&, const std::string&, const std::string&,
                                                      const std::string&, const std::string&, const std::string&,
                                                      QVMCamera*) override {
    add("event version");
  }
  void didSucceedGetAlarmProtocolResult(const std::string&, int md, int sens, int input, int inputMode, int link,
                                        int reserve1, int preset, int mail, int snap, int record, int ftpSnap,
                                        int ftpRecord, const std::string&, QVMCamera*) override {
    // Twelve numbers in parameter order without labels. When an expectation fails, count
    // positions: the first is md, the sixth reserve1, the last ftpRecord.
    add("alarm " + std::to_string(md) + " " + std::to_string(sens) + " " + std::to_string(input) + " " +
        std::to_string(inputMode) + " " + std::to_string(link) + " " + std::to_string(reserve1) + " " +
        std::to_string(preset) + " " + std::to_string(mail) + " " + std::to_string(snap) + " " +
        std::to_string(record) + " " + std::to_string(ftpSnap) + " " + std::to_string(ftpRecord));
  }
  void QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult(const std::string&, int, int, int, int, int, int, int,
                                                                int, int, int, int, int, const std::string&,
                                                                QVMCamera*) override {
    add("family alarm");
  }
  void QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2(const std::string&,
                                                                 const MSG_GET_ALARM_INFO_RESP*) override {
    // The record pointer is not followed or stored, so a test learns that the call came but not
    // what the record held.
    add("family alarm record");
  }
  void didSetCameraAlarmInfoFinish(const std::string&, int result, const std::string&, QVMCamera*) override {
    add("set alarm " + std::to_string(result));
  }
  void didQVMCameraPushFunctionSetProtocolGetPushStatusFinished(const std::string&, int result, int enable,
                                                                const std::string&, QVMCamera*) override {
    // This and the "push set" line share the prefix "push ", so use the longer prefix to tell a
    // query from a change.
    add("push status " + std::to_string(result) + " " + std::to_string(enable));
  }
  void didQVMCameraPushFunctionSetProtocolSetFinished(const std::string&, int result, int enable, const std::string&,
                                                      QVMCamera*) override {
    add("push set " + std::to_string(result) + " " + std::to_string(enable));
  }

  // Guards lines and is not recursive: code that holds it must not call add, all, startingWith,
  // count, statuses or clear.
  std::mutex m;
  std::condition_variable cv;
  // Lines stand in the order in which callers got the mutex, across all threads.
  std::vector<std::string> lines;
};

// The SDK on the in-process link (real threads, the test's clock), the main queue on virtual
// time, a private data root, and a camera client with the recording delegate in every role.
class CameraTest : public ::testing::Test {
 protected:
  // The order matters. The data root is entered first so that later steps run inside the case's
  // own directory, and the clock and the in-process link are in place before initSDK, so that the
  // SDK does not start on other ones. The client is created last, on a running SDK.
  void SetUp() override {
    root = testkit::enterCaseDataRoot("camera-client");
    time = std::make_unique<fnd::VirtualTime>();
    // Divisor 1 means SDK sleeps take their real length until a test calls setDivisor.
    clock = std::make_shared<SpeedClock>(1);
    sep2p::setClock(clock);
    link = std::make_shared<testkit::MemoryTransport>();
    sep2p::setTransport(link);
    QVMCamera::useInitString("EBEBEBEB");
    QVMCamera::initSDK();
    rec = std::make_shared<RecordingDelegate>();
    camera = QVMCamera::create();
    giveAllRoles(*camera, rec);
  }
  // Undoes SetUp from the client inward. The client is released before the SDK is closed, and the
  // simulated cameras are destroyed after that, so they outlive the SDK's use of them. The link
  // and clock are taken out once the SDK is down. A test that copied the camera pointer must drop
  // its copy first, or the client lives on past this point.
  void TearDown() override {
    camera.reset();
    QVMCamera::deInitializeSDK();
    cameras.clear();
    sep2p::setTransport(nullptr);
    sep2p::setClock(nullptr);
    QVMCamera::useInitString("");
    time.reset();
    testkit::leaveCaseDataRoot(root);
  }


 public:
  // Static and public, so a test can set up a second client, or a second recorder, the same way.
  // An event that the client passes to several roles writes one line for each of them. A protocol
  // added to RecordingDelegate needs its setter here as well, or its lines will not appear.
  static void giveAllRoles(QVMCamera& c, const std::shared_ptr<RecordingDelegate>& d) {
    c.setDelegate(d);
    c.setM_pEventDelegate(d);
    c.setM_pDeviceStatusChangedDelegate(d);
    c.setM_pSetCameraParamDelegate(d);
    c.setM_pSetWifiDelegate(d);
    c.setM_pSetUserInfoDelegate(d);
    c.setM_pSetDatetimeDelegate(d);
    c.setM_pSetFtpInfoDelegate(d);
    c.setM_pSetEmailDelegate(d);
    c.setM_pSetAlarmInfoDelegate(d);
    c.setM_pSetSDCardDelegate(d);
    c.setM_pCameraPushFunctionSetDelegate(d);
    c.setM_pSnapPictureDelegate(d);
  }

 protected:

  testkit::SimCamera& addCamera(testkit::SimCameraConfig cfg) {
    // Held by unique_ptr so that the returned reference stays valid when the vector grows with a
    // later addCamera. The reference ends in TearDown, when the vector is cleared.
    cameras.push_back(std::make_unique<testkit::SimCamera>(std::move(cfg)));
    cameras.back()->attach(*link);
    return *cameras.back();
  }

  // Sets only the client's fields and does not connect. Call it before connectOnline, with the DID
  // given to the simulated camera; pass another user or password to try a failed login.
  void target(const std::string& did, const std::string& user = "admin", const std::string& pwd = "secret") {
    camera->setM_sDID(did);
    camera->setM_sUsername(user);
    camera->setM_sPassword(pwd);
  }

  // Runs the main queue until pred holds (SDK threads run meanwhile).
  bool until(const std::function<bool()>& pred) {
    // Gives up after kPatience, 30000 ms, and reports that through the return value, so wrap the
    // call in an assertion. The predicate may read the recorder, whose queries take their own
    // lock.
    return fnd::MainQueue::main().runUntil(pred, std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
  }
  // Lets the main queue run what is ready for a short real while (to show nothing else comes).
  void settle(int ms = 150) {
    // The predicate cannot become true, so each call costs its full time, 150 ms by default. It
    // shows silence for that span only, and its result says nothing.
    fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(ms));
  }
  // Moves the main queue's virtual time alone; SDK sleeps and stamps come from SpeedClock and are
  // not affected. The conversion drops any fraction smaller than one fnd::Duration tick.
  void advance(double seconds) {
    time->advance(std::chrono::duration_cast<fnd::Duration>(std::chrono::duration<double>(seconds)));
  }
  // Virtual seconds elapsed on the main queue's time, so a difference of two calls shows how far
  // advance has moved it.
  double now() const { return std::chrono::duration<double>(time->elapsed()).count(); }

  bool connectOnline() {
    // A nonzero return means the attempt did not start, so there is nothing to wait for.
    if (camera->connect() != 0) return false;
    // Polls the client's own status rather than the log, so clearing the recorder does no harm.
    // Another final status, such as a refused login, does not end the wait early: it runs the full
    // 30 s before returning false. Tests of failures should call connect and wait for the status
    // they expect.
    return until([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; });
  }

  std::filesystem::path root;
  std::unique_ptr<fnd::VirtualTime> time;
  // Kept under its own type, beside the pointer given to the SDK, so that a test can call
  // setDivisor while the SDK runs.
  std::shared_ptr<SpeedClock> clock;
  std::shared_ptr<testkit::MemoryTransport> link;
  std::vector<std::unique_ptr<testkit::SimCamera>> cameras;
  // Stays a member after the client is released, so the recorder outlives the client however the
  // client holds its delegates.
  std::shared_ptr<RecordingDelegate> rec;
  std::shared_ptr<QVMCamera> camera;
};

// Returned by value, so a test can change further fields before handing it to addCamera. Two
// cameras in one test need different DIDs, as the default is the same for each call.
inline testkit::SimCameraConfig cameraConfig(const std::string& did = "VIEW-000001-ABCDE",
                                             uint16_t productType = 0x4D05) {
  testkit::SimCameraConfig c;
  c.did = did;
  c.productType = productType;
  // A short period, 5 ms or 200 frames a second, so that tests waiting for several frames finish
  // quickly.
  c.framePeriodMs = 5;
  return c;
}

}  // namespace camtest
