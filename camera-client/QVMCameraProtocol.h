// What a camera client reports, and to whom: the main delegate (`QVMCameraProtocol`), the live
// and playback picture delegates, the LAN-search delegate and the family delegates that receive
// the same calls under prefixed names, plus the names of the notifications the client posts.
//
// Every method is optional. A receiver says which ones it implements through answers(method);
// the client asks before every call and calls nothing else. The defaults answer nothing and do
// nothing. `user` is the camera client itself. Calls arrive on the SDK's threads or the client's
// loops, with the client's lock held; receivers move view work to the main queue themselves.
// Byte buffers are valid only during the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"
#include "platform/ui/image.h"

// Declares the callback interfaces through which a camera client reports status, settings, search
// results, snapshots, pictures and recordings to the application. Each interface pairs an enum
// naming its methods with answers(), so the client can ask about one method and then call it; a
// receiver has to override both the method and answers(). QVMCameraProtocol is the wide interface,
// and the family classes further down repeat groups of its calls under names of their own, which
// lets one object take several roles. The interfaces hold no state, and apart from answers() their
// methods return nothing to the client.
class QVMCamera;
// A forward declaration is enough here because the type is used only through shared_ptr inside
// vectors. A receiver that reads a record's fields must include its full definition itself.
class QVMRecordFileInfo;

// The empty defaults name their parameters, so the declarations read as the protocol.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Notification names (userInfo keys in the comments). Posted on the handler's thread with the
// camera as the object.
// {"did", "status" (decimal text), "reserver"}
inline constexpr const char* kQVMNotificationDeviceStatusChanged = "QVM_NOTIFICATION_DEVICE_STATUS_CHANGED";
// {"did", "eventtype" (decimal text), "data" (the bytes), "datasize" (decimal text)}
inline constexpr const char* kQVMNotificationReceiveCameraEvent = "QVM_NOTIFICATION_RECEIVE_CAMERA_EVENT";
// {"did"}
inline constexpr const char* kReRequestVideoStreamNotification = "REREQUEST_VIDEO_STREAM_NOTIFICATION";
// As the camera event notification (NVR children).
inline constexpr const char* kCameraEventsNotification = "Camera_Events_Notification";
// {"type" "0" or "1", "result" (number), "enable" (number), "reserve"}
inline constexpr const char* kQVMNotificationReceiveCameraPushFunctionChange =
    "QVM_NOTIFICATION_RECEIVE_CAMERA_PUSH_FUNCTION_CHANGE";
// {"uid"}
inline constexpr const char* kQVMNotificationSucceedGetOneSnapImage = "QVM_NOTIFICATION_SUCCEED_GET_ONE_SNAP_IMAGE";

// The wide delegate: settings, results, live frames and recordings all arrive at one object.
// Changing a parameter list here means changing the family class that mirrors it as well, since
// the two declarations are separate and nothing in the language ties them together.
class QVMCameraProtocol {
 public:
  // The enumerators carry the same names as the methods below. That works only because this is an
  // enum class: with a plain enum the names would land in the class scope and collide with the
  // member functions.
  enum class Method {
    didReceiveCameraStatus,
    didReceiveGetCameraParams,
    didSetCameraParamsFinish,
    didSetDefaultCameraParamsFinish,
    // Answering true for this one brings no call. Devices found on the local network are reported
    // through QVMSearchProtocol.
    didSucceedGetOneSearchCameraResult,
    didReceiveGetUserPwdResult,
    didSetUserInfoFinish,
    didReceiveGetWifiParams,
    didSucceedSetWifiParams,
    didSucceedGetOneWifiScanResult,
    didSetWifiFinish,
    didReceiveGetDateTimeParams,
    didSetDatetimeInfoFinish,
    // Selects the didSucceedSnapshotNotify overload that takes bytes and a length. The two
    // snapshot methods share one name, so the enum needs the endings Data and Image to tell them
    // apart; these are the enumerators whose names differ from their methods.
    didSucceedSnapshotNotifyData,
    // Selects the didSucceedSnapshotNotify overload that takes a ready picture.
    didSucceedSnapshotNotifyImage,
    didSucceedGetSdcardScheduleParams,
    didSetCameraSDCardRecordScheduleParamsFinish,
    didSucceedGetMailParam,
    didSetCameraEmailInfoFinish,
    didSucceedGetFtpParam,
    didSetCameraFTPInfoFinish,
    didSucceedGetCameraHardVerson,
    didSucceedGetAlarmProtocolResult,
    didSetCameraAlarmInfoFinish,
    // From here to the H264 entry come the live frame kinds, one enumerator for each pixel or
    // stream format. A receiver picks the formats it can handle by answering true for those alone.
    didReceiveMJPEGImageNotify,
    didReceiveOneVideoFrameYUVNotify,
    didReceiveOneVideoFrameRGB24Notify,
    didReceiveOneH264VideoFrameWithH264Data,
    didReceiveTheTalkResponseNotify,
    didReceiveTheGetRemoteRecordDaysByMonth,
    didReceiveTheGetRemoteRecordFilesInOneDay,
    didReceiveTheGetOneRemoteRecordFileInOneDay,
    didReceiveTheStartPlayRemoteRecordFile,
    didReceiveTheStopPlayRemoteRecordFile,
    // This and the next three entries name playback frames without a progress value. The two
    // remote playback protocols below declare the variants that carry timeProgressSec.
    didReceiveRemoteRecordPlaybackMJPEGImageNotify,
    didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify,
    didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify,
    didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data,
  };
  // Virtual, so that a receiver destroyed through a pointer to this base runs its own destructor
  // too.
  virtual ~QVMCameraProtocol() = default;
  // Overriding a report method is not enough by itself: while this still returns false for it, the
  // override is not called. When adding a method, extend the enum, the receiver's answers() and
  // the override together.
  virtual bool answers(Method) const { return false; }

  // The same status also goes out as a notification, where it is decimal text instead of an int.
  // Two of the values can be read from the monitor view: 4 means disconnected and 11 means online,
  // so a receiver should not treat the number as a plain true or false.
  virtual void didReceiveCameraStatus(const std::string& did, int status, const std::string& reserve, QVMCamera* user) {}
  // Eight ints stand in a row from resolution to flip, and a reserve string separates them from
  // irLed. The compiler cannot notice two swapped ints, so an override has to copy this order
  // exactly.
  virtual void didReceiveGetCameraParams(const std::string& did, int resolution, int bright, int contrast, int hue,
                                         int saturation, int osd, int mode, int flip, const std::string& reserve1,
                                         int irLed, const std::string& reserver2, QVMCamera* user) {}
  // Unlike the other "finish" reports in this class, this one has an extra bitMaskToSet, placed
  // after the reserve text. An override written from the shape of its neighbours would miss it;
  // the override keyword turns that slip into a compile error.
  virtual void didSetCameraParamsFinish(const std::string& did, int result, const std::string& reserver,
                                        int bitMaskToSet, QVMCamera* user) {}
  // Kept apart from the report for ordinary parameter changes, so a receiver showing the picture
  // settings can tell a reset from a single change. It carries a result but no new values; those
  // come through didReceiveGetCameraParams.
  virtual void didSetDefaultCameraParamsFinish(const std::string& did, int result, const std::string& reserver,
                                               QVMCamera* user) {}
  // Never sent.
  virtual void didSucceedGetOneSearchCameraResult(const std::string& result, const std::string& name,
                                                  const std::string& addr, const std::string& port,
                                                  const std::string& did, QVMCamera* user) {}
  // Two name and password pairs, admin first and then visitor, followed by a reserve text. All are
  // strings of the same type, so the order is the only thing that keeps the two accounts apart.
  virtual void didReceiveGetUserPwdResult(const std::string& did, const std::string& admin, const std::string& adminPwd,
                                          const std::string& vistor, const std::string& vistorPwd,
                                          const std::string& resever, QVMCamera* user) {}
  // Only the result comes back, not the accounts that were written. A receiver that displays them
  // has to keep what it sent or wait for a didReceiveGetUserPwdResult report.
  virtual void didSetUserInfoFinish(const std::string& did, int result, const std::string& reserver, QVMCamera* user) {}
  // The four key strings come first and the four bit counts follow as a second group, so strKey2
  // belongs with key2_bits, three positions after strKey4's neighbour key1_bits is not the rule to
  // count by. Six int64_t values also stand in a row, from channel to defkey, where a swap
  // compiles without complaint.
  virtual void didReceiveGetWifiParams(const std::string& did, int64_t enable, const std::string& ssid, int64_t channel,
                                       int64_t mode, int64_t authtype, int64_t encryp, int64_t keyformat,
                                       int64_t defkey, const std::string& strKey1, const std::string& strKey2,
                                       const std::string& strKey3, const std::string& strKey4, int64_t key1_bits,
                                       int64_t key2_bits, int64_t key3_bits, int64_t key4_bits,
                                       const std::string& wpa_psk, QVMCamera* user) {}
  // Never sent.
  virtual void didSucceedSetWifiParams(const std::string& did, int64_t enable, const std::string& ssid, int64_t channel,
                                       int64_t mode, int64_t authtype, int64_t encryp, int64_t keyformat,
                                       int64_t defkey, const std::string& strKey1, const std::string& strKey2,
                                       const std::string& strKey3, const std::string& strKey4, int64_t key1_bits,
                                       int64_t key2_bits, int64_t key3_bits, int64_t key4_bits,
                                       const std::string& wpa_psk, QVMCamera* user) {}
  // One call describes one network, so a receiver builds the list itself, one entry for each call.
  // bEnd travels as an int64_t like the numbers before it, not as a bool.
  virtual void didSucceedGetOneWifiScanResult(const std::string& did, const std::string& ssid, const std::string& mac,
                                              int64_t security, const std::string& db0, const std::string& db1,
                                              int64_t mode, int64_t channel, int64_t bEnd, QVMCamera* user) {}
  // Reports the outcome of writing the wireless settings. It holds no network name, so a receiver
  // has to remember which network it asked for.
  virtual void didSetWifiFinish(const std::string& did, int result, const std::string& reserver, QVMCamera* user) {}
  // tz and indexOfTimeZoneTable are two separate values, with the time server text between them.
  // Code that selects a row in a time zone list should use the index and not tz.
  virtual void didReceiveGetDateTimeParams(const std::string& did, int now, int tz, int ntpEnable,
                                           const std::string& ntpServer, int indexOfTimeZoneTable, QVMCamera* user) {}
  virtual void didSetDatetimeInfoFinish(const std::string& did, int result, const std::string& reserver,
                                        QVMCamera* user) {}
  // An overload pair: this one takes four arguments and the picture form takes three. A class that
  // overrides just one of them hides the other name in its own scope, so calls through the derived
  // type see only the overridden form unless a using declaration brings the base name back.
  virtual void didSucceedSnapshotNotify(const std::string& did, const uint8_t* data, int length, QVMCamera* user) {}
  // Never sent.
  virtual void didSucceedSnapshotNotify(const std::string& did, const ui::ImagePtr& image, QVMCamera* user) {}
  // The card figures are plain ints, which end at 2147483647, and the type says nothing about
  // their unit. Widen to int64_t before scaling them: 4096 multiplied by 1048576 is 4294967296,
  // which no longer fits.
  virtual void didSucceedGetSdcardScheduleParams(const std::string& did, int bRecordCoverInSDCard, int nRecordTimeLen,
                                                 int reserve1, int bRecordTime, const std::string& reserve2,
                                                 int nSDCardStatus, int nSDTotalSpace, int nSDFreeSpace,
                                                 QVMCamera* user) {}
  // Ends a schedule change with a result only. The card's state and free space are not repeated
  // here; they come with didSucceedGetSdcardScheduleParams.
  virtual void didSetCameraSDCardRecordScheduleParamsFinish(const std::string& did, int result,
                                                            const std::string& reserver, QVMCamera* user) {}
  // Nine strings follow the DID, from server to subject, and the two ints come last. The four
  // recipients are separate parameters and not a list, so a form with a variable number of
  // recipients has to map its rows onto recv1 to recv4.
  virtual void didSucceedGetMailParam(const std::string& did, const std::string& server, const std::string& mailUser,
                                      const std::string& pwd, const std::string& sender, const std::string& recv1,
                                      const std::string& recv2, const std::string& recv3, const std::string& recv4,
                                      const std::string& subject, int port, int ssl, QVMCamera* user) {}
  virtual void didSetCameraEmailInfoFinish(const std::string& did, int result, const std::string& reserver,
                                           QVMCamera* user) {}
  // The order differs from the mail report in one way that matters when copying code: here port is
  // followed by two more ints, uploadinterval and mode, while the mail report has port and ssl.
  virtual void didSucceedGetFtpParam(const std::string& did, const std::string& ftpserver, const std::string& ftpUser,
                                     const std::string& pwd, const std::string& dir, int port, int uploadinterval,
                                     int mode, QVMCamera* user) {}
  virtual void didSetCameraFTPInfoFinish(const std::string& did, int result, const std::string& reserver,
                                         QVMCamera* user) {}
  // Version texts, vendor and product arrive as strings, nine in a row counting the DID. Comparing
  // versions as text can mislead: "10" sorts before "9", so split them into numbers first if an
  // order is needed.
  virtual void didSucceedGetCameraHardVerson(const std::string& did, const std::string& p2papi_ver,
                                             const std::string& fwp2p_app_ver, const std::string& fwp2p_app_buildtime,
                                             const std::string& fwddns_app_ver, const std::string& fwhard_ver,
                                             const std::string& vendor, const std::string& product,
                                             const std::string& reserve, QVMCamera* user) {}
  // Twelve ints stand in a row between the two strings, with reserve1 as the sixth, in the middle
  // of real settings. Leaving it out when writing an override by hand shifts every later flag by
  // one place.
  virtual void didSucceedGetAlarmProtocolResult(const std::string& did, int bMDEnable, int nMDSensitivity,
                                                int bInputAlarm, int nInputAlarmMode, int bIOLinkageWhenAlarm,
                                                int reserve1, int nPresetbitWhenAlarm, int bMailWhenAlarm,
                                                int bSnapshotToSDWhenAlarm, int bRecordToSDWhenAlarm,
                                                int bSnapshotToFTPWhenAlarm, int bRecordToFTPWhenAlarm,
                                                const std::string& strreserve2, QVMCamera* user) {}
  // Carries the outcome alone. A receiver that changed its switches before the reply has to
  // restore them itself when the result reports a failure.
  virtual void didSetCameraAlarmInfoFinish(const std::string& did, int result, const std::string& reserver,
                                           QVMCamera* user) {}
  // The timestamp is an int64_t here, while the RGB24 frames carry a uint32_t. Code that handles
  // both kinds should widen the smaller one before comparing or subtracting.
  virtual void didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp, const std::string& did,
                                          QVMCamera* user) {}
  // Never sent.
  virtual void didReceiveOneVideoFrameYUVNotify(const uint8_t* data, uint64_t length, int width, int height,
                                                uint32_t timestamp, const std::string& did, QVMCamera* user) {}
  // RGB24 uses three bytes a pixel, so a 640 x 480 frame without row padding takes 640 x 480 x 3 =
  // 921600 bytes. Compare length with that product before reading rows. Because the bytes do not
  // outlive the call, a receiver must copy or convert them here and not in a block queued for
  // later.
  virtual void didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width, int height,
                                                  uint32_t timestamp, const std::string& did, QVMCamera* user) {}
  // Compressed data, so no width or height is passed; an H.264 decoder learns the picture size
  // from the parameter sets in the stream. Frames depend on earlier ones, which means a receiver
  // that drops some cannot expect the next to decode correctly until a key frame arrives.
  virtual void didReceiveOneH264VideoFrameWithH264Data(const uint8_t* data, uint64_t length, int type,
                                                       int64_t timestamp, const std::string& did, QVMCamera* user) {}
  // This report and the remote record reports below it have no `user` argument. A receiver serving
  // several cameras has to find the right one by the DID.
  virtual void didReceiveTheTalkResponseNotify(const std::string& did, int talkStatus, const std::string& reserver) {}
  // The list is passed by reference. A receiver that moves on to the main queue should capture a
  // copy of the vector, since a captured reference could point to a list that is already gone.
  virtual void didReceiveTheGetRemoteRecordDaysByMonth(const std::string& did, int recordType, int yearMonth,
                                                       const std::vector<std::string>& theRecordedDays,
                                                       const std::string& reserve) {}
  // The total and the first and last number of this portion are passed separately from the list,
  // so theRecordFiles.size() must not be taken for the total. The entries are shared_ptrs: copying
  // them keeps the records alive after the call, which is not true of raw frame bytes.
  virtual void didReceiveTheGetRemoteRecordFilesInOneDay(
      const std::string& did, int result, int fileTotalNum, int beginNofoThisTime, int endNoOfThisTime,
      const std::vector<std::shared_ptr<QVMRecordFileInfo>>& theRecordFiles) {}
  // Describes a single file in plain parameters, as an alternative to the list form above.
  // isTheLastItem marks the end of the run, so a receiver can gather entries and refresh its view
  // once, on the call where it is true.
  virtual void didReceiveTheGetOneRemoteRecordFileInOneDay(const std::string& did, const std::string& filePath,
                                                           const std::string& startTime, const std::string& endTime,
                                                           int fileTimeLength, int fileSize, int recordType,
                                                           const std::string& reserve, bool isTheLastItem) {}
  // Check result before using the positions and the playbackID. timeLenSec is the length in
  // seconds, which together with a progress in seconds gives a fraction: 30 of 120 is a quarter,
  // provided the length is tested for zero before dividing.
  virtual void didReceiveTheStartPlayRemoteRecordFile(const std::string& did, int result, const std::string& filePath,
                                                      int audipParam, int beginPos, int timeLenSec, int fileSize,
                                                      int playbackID, const std::string& reserve1,
                                                      const std::string& reserve2) {}
  // Has no playbackID, unlike the start report. A receiver that follows more than one playback can
  // match the two only by DID and file path.
  virtual void didReceiveTheStopPlayRemoteRecordFile(const std::string& did, int result, const std::string& filePath,
                                                     const std::string& reserve1) {}
  // Never sent (the four playback frame methods).
  virtual void didReceiveRemoteRecordPlaybackMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp,
                                                              const std::string& did, QVMCamera* user) {}
  // The parameters equal those of the live YUV method, so the method name alone separates playback
  // from live pictures.
  virtual void didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(const uint8_t* data, uint64_t length, int width,
                                                                    int height, uint32_t timestamp,
                                                                    const std::string& did, QVMCamera* user) {}
  virtual void didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width,
                                                                      int height, uint32_t timestamp,
                                                                      const std::string& did, QVMCamera* user) {}
  virtual void didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(const uint8_t* data, uint64_t length,
                                                                           int type, int64_t timestamp,
                                                                           const std::string& did, QVMCamera* user) {}
};

// The live picture role. The monitor view takes it through a separate intake object: the client's
// loop holds the intake and the intake holds the view weakly, so the view is not torn down on the
// loop's thread.
class QVMImageProtocol {
 public:
  // Each protocol has its own nested Method. In a class that inherits several protocols the bare
  // name is ambiguous, so write it with its owner, as the monitor does with
  // QVMImageProtocol::Method.
  enum class Method {
    QVMImageProtocol_didReceiveMJPEGImageNotify,
    QVMImageProtocol_didReceiveOneVideoFrameYUVNotify,
    QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify,
    QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data,
    QVMImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify,
    QVMImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify,
    QVMImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify,
    QVMImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data,
  };
  // The camera's loop keeps an object of this kind by its base type, so the destructor has to be
  // virtual for cleanup to reach the receiver's own members.
  virtual ~QVMImageProtocol() = default;
  // The parameter type differs from protocol to protocol, so a class with several roles overrides
  // answers() once for each of them, and the calls are told apart by overload. Overriding one
  // leaves the others at false, with no warning that a role is silent.
  virtual bool answers(Method) const { return false; }

  // Do not wait for the main queue in here. The client's lock is held during the call, so if the
  // main queue were waiting for that lock at the same moment, neither side could go on. The
  // monitor hands its picture over without waiting for this reason.
  virtual void QVMImageProtocol_didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp,
                                                           const std::string& did, QVMCamera* user) {}
  // Never sent.
  virtual void QVMImageProtocol_didReceiveOneVideoFrameYUVNotify(const uint8_t* data, uint64_t length, int width,
                                                                 int height, uint32_t timestamp,
                                                                 const std::string& did, QVMCamera* user) {}
  // The monitor shows pictures from this method and from the MJPEG one. It builds the picture on
  // the calling thread, because a block run later on the main queue would read bytes that are no
  // longer valid.
  virtual void QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width,
                                                                   int height, uint32_t timestamp,
                                                                   const std::string& did, QVMCamera* user) {}
  // Gets compressed frames with no picture size. The monitor does not answer for this method, so a
  // receiver that wants the stream itself has to be a different image delegate.
  virtual void QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data(const uint8_t* data, uint64_t length, int type,
                                                                        int64_t timestamp, const std::string& did,
                                                                        QVMCamera* user) {}
  // Never sent (the four playback methods).
  virtual void QVMImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(const ui::ImagePtr& image,
                                                                               int64_t timestamp,
                                                                               const std::string& did,
                                                                               QVMCamera* user) {}
  // These playback variants carry no timeProgressSec. A progress bar needs the variants in
  // QVMRemoteRecordPlayImageProtocol instead.
  virtual void QVMImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
      const uint8_t* data, uint64_t length, int width, int height, uint32_t timestamp, const std::string& did,
      QVMCamera* user) {}
  virtual void QVMImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify(
      const uint8_t* data, uint64_t length, int width, int height, uint32_t timestamp, const std::string& did,
      QVMCamera* user) {}
  virtual void QVMImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
      const uint8_t* data, uint64_t length, int type, int64_t timestamp, const std::string& did, QVMCamera* user) {}
};

// The playback picture role: the start and stop replies, the frames and the end of the data reach
// one object, so a player view can run from opening to end on this protocol alone. Its frame
// methods add timeProgressSec, which the live role does not have.
class QVMRemoteRecordPlayImageProtocol {
 public:
  // The last entry, for the end of the playback data, has no counterpart in
  // QVMRemoteRecordPlayProtocol or in the wide delegate. A receiver that must notice the end needs
  // this role.
  enum class Method {
    QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile,
    QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile,
    QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify,
    QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify,
    QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify,
    QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data,
    QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackDataFinishedWithTimestamp,
  };
  virtual ~QVMRemoteRecordPlayImageProtocol() = default;
  // A player that leaves the end-of-data entry at false gets no signal from this protocol that the
  // recording has run out, and has to judge it from the progress.
  virtual bool answers(Method) const { return false; }

  // Same parameters as the start report of the wide delegate. There is no `user` here, although
  // the frames that follow do pass it, so the camera has to be matched by DID at this point.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile(
      const std::string& did, int result, const std::string& filePath, int audipParam, int beginPos, int timeLenSec,
      int fileSize, int playbackID, const std::string& reserve1, const std::string& reserve2) {}
  // The reply to stopping, with a result and the file path. It is a different event from the end
  // of the data, which has neither.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile(const std::string& did,
                                                                                       int result,
                                                                                       const std::string& filePath,
                                                                                       const std::string& reserve1) {}
  // timeProgressSec sits between the timestamp and the DID. It is in whole seconds, so several
  // frames in a row share one value and a view can skip updating its slider until the number
  // changes.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(
      const ui::ImagePtr& image, int64_t timestamp, int timeProgressSec, const std::string& did, QVMCamera* user) {}
  // length is an int here but a uint64_t in the method of the same kind in
  // QVMRemoteRecordPlayProtocol. An override copied from one class to the other without the
  // override keyword would compile as a new, unrelated function and not be called.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
      const uint8_t* data, int length, int width, int height, uint32_t timestamp, int timeProgressSec,
      const std::string& did, QVMCamera* user) {}
  // Never sent.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify(
      const uint8_t* data, int length, int width, int height, uint32_t timestamp, int timeProgressSec,
      const std::string& did, QVMCamera* user) {}
  // Carries stream data in place of a finished picture, so the receiver needs its own decoder.
  // After a jump in the recording, decoding can resume only from a key frame.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
      const uint8_t* data, int length, int type, int64_t timestamp, int timeProgressSec, const std::string& did,
      QVMCamera* user) {}
  // Marks the end of the data and brings no frame with it. The timestamp and progress tell where
  // playback ended, so a view can set its slider from them.
  virtual void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackDataFinishedWithTimestamp(
      int64_t timestamp, int timeProgressSec, const std::string& did, QVMCamera* user) {}
};

// The local search role. It has no `user` argument, so what was found is known only by the values
// passed. It also has no method for the end of the search, which leaves the receiver to decide
// when to stop waiting, for example with a timer.
class QVMSearchProtocol {
 public:
  enum class Method { didSucceedSearchOneDevice };
  virtual ~QVMSearchProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // One call for each device reported. Using the DID as the key when adding to a list keeps a
  // device that is reported again from showing twice. The strings are references, so copy them
  // before moving to another queue.
  virtual void didSucceedSearchOneDevice(const std::string& did, const std::string& ip, int port,
                                         const std::string& devName, const std::string& macaddress,
                                         const std::string& productType) {}
};

// ---- family delegates ----

class QVMSetCameraParamsProtocol {
 public:
  // The family classes prefix their method names with the class name. One object can then take
  // this role and the wide one together and still give each its own override.
  enum class Method {
    QVMSetCameraParamsProtocol_didReceiveGetCameraParams,
    QVMSetCameraParamsProtocol_didSetCameraParamsFinish,
    QVMSetCameraParamsProtocol_didSetDefaultCameraParamsFinish,
  };
  virtual ~QVMSetCameraParamsProtocol() = default;
  // Taking this role and the wide one means answering for both separately. An object that answers
  // true in both should be ready to see the same report under each name.
  virtual bool answers(Method) const { return false; }
  // The parameters match didReceiveGetCameraParams in number, type and order, so one shared helper
  // can serve both overrides.
  virtual void QVMSetCameraParamsProtocol_didReceiveGetCameraParams(const std::string& did, int resolution, int bright,
                                                                    int contrast, int hue, int saturation, int osd,
                                                                    int mode, int flip, const std::string& reserve1,
                                                                    int irLed, const std::string& reserver2,
                                                                    QVMCamera* user) {}
  // bitMaskToSet comes after the reserve text, as in the wide delegate; the defaults report below
  // has no such parameter.
  virtual void QVMSetCameraParamsProtocol_didSetCameraParamsFinish(const std::string& did, int result,
                                                                   const std::string& reserver, int bitMaskToSet,
                                                                   QVMCamera* user) {}
  virtual void QVMSetCameraParamsProtocol_didSetDefaultCameraParamsFinish(const std::string& did, int result,
                                                                          const std::string& reserver,
                                                                          QVMCamera* user) {}
};

// The wireless role covers reading the settings, scan results and the outcome of a change. It has
// no counterpart to didSucceedSetWifiParams, so the result of a change comes through the finish
// method.
class QVMSetWifiProtocol {
 public:
  enum class Method {
    QVMSetWifiProtocol_didReceiveGetWifiParams,
    QVMSetWifiProtocol_didSucceedGetOneWifiScanResult,
    QVMSetWifiProtocol_didSetWifiFinish,
  };
  virtual ~QVMSetWifiProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // The four keys and then their four bit counts are separate groups, so pair them by number and
  // not by position. The WPA key is a parameter of its own, after both groups.
  virtual void QVMSetWifiProtocol_didReceiveGetWifiParams(
      const std::string& did, int64_t enable, const std::string& ssid, int64_t channel, int64_t mode, int64_t authtype,
      int64_t encryp, int64_t keyformat, int64_t defkey, const std::string& strKey1, const std::string& strKey2,
      const std::string& strKey3, const std::string& strKey4, int64_t key1_bits, int64_t key2_bits, int64_t key3_bits,
      int64_t key4_bits, const std::string& wpa_psk, QVMCamera* user) {}
  // Called for one network at a time. A settings page should clear its list when it starts a scan,
  // not in here, or each result would wipe out the one before.
  virtual void QVMSetWifiProtocol_didSucceedGetOneWifiScanResult(const std::string& did, const std::string& ssid,
                                                                 const std::string& mac, int64_t security,
                                                                 const std::string& db0, const std::string& db1,
                                                                 int64_t mode, int64_t channel, int64_t bEnd,
                                                                 QVMCamera* user) {}
  virtual void QVMSetWifiProtocol_didSetWifiFinish(const std::string& did, int result, const std::string& reserver,
                                                   QVMCamera* user) {}
};

// Covers reading and writing the accounts. The read report carries both accounts while the write
// report carries a result only, so a page that wants to show what is stored needs both methods.
class QVMSetUserInfoProtocol {
 public:
  enum class Method {
    QVMSetUserInfoProtocol_didReceiveGetUserPwdResult,
    QVMSetUserInfoProtocol_didSetUserInfoFinish,
  };
  virtual ~QVMSetUserInfoProtocol() = default;
  virtual bool answers(Method) const { return false; }
  virtual void QVMSetUserInfoProtocol_didReceiveGetUserPwdResult(const std::string& did, const std::string& admin,
                                                                 const std::string& adminPwd,
                                                                 const std::string& vistor,
                                                                 const std::string& vistorPwd,
                                                                 const std::string& resever, QVMCamera* user) {}
  virtual void QVMSetUserInfoProtocol_didSetUserInfoFinish(const std::string& did, int result,
                                                           const std::string& reserver, QVMCamera* user) {}
};

// Covers reading and writing the clock settings. The write report does not return the new time, so
// a page has to read again to show the camera's own values.
class QVMSetDatetimeProtocol {
 public:
  enum class Method {
    QVMSetDatetimeProtocol_didReceiveGetDateTimeParams,
    QVMSetDatetimeProtocol_didSetDatetimeInfoFinish,
  };
  virtual ~QVMSetDatetimeProtocol() = default;
  virtual bool answers(Method) const { return false; }
  virtual void QVMSetDatetimeProtocol_didReceiveGetDateTimeParams(const std::string& did, int now, int tz,
                                                                  int ntpEnable, const std::string& ntpServer,
                                                                  int indexOfTimeZoneTable, QVMCamera* user) {}
  virtual void QVMSetDatetimeProtocol_didSetDatetimeInfoFinish(const std::string& did, int result,
                                                               const std::string& reserver, QVMCamera* user) {}
};

// Covers reading and writing the file upload settings, with the same two-step shape: full values
// on reading, a bare result on writing.
class QVMSetFTPInfoProtocol {
 public:
  enum class Method {
    QVMSetFTPInfoProtocol_didSucceedGetFtpParam,
    QVMSetFTPInfoProtocol_didSetCameraFTPInfoFinish,
  };
  virtual ~QVMSetFTPInfoProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // ftpserver, ftpUser, pwd and dir are four strings in a row, followed by port, uploadinterval
  // and mode as three ints. Both runs accept a swapped order without a compile error.
  virtual void QVMSetFTPInfoProtocol_didSucceedGetFtpParam(const std::string& did, const std::string& ftpserver,
                                                           const std::string& ftpUser, const std::string& pwd,
                                                           const std::string& dir, int port, int uploadinterval,
                                                           int mode, QVMCamera* user) {}
  virtual void QVMSetFTPInfoProtocol_didSetCameraFTPInfoFinish(const std::string& did, int result,
                                                               const std::string& reserver, QVMCamera* user) {}
};

// Covers reading and writing the mail settings used by the camera.
class QVMSetEmailProtocol {
 public:
  enum class Method {
    QVMSetEmailProtocol_didSucceedGetMailParam,
    QVMSetEmailProtocol_didSetCameraEmailInfoFinish,
  };
  virtual ~QVMSetEmailProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // The recipients come as four fixed parameters between the sender and the subject, so a page has
  // to handle them one by one.
  virtual void QVMSetEmailProtocol_didSucceedGetMailParam(const std::string& did, const std::string& server,
                                                          const std::string& mailUser, const std::string& pwd,
                                                          const std::string& sender, const std::string& recv1,
                                                          const std::string& recv2, const std::string& recv3,
                                                          const std::string& recv4, const std::string& subject,
                                                          int port, int ssl, QVMCamera* user) {}
  virtual void QVMSetEmailProtocol_didSetCameraEmailInfoFinish(const std::string& did, int result,
                                                               const std::string& reserver, QVMCamera* user) {}
};

// The alarm role offers the settings in two forms: spread over parameters, or as the SDK's own
// record. The second form is why this header includes the SDK's API header and not just standard
// and platform ones.
class QVMSetAlarmInfoProtocol {
 public:
  enum class Method {
    QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult,
    QVMSetAlarmInfoProtocol_didSetCameraAlarmInfoFinish,
    // Stands for the raw record form. Answering for this and for the parameter form asks for the
    // same settings twice, so a receiver normally needs one of them.
    QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2,
  };
  virtual ~QVMSetAlarmInfoProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // reserve1 is the sixth of twelve ints and sits between the linkage flag and
  // nPresetbitWhenAlarm. Count past it when matching an override or a call against this list.
  virtual void QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult(
      const std::string& did, int bMDEnable, int nMDSensitivity, int bInputAlarm, int nInputAlarmMode,
      int bIOLinkageWhenAlarm, int reserve1, int nPresetbitWhenAlarm, int bMailWhenAlarm, int bSnapshotToSDWhenAlarm,
      int bRecordToSDWhenAlarm, int bSnapshotToFTPWhenAlarm, int bRecordToFTPWhenAlarm,
      const std::string& strreserve2, QVMCamera* user) {}
  virtual void QVMSetAlarmInfoProtocol_didSetCameraAlarmInfoFinish(const std::string& did, int result,
                                                                   const std::string& reserver, QVMCamera* user) {}
  // The raw alarm reply record.
  virtual void QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2(const std::string& did,
                                                                         const MSG_GET_ALARM_INFO_RESP* result) {}
};

// Covers the recording schedule on the card. Card status and space arrive together with the
// schedule, so a page showing just the free space uses the same read report.
class QVMSetSDCardScheduleProtocol {
 public:
  enum class Method {
    QVMSetSDCardScheduleProtocol_didSucceedGetSdcardScheduleParams,
    QVMSetSDCardScheduleProtocol_didSetCameraSDCardRecordScheduleParamsFinish,
  };
  virtual ~QVMSetSDCardScheduleProtocol() = default;
  virtual bool answers(Method) const { return false; }
  virtual void QVMSetSDCardScheduleProtocol_didSucceedGetSdcardScheduleParams(
      const std::string& did, int bRecordCoverInSDCard, int nRecordTimeLen, int reserve1, int bRecordTime,
      const std::string& reserve2, int nSDCardStatus, int nSDTotalSpace, int nSDFreeSpace, QVMCamera* user) {}
  virtual void QVMSetSDCardScheduleProtocol_didSetCameraSDCardRecordScheduleParamsFinish(const std::string& did,
                                                                                         int result,
                                                                                         const std::string& reserver,
                                                                                         QVMCamera* user) {}
};

// A narrow role for objects that follow the connection state and the version information without
// taking the wide delegate and its many settings reports.
class QVMEventProtocol {
 public:
  enum class Method {
    QVMEventProtocol_didReceiveCameraStatus,
    QVMEventProtocol_didSucceedGetCameraHardVerson,
  };
  virtual ~QVMEventProtocol() = default;
  virtual bool answers(Method) const { return false; }
  virtual void QVMEventProtocol_didReceiveCameraStatus(const std::string& did, int status, const std::string& reserve,
                                                       QVMCamera* user) {}
  virtual void QVMEventProtocol_didSucceedGetCameraHardVerson(
      const std::string& did, const std::string& p2papi_ver, const std::string& fwp2p_app_ver,
      const std::string& fwp2p_app_buildtime, const std::string& fwddns_app_ver, const std::string& fwhard_ver,
      const std::string& vendor, const std::string& product, const std::string& reserve, QVMCamera* user) {}
};

// The connection state alone. Its method has the class name at the end and not at the start,
// unlike the other family classes, so search for both forms when looking for everything that
// handles a status.
class QVMDeviceStatusChangedProtocol {
 public:
  enum class Method { didReceiveCameraStatus_QVMDeviceStatusChangedProtocol };
  virtual ~QVMDeviceStatusChangedProtocol() = default;
  virtual bool answers(Method) const { return false; }
  virtual void didReceiveCameraStatus_QVMDeviceStatusChangedProtocol(const std::string& did, int status,
                                                                     const std::string& reserve, QVMCamera* user) {}
};

// Covers reading and switching the push function. A notification reports the same kind of change;
// it uses a "type" text of "0" or "1" next to result and enable, where this protocol has two
// separate methods.
class QVMCameraPushFunctionSetProtocol {
 public:
  enum class Method {
    didQVMCameraPushFunctionSetProtocolGetPushStatusFinished,
    didQVMCameraPushFunctionSetProtocolSetFinished,
  };
  virtual ~QVMCameraPushFunctionSetProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // The result stands before enable and both are ints, so a swap goes unnoticed. Look at enable
  // only after the result has been checked, and note that the set report below has exactly the
  // same parameters.
  virtual void didQVMCameraPushFunctionSetProtocolGetPushStatusFinished(const std::string& did, int result, int enable,
                                                                        const std::string& reserve, QVMCamera* user) {}
  virtual void didQVMCameraPushFunctionSetProtocolSetFinished(const std::string& did, int result, int enable,
                                                              const std::string& reserve, QVMCamera* user) {}
};

// The snapshot role has the byte form only. A receiver that wants a picture decodes the bytes
// itself.
class QVMSnapPictureProtocol {
 public:
  enum class Method { QVMSnapPictureProtocol_didSucceedSnapshotNotify };
  virtual ~QVMSnapPictureProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // data is valid during the call only, so copy length bytes before saving or decoding on another
  // thread. length is a signed int: test that it is above zero before converting it to an unsigned
  // size, or a negative value would turn into a huge one.
  virtual void QVMSnapPictureProtocol_didSucceedSnapshotNotify(const std::string& did, const uint8_t* data, int length,
                                                               QVMCamera* user) {}
};

// Puts the listing of recordings, the start and stop replies and the playback frames in one role,
// for a screen that both browses and plays. QVMRemoteRecordPlayImageProtocol has no listing
// methods but adds the end-of-data report, which is absent here.
class QVMRemoteRecordPlayProtocol {
 public:
  enum class Method {
    QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordDaysByMonth,
    QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordFilesInOneDay,
    QVMRemoteRecordPlayProtocol_didReceiveTheGetOneRemoteRecordFileInOneDay,
    QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile,
    QVMRemoteRecordPlayProtocol_didReceiveTheStopPlayRemoteRecordFile,
    QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify,
    QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify,
    QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify,
    QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data,
  };
  virtual ~QVMRemoteRecordPlayProtocol() = default;
  virtual bool answers(Method) const { return false; }
  // Same parameters as the wide delegate's report, again without `user`, so a screen that can
  // switch cameras should compare the DID and ignore a reply for the previous one.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordDaysByMonth(
      const std::string& did, int recordType, int yearMonth, const std::vector<std::string>& theRecordedDays,
      const std::string& reserve) {}
  // A portion of the day's files, numbered from first to last. Append to the list instead of
  // replacing it when the portion does not start the numbering, or earlier entries are lost.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordFilesInOneDay(
      const std::string& did, int result, int fileTotalNum, int beginNofoThisTime, int endNoOfThisTime,
      const std::vector<std::shared_ptr<QVMRecordFileInfo>>& theRecordFiles) {}
  // The one-file form of the listing. Answering for this and for the list form means handling
  // entries from two sources, so choose one or remove duplicates by file path.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveTheGetOneRemoteRecordFileInOneDay(
      const std::string& did, const std::string& filePath, const std::string& startTime, const std::string& endTime,
      int fileTimeLength, int fileSize, int recordType, const std::string& reserve, bool isTheLastItem) {}
  // Keep the playbackID from this report if playback calls need it later, since the stop reply
  // below does not repeat it.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile(
      const std::string& did, int result, const std::string& filePath, int audipParam, int beginPos, int timeLenSec,
      int fileSize, int playbackID, const std::string& reserve1, const std::string& reserve2) {}
  virtual void QVMRemoteRecordPlayProtocol_didReceiveTheStopPlayRemoteRecordFile(const std::string& did, int result,
                                                                                 const std::string& filePath,
                                                                                 const std::string& reserve1) {}
  // The playback pictures carry the progress in whole seconds, as they do to the picture delegate.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(
      const ui::ImagePtr& image, int64_t timestamp, int timeProgressSec, const std::string& did, QVMCamera* user) {}
  // The three raw frame methods here take length as uint64_t, while the picture role takes an int.
  // A helper shared by both should use the wider type.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
      const uint8_t* data, uint64_t length, int width, int height, uint32_t timestamp, int timeProgressSec,
      const std::string& did, QVMCamera* user) {}
  virtual void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameRGB24Notify(
      const uint8_t* data, uint64_t length, int width, int height, uint32_t timestamp, int timeProgressSec,
      const std::string& did, QVMCamera* user) {}
  // type and timestamp take the places that width, height and a uint32_t timestamp have in the raw
  // picture methods, so a handler cannot be shared between them without sorting the arguments.
  virtual void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
      const uint8_t* data, uint64_t length, int type, int64_t timestamp, int timeProgressSec, const std::string& did,
      QVMCamera* user) {}
};

#pragma GCC diagnostic pop
