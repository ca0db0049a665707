// The SDK's callback entries fed directly: short, oversized and unterminated records for every
// handled code, snapshots of every kind, and callbacks for other DIDs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "camera-client/QVMComFunUtil.h"
#include "camera-client/tests/camera_fixture.h"
#include "testkit/sanitizers.h"

namespace {

using camtest::CameraTest;

constexpr const char* kDid = "VIEW-000001-ABCDE";

// These tests call the SDK callback entries on their own thread without connecting, so what the
// camera did can be checked as soon as a call returns, with no waiting as in the connection tests.
class CameraCallbacks : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    target(kDid);
  }
  // An empty payload goes in as a null pointer with length 0. The bytes live only until this
  // function returns, so a test that passes sees nothing that still points into them.
  void msg(uint32_t code, std::vector<char> payload, const char* did = kDid) {
    QVMCameraRecvMsgCallBack(did, code, payload.empty() ? nullptr : payload.data(),
                             static_cast<uint32_t>(payload.size()), camera.get());
  }
};

// One row per handled code: the shortest record that counts as whole, and the start of the line
// that the recording delegate writes for it.
struct Handled {
  uint32_t code;
  size_t size;
  const char* line;  // what the main delegate (or the push delegate) writes
};

// Most set replies share the plain result record, but the camera-parameter and push ones have
// larger records of their own. The Wi-Fi list has no fixed size: its smallest useful form is the
// 4-byte count plus one entry.
const Handled kHandled[] = {
    {SEP2P_MSG_CONNECT_STATUS, sizeof(MSG_CONNECT_STATUS), "status "},
    {SEP2P_MSG_GET_CAMERA_PARAM_RESP, sizeof(MSG_GET_CAMERA_PARAM_RESP), "params "},
    {SEP2P_MSG_SET_CAMERA_PARAM_RESP, sizeof(MSG_SET_CAMERA_PARAM_RESP), "set params "},
    {SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT_RESP, sizeof(MSG_SET_RESULT_RESP), "set default "},
    {SEP2P_MSG_GET_CURRENT_WIFI_RESP, sizeof(MSG_GET_CURRENT_WIFI_RESP), "wifi "},
    {SEP2P_MSG_SET_CURRENT_WIFI_RESP, sizeof(MSG_SET_RESULT_RESP), "set wifi "},
    {SEP2P_MSG_GET_WIFI_LIST_RESP, 4 + sizeof(SEP2P_RESULT_WIFI_INFO), "scan "},
    {SEP2P_MSG_GET_USER_INFO_RESP, sizeof(MSG_GET_USER_INFO_RESP), "users "},
    {SEP2P_MSG_SET_USER_INFO_RESP, sizeof(MSG_SET_RESULT_RESP), "set users "},
    {SEP2P_MSG_GET_DATETIME_RESP, sizeof(MSG_GET_DATETIME_RESP), "datetime "},
    {SEP2P_MSG_SET_DATETIME_RESP, sizeof(MSG_SET_RESULT_RESP), "set datetime "},
    {SEP2P_MSG_GET_FTP_INFO_RESP, sizeof(MSG_GET_FTP_INFO_RESP), "ftp "},
    {SEP2P_MSG_SET_FTP_INFO_RESP, sizeof(MSG_SET_RESULT_RESP), "set ftp "},
    {SEP2P_MSG_GET_EMAIL_INFO_RESP, sizeof(MSG_GET_EMAIL_INFO_RESP), "mail "},
    {SEP2P_MSG_SET_EMAIL_INFO_RESP, sizeof(MSG_SET_RESULT_RESP), "set mail "},
    {SEP2P_MSG_GET_ALARM_INFO_RESP, sizeof(MSG_GET_ALARM_INFO_RESP), "alarm "},
    {SEP2P_MSG_SET_ALARM_INFO_RESP, sizeof(MSG_SET_RESULT_RESP), "set alarm "},
    {SEP2P_MSG_GET_SDCARD_REC_PARAM_RESP, sizeof(MSG_GET_SDCARD_REC_PARAM_RESP), "sdcard "},
    {SEP2P_MSG_SET_SDCARD_REC_PARAM_RESP, sizeof(MSG_SET_RESULT_RESP), "set sdcard "},
    {SEP2P_MSG_GET_DEVICE_VERSION_RESP, sizeof(MSG_GET_DEVICE_VERSION_RESP), "version "},
    {SEP2P_MSG_GET_IPUSH_INFO_RESP, sizeof(MSG_GET_IPUSH_INFO_RESP), "push set "},
    {SEP2P_MSG_SET_IPUSH_INFO_RESP, sizeof(MSG_GET_IPUSH_INFO_RESP), "push status "},
};

TEST_F(CameraCallbacks, ShortRecordsAreIgnoredWholeOnesAndLongerOnesAreHandledOnce) {
  for (const auto& h : kHandled) {
    SCOPED_TRACE(h.line);
    // Nothing at all, a single byte, and one byte short of whole: the last catches a length check
    // that is off by one.
    for (size_t size : {size_t{0}, size_t{1}, h.size - 1}) {
      msg(h.code, std::vector<char>(size, 0));
      EXPECT_EQ(0u, rec->count(h.line)) << size;
    }
    std::vector<char> whole(h.size, 0);
    // An all-zero list announces no networks and would write no line, so the count must be set.
    // Writing only the first byte works because the integers are little-endian and both values fit
    // in one byte.
    if (h.code == SEP2P_MSG_GET_WIFI_LIST_RESP) whole[0] = 1;  // one network
    if (h.code == SEP2P_MSG_CONNECT_STATUS) whole[0] = CONNECT_STATUS_CONNECTING;
    msg(h.code, whole);
    EXPECT_EQ(1u, rec->count(h.line));
    std::vector<char> longer = whole;
    // The 4096 extra bytes must neither stop the record from being handled nor be taken for a
    // second one: the count goes from 1 to exactly 2. For the Wi-Fi list the announced count stays
    // 1, so the tail is not read as more networks.
    longer.resize(h.size + 4096, 'Z');
    msg(h.code, longer);
    EXPECT_EQ(2u, rec->count(h.line));
    // The counts above are absolute, so each row has to start with an empty record.
    rec->clear();
  }
}

// Every text field is filled to its last byte with no closing zero. A reader that looked for the
// zero would run into the next field or past the record, so each expected length is the width of
// the field itself.
TEST_F(CameraCallbacks, UnterminatedTextsAreReadWithinTheirFields) {
  auto filled = [](size_t n) { return std::vector<char>(n, 'A'); };
  std::vector<std::string> reserves;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationDeviceStatusChanged, [&](const fnd::Notification& n) {
        reserves.push_back(fnd::asString(n.userInfo["reserver"]));
      });
  {
    std::vector<char> st = filled(sizeof(MSG_CONNECT_STATUS));
    // The status is the first 4 bytes and has to replace the fill, which would otherwise be read
    // as a status number. An invalid ID is used because it starts no reconnect that could outlive
    // this step.
    int32_t s = CONNECT_STATUS_INVALID_ID;
    std::memcpy(st.data(), &s, 4);
    st.resize(st.size() + 100, 'B');  // bytes past the record are not the reserve's
    msg(SEP2P_MSG_CONNECT_STATUS, st);
    ASSERT_EQ(1u, reserves.size());
    EXPECT_EQ(std::string(60, 'A'), reserves[0]);
  }
  msg(SEP2P_MSG_GET_USER_INFO_RESP, filled(sizeof(MSG_GET_USER_INFO_RESP)));
  EXPECT_EQ(std::string(64, 'A'), camera->m_strAdmin);
  EXPECT_EQ(std::string(64, 'A'), camera->m_strVistorPwd);
  msg(SEP2P_MSG_GET_CURRENT_WIFI_RESP, filled(sizeof(MSG_GET_CURRENT_WIFI_RESP)));
  auto wifi = rec->startingWith("wifi ").front();
  // The spaces on both sides make the match exact: a run of 129 or more letters would not fit
  // between them.
  EXPECT_NE(std::string::npos, wifi.find(" " + std::string(128, 'A') + " "));
  msg(SEP2P_MSG_GET_DEVICE_VERSION_RESP, filled(sizeof(MSG_GET_DEVICE_VERSION_RESP)));
  EXPECT_EQ(std::string(32, 'A'), camera->m_sP2papi_ver);
  // The series takes only four letters of the fill. It begins with none of the letters L, M or X
  // that the camera type is derived from, so the type below is 0.
  EXPECT_EQ("AAAA", camera->m_sProduct_series);
  EXPECT_EQ(0, camera->cameraType());
  msg(SEP2P_MSG_GET_WIFI_LIST_RESP, [] {
    std::vector<char> p(4 + sizeof(SEP2P_RESULT_WIFI_INFO), 'A');
    // Without this the count would itself be four 'A' bytes. The same fill in the entry's number
    // field gives the 1094795585 expected below, which is 0x41414141.
    int32_t n = 1;
    std::memcpy(p.data(), &n, 4);
    return p;
  }());
  EXPECT_EQ("scan " + std::string(64, 'A') + " " + std::string(64, 'A') + " 1094795585 1",
            rec->startingWith("scan ").front());
}

TEST_F(CameraCallbacks, WifiScanCountIsCappedByThePayloadAndAtFifty) {
  // Builds a list whose announced count is independent of the entries it really carries. Each
  // entry is zero but for the one-letter name "n", so its second text is empty and leaves two
  // spaces in the line.
  auto list = [](int32_t count, size_t entries) {
    std::vector<char> p(4 + entries * sizeof(SEP2P_RESULT_WIFI_INFO), 0);
    std::memcpy(p.data(), &count, 4);
    for (size_t i = 0; i < entries; ++i) p[4 + i * sizeof(SEP2P_RESULT_WIFI_INFO)] = 'n';
    return p;
  };
  msg(SEP2P_MSG_GET_WIFI_LIST_RESP, list(1000, 2));  // claims more than it carries
  EXPECT_EQ(2u, rec->count("scan "));
  EXPECT_EQ("scan n  0 1", rec->startingWith("scan ").back());
  rec->clear();
  // Here the payload does hold all 60 entries, so only the fixed limit can bring the result down
  // to 50.
  msg(SEP2P_MSG_GET_WIFI_LIST_RESP, list(60, 60));
  EXPECT_EQ(50u, rec->count("scan "));
  rec->clear();
  msg(SEP2P_MSG_GET_WIFI_LIST_RESP, list(0, 3));
  // Three entries are present both times, so the count alone must stop them. A negative count
  // treated as unsigned would become huge and then be cut to the three carried.
  msg(SEP2P_MSG_GET_WIFI_LIST_RESP, list(-5, 3));
  EXPECT_EQ(0u, rec->count("scan "));
}

// The two entries differ: the message callback compares the DID with the camera's own and drops
// strangers, while the event callback posts whatever DID it is given.
TEST_F(CameraCallbacks, OtherDidsAreDroppedButEveryEventIsPosted) {
  std::vector<fnd::Value> events;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationReceiveCameraEvent, [&](const fnd::Notification& n) {
        EXPECT_EQ(camera.get(), n.object);
        events.push_back(n.userInfo);
      });
  // The record has its full size, so the foreign DID is the only reason left for dropping it.
  msg(SEP2P_MSG_GET_USER_INFO_RESP, std::vector<char>(sizeof(MSG_GET_USER_INFO_RESP), 0), "VIEW-000002-FGHIJ");
  EXPECT_EQ(0u, rec->count("users "));
  char data[3] = {1, 2, 3};
  QVMCameraEventCallBack("VIEW-000002-FGHIJ", 7, data, 3, camera.get());
  // An event without data is still posted, with a null pointer and size 0.
  QVMCameraEventCallBack(kDid, 8, nullptr, 0, camera.get());
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("VIEW-000002-FGHIJ", events[0]["did"]);
  // The event type and size arrive as text, not as numbers; only the data itself is binary.
  EXPECT_EQ("7", events[0]["eventtype"]);
  EXPECT_EQ("3", events[0]["datasize"]);
  const auto& bin = events[0]["data"].get_binary();
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(bin.begin(), bin.end()));
  EXPECT_EQ("0", events[1]["datasize"]);
  // Unknown codes and the connect mode are ignored.
  msg(SEP2P_MSG_CONNECT_MODE, std::vector<char>(4, 0));
  msg(0x7777, std::vector<char>(64, 1));
  // The record was not cleared during this test, so this also shows that the two events reached
  // observers only and none of the recording delegates.
  EXPECT_TRUE(rec->all().empty());
}

TEST_F(CameraCallbacks, AnUnknownDeviceTypeIsServedAsACamera) {
  camera->m_nDeviceType = 7;
  msg(SEP2P_MSG_GET_USER_INFO_RESP, std::vector<char>(sizeof(MSG_GET_USER_INFO_RESP), 0));
  EXPECT_EQ(1u, rec->count("users "));
}

// The result is one signed byte, so 0xFF must come out as -1 and not 255. The mask is a separate
// 4-byte integer at offset 12, and 0x1FF reads back as 511. Both the main and the family delegate
// are told.
TEST_F(CameraCallbacks, SetResultByteIsSignedAndItsTextFollows) {
  std::vector<char> r(sizeof(MSG_SET_CAMERA_PARAM_RESP), 0);
  r[0] = static_cast<char>(0xFF);
  int32_t mask = 0x1FF;
  std::memcpy(r.data() + 12, &mask, 4);
  msg(SEP2P_MSG_SET_CAMERA_PARAM_RESP, r);
  EXPECT_EQ("set params -1 mask 511", rec->startingWith("set params ").front());
  EXPECT_EQ("family set params -1 mask 511", rec->startingWith("family set params ").front());
}

// ---- snapshots ----

std::vector<char> jpegOf(ui::Color c, int w = 320, int h = 240) {
  // A picture of one colour still comes back slightly changed from JPEG, which is why the tests
  // compare colour channels with thresholds instead of exact values.
  auto img = ui::Image::imageWithColor(c, {double(w), double(h)});
  auto bytes = img->jpegData(0.9);
  return std::vector<char>(bytes.begin(), bytes.end());
}

class CameraSnapshots : public CameraCallbacks {
 protected:
  std::filesystem::path file() { return fnd::documentsDirectory() / kDid / "snapshot.jpg"; }
  // A file that does not exist gives an empty vector, so a test comparing before and after should
  // first make sure that something was read.
  std::vector<char> fileBytes() {
    std::ifstream in(file(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(CameraSnapshots, NineteenBytesChangeNothingTwentyAreHandedOn) {
  std::vector<fnd::Value> posted;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationSucceedGetOneSnapImage, [&](const fnd::Notification& n) { posted.push_back(n.userInfo); });
  // Kept to compare by identity: a new picture object would show even if it looked the same.
  auto head = camera->m_imgForDeviceHead;
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, std::vector<char>(19, 'x'));
  EXPECT_TRUE(rec->all().empty());
  EXPECT_TRUE(posted.empty());
  // Twenty bytes that are no picture: delegates and notification get them; nothing is saved and
  // the head picture stays.
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, std::vector<char>(20, 'x'));
  // Comparing the whole record fixes the order, main delegate before family, and rules out any
  // further line.
  EXPECT_EQ((std::vector<std::string>{"snapshot 20", "family snapshot 20"}), rec->all());
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ((fnd::Value{{"uid", kDid}}), posted[0]);
  EXPECT_EQ(head, camera->m_imgForDeviceHead);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(CameraSnapshots, APictureBecomesTheHeadPictureAndTheSavedFileAt160By120) {
  // The source is 4:3 like the target, so scaling 640 x 480 down to 160 x 120 leaves the corners
  // where they were for the pixel checks below.
  auto jpeg = testkit::SimCamera::snapshotJpeg(640, 480);
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, jpeg);
  EXPECT_EQ("snapshot " + std::to_string(jpeg.size()), rec->all().front());
  ASSERT_TRUE(camera->m_imgForDeviceHead);
  EXPECT_EQ(160, camera->m_imgForDeviceHead->width());
  EXPECT_EQ(120, camera->m_imgForDeviceHead->height());
  auto saved = ui::Image::imageWithContentsOfFile(file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(160, saved->width());
  EXPECT_EQ(120, saved->height());
  EXPECT_TRUE(fnd::isExcludedFromBackup(file().parent_path()));
  // No temporary file may stay beside the picture once the save is done.
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
  // The known picture: red grows to the right, green downwards.
  auto tl = saved->pixelAt(2, 2), br = saved->pixelAt(157, 117);
  EXPECT_LT(tl.r, 40);
  EXPECT_GT(br.r, 200);
  EXPECT_GT(br.g, 200);
  EXPECT_EQ(saved->width(), QVMComFunUtil::GetCameraSnapshotImage(kDid)->width());
}

TEST_F(CameraSnapshots, TwoInARowKeepTheSecondAndDamageKeepsTheLastGoodOne) {
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, jpegOf(ui::Color{1, 0, 0, 1}));
  // A square picture still ends up 160 wide: the saved size is fixed and does not follow the
  // proportions of the source.
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, jpegOf(ui::Color{0, 0, 1, 1}, 100, 100));
  auto saved = ui::Image::imageWithContentsOfFile(file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(160, saved->width());
  EXPECT_GT(saved->pixelAt(80, 60).b, 200);
  EXPECT_LT(saved->pixelAt(80, 60).r, 60);
  auto head = camera->m_imgForDeviceHead;
  EXPECT_GT(head->pixelAt(80, 60).b, 200);
  const auto bytes = fileBytes();
  // A picture cut short and bytes that only start like a JPEG.
  auto cut = jpegOf(ui::Color{0, 1, 0, 1});
  // The first third keeps the headers, so the bytes still look like a picture until the image data
  // runs out.
  cut.resize(cut.size() / 3);
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, cut);
  std::vector<char> fake(400, 0);
  fake[0] = '\xFF';
  // FF D8 is the marker that opens every JPEG; the zeros after it contain no frame at all.
  fake[1] = '\xD8';
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, fake);
  EXPECT_EQ(bytes, fileBytes());
  EXPECT_EQ(head, camera->m_imgForDeviceHead);
  // All four replies reached the delegate, the two damaged ones included: handing on does not
  // depend on decoding.
  EXPECT_EQ(4u, rec->count("snapshot "));
}

// A real small JPEG whose frame header claims width x height.
std::vector<char> jpegClaiming(int width, int height) {
  // Finds the baseline frame marker FF C0 and overwrites the sizes behind it. After the marker
  // come two length bytes and one precision byte, then height and width, high byte first, hence
  // offsets 5 to 8. For 8000, which is 0x1F40, the bytes are 1F and 40. The loop bound keeps
  // offset 8 inside the data.
  auto bytes = jpegOf(ui::Color{0, 1, 0, 1}, 16, 16);
  for (size_t i = 2; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == '\xFF' && bytes[i + 1] == '\xC0') {
      bytes[i + 5] = static_cast<char>(height >> 8);
      bytes[i + 6] = static_cast<char>(height);
      bytes[i + 7] = static_cast<char>(width >> 8);
      bytes[i + 8] = static_cast<char>(width);
      break;
    }
  }
  return bytes;
}

// The process's peak resident memory in KiB since the last reset (VmHWM); -1 when unknown.
long peakResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The number follows the six characters of the label; stol skips the blanks before it and stops
  // at the unit after it.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Under ThreadSanitizer every byte the program touches has shadow memory beside it, resident too:
// a figure of resident memory says nothing about the program's own use there.
constexpr bool kResidentHasShadow = testkit::kUnderThreadSanitizer;

// Writing 5 to this file makes Linux set the peak back to the present resident size. The stream is
// closed before its state is read, because a refused write may only show when the buffer is
// flushed.
bool resetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.close();
  return static_cast<bool>(out);
}

TEST_F(CameraSnapshots, AForgedPictureCostsNothingAndChangesNothingAndAnHonestLargeOneStillCounts) {
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, jpegOf(ui::Color{1, 0, 0, 1}));
  const auto bytes = fileBytes();
  const auto head = camera->m_imgForDeviceHead;
  ASSERT_FALSE(bytes.empty());
  // The reset must come before the first reading: an earlier, higher peak would hide any growth
  // caused by the forged pictures. Where it is refused, the rest of the test is skipped as well.
  if (!resetPeakResident()) GTEST_SKIP() << "the peak resident size cannot be reset here";
  const long before = peakResidentKiB();
  // Headers claiming 8000 x 8000 (a reply of a few hundred bytes) and 60000 x 60000 (more than the
  // smallest scale brings down to any camera's picture size).
  for (auto forged : {jpegClaiming(8000, 8000), jpegClaiming(60000, 60000)}) {
    msg(SEP2P_MSG_SNAP_PICTURE_RESP, forged);
    EXPECT_EQ("snapshot " + std::to_string(forged.size()), rec->startingWith("snapshot ").back());
  }
  if (!kResidentHasShadow) {
    // The limit is 16 MiB. Decoding 8000 x 8000 in full at three bytes a pixel would take
    // 192,000,000 bytes, about 183 MiB, so a full decode cannot go unnoticed.
    EXPECT_LT(peakResidentKiB() - before, 16 * 1024);
  }
  EXPECT_EQ(bytes, fileBytes());
  EXPECT_EQ(head, camera->m_imgForDeviceHead);
  EXPECT_EQ(3u, rec->count("snapshot "));
  EXPECT_EQ(3u, rec->count("family snapshot "));
  // An honest picture larger than live video's is decoded small and still makes the head picture.
  msg(SEP2P_MSG_SNAP_PICTURE_RESP, jpegOf(ui::Color{0, 0, 1, 1}, 3000, 2000));
  ASSERT_TRUE(camera->m_imgForDeviceHead);
  EXPECT_NE(head, camera->m_imgForDeviceHead);
  EXPECT_EQ(160, camera->m_imgForDeviceHead->width());
  EXPECT_EQ(120, camera->m_imgForDeviceHead->height());
  EXPECT_GT(camera->m_imgForDeviceHead->pixelAt(80, 60).b, 200);
  EXPECT_NE(bytes, fileBytes());
}

TEST_F(CameraSnapshots, ADidThatIsNoFolderNameSavesNothingAnywhere) {
  for (const char* did : {"../escape", "..", "a/b"}) {
    // The camera has to take on the odd DID first, or the reply would be dropped as another
    // camera's and the test would prove nothing.
    target(did);
    msg(SEP2P_MSG_SNAP_PICTURE_RESP, jpegOf(ui::Color{1, 0, 0, 1}), did);
    // Only the saving depends on the folder name; the head picture in memory is still made.
    EXPECT_EQ(160, camera->m_imgForDeviceHead->width());
  }
  // These are the places where the first and third DID would have landed if joined to the
  // documents path unchecked.
  EXPECT_FALSE(std::filesystem::exists(fnd::documentsDirectory().parent_path() / "escape"));
  EXPECT_FALSE(std::filesystem::exists(fnd::documentsDirectory() / "a"));
  EXPECT_EQ("", QVMComFunUtil::getDefaultFolderInDocumentForDid(".."));
  EXPECT_EQ(nullptr, QVMComFunUtil::GetCameraSnapshotImage("../x"));
}

TEST_F(CameraSnapshots, CameraFolderExistingIsReturnedAsIsAndTheCachesTwinIsItsOwn) {
  const std::string a = QVMComFunUtil::getDefaultFolderInDocumentForDid(kDid);
  EXPECT_EQ((fnd::documentsDirectory() / kDid).string(), a);
  // The second call finds the folder already there and must return the same path rather than fail.
  EXPECT_EQ(a, QVMComFunUtil::getDefaultFolderInDocumentForDid(kDid));
  EXPECT_TRUE(fnd::isExcludedFromBackup(a));
  const std::string c = QVMComFunUtil::getDefaultFolderInLibraryCacheForDid(kDid);
  EXPECT_EQ((fnd::cachesDirectory() / kDid).string(), c);
  EXPECT_TRUE(std::filesystem::is_directory(c));
  // A camera that never saved a snapshot gives null, not an empty picture.
  EXPECT_EQ(nullptr, QVMComFunUtil::GetCameraSnapshotImage("VIEW-000009-NONE"));
}

}  // namespace
