// NVR children: one child per channel on the first ONLINE of a device that reports device type
// 1, frames routed to the child of their channel byte, replies and events kept with the parent.
#include <cstring>
#include <map>

#include "camera-client/tests/camera_fixture.h"
#include "testkit/media/h264_fixture.h"

namespace {

// Checks how one recorder camera object spreads its work over per-channel child objects. The first
// two tests go through a simulated camera: they connect, wait until the child of channel 3 exists,
// then inspect the children or count their pictures. The last two build the parent directly and
// call the SDK callbacks on the test's own thread, so results can be read as soon as each call
// returns. Handmade frames come from one helper and are counted back out of a child's ring by
// another, which empties the ring as it counts.
constexpr const char* kDid = "VIEW-000001-ABCDE";

testkit::SimCameraConfig nvrConfig() {
  auto c = camtest::cameraConfig(kDid);
  c.devType = 1;
  // Gives channels 0 to 3, so the tests below use 4, 7 and -1 as channels without a child.
  c.maxChannel = 4;
  return c;
}

// Counts the decoded live pictures each camera object hands out.
class PictureCounter : public camtest::RecordingDelegate {
 public:
  void didReceiveOneH264VideoFrameWithH264Data(const uint8_t*, uint64_t, int, int64_t, const std::string&,
                                               QVMCamera* user) override {
    // The lock lets the test thread read the counts while pictures are still being delivered.
    std::lock_guard<std::mutex> g(m);
    ++byCamera[user];
  }
  int of(QVMCamera* c) {
    std::lock_guard<std::mutex> g(m);
    // Looks up with find rather than operator[], so asking about a camera that has shown nothing
    // gives 0 and adds no entry.
    auto it = byCamera.find(c);
    return it == byCamera.end() ? 0 : it->second;
  }
  std::map<QVMCamera*, int> byCamera;
};

// Builds a head followed by a payload of 'v' bytes. The head's data length always matches the
// payload, so a truncated frame has to be made by the caller. As the cases below use them, type 0
// is a key frame and 1 a P frame, and source 0 is live.
std::vector<char> frame(uint8_t channel, uint32_t codec, int8_t type, int8_t source, size_t bytes = 16) {
  ST_StreamHead h{};
  h.nCodecID = codec;
  h.nParameter = type;
  h.nLivePlayback = source;
  h.nChannel = channel;
  h.nStreamDataLen = static_cast<uint32_t>(bytes);
  std::vector<char> f(sizeof h + bytes, 'v');
  std::memcpy(f.data(), &h, sizeof h);
  return f;
}

// Counts by removing, so the ring is empty afterwards and the next check on the same child starts
// from zero.
int framesIn(QVMCamera& c) {
  int n = 0, length = 0;
  ST_StreamHead head;
  while (c.GetAndRemoveOneFrameFromVideBufWithLenth(&length, &head)) ++n;
  return n;
}

using NvrChildren = camtest::CameraTest;

TEST_F(NvrChildren, FourChannelsGiveFourChildrenThatShareTheParentsSession) {
  auto& nvr = addCamera(nvrConfig());
  target(kDid);
  std::atomic<int> nvrEvents{0}, cameraEvents{0};
  auto t1 = fnd::NotificationCenter::defaultCenter().addObserver(
      kCameraEventsNotification, [&](const fnd::Notification&) { ++nvrEvents; }, camera.get());
  auto t2 = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationReceiveCameraEvent, [&](const fnd::Notification&) { ++cameraEvents; }, camera.get());
  ASSERT_TRUE(connectOnline());
  ASSERT_TRUE(until([&] { return camera->getTheNVRCameraObjWitchChannel(3) != nullptr; }));

  ST_AVParameter parent;
  {
    // The parameters are copied under the camera's lock, so the later comparisons with each child
    // can run without holding it.
    std::lock_guard<std::recursive_mutex> g(camera->lock());
    parent = *camera->getAVParamter();
    EXPECT_EQ(4u, camera->m_listNVRCameras.size());
  }
  EXPECT_EQ(1, parent.nDeviceType);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto child = camera->getTheNVRCameraObjWitchChannel(i);
    ASSERT_TRUE(child);
    EXPECT_EQ(kDid, child->m_sDID());
    EXPECT_EQ("admin", child->m_sUsername());
    EXPECT_EQ(rec, child->delegate());
    EXPECT_EQ(rec, std::dynamic_pointer_cast<camtest::RecordingDelegate>(child->m_pEventDelegate()));
    EXPECT_EQ(rec, std::dynamic_pointer_cast<camtest::RecordingDelegate>(child->m_pSnapPictureDelegate()));
    // Compares the whole block bytewise, so a field added to the structure is covered without
    // touching this test.
    EXPECT_EQ(0, std::memcmp(&parent, child->getAVParamter(), sizeof parent));
    EXPECT_EQ(i, child->m_nCurrentChannel);
    EXPECT_EQ(4, child->m_nNVRChannelNum);
    EXPECT_EQ(CONNECT_STATUS_ONLINE, child->getCameraStatus());
    EXPECT_EQ(-1, child->connect());  // children are reached through the parent only
  }
  EXPECT_FALSE(camera->getTheNVRCameraObjWitchChannel(4));
  EXPECT_FALSE(camera->getTheNVRCameraObjWitchChannel(-1));

  // Made once per object.
  auto first = camera->getTheNVRCameraObjWitchChannel(0);
  // Asks for the children a second time. Holding the old child in first keeps its address from
  // being reused, so equal pointers prove it was not replaced.
  camera->getTheAVCodeParameterAndInitNVRForOnce();
  EXPECT_EQ(first, camera->getTheNVRCameraObjWitchChannel(0));
  // Drops the test's own reference, so that it does not keep this child alive past the destroy
  // call below.
  first.reset();

  // Events are posted under the NVR's name only.
  nvr.raiseAlarm(1, {});
  ASSERT_TRUE(until([&] { return nvrEvents.load() > 0; }));
  EXPECT_EQ(0, cameraEvents.load());

  // Letting the children go leaves the parent's session up: replies keep coming to the parent.
  camera->DestroyTheNVRCameraObjList();
  EXPECT_FALSE(camera->getTheNVRCameraObjWitchChannel(0));
  // Without this, a parameter reply recorded earlier would satisfy the wait below.
  rec->clear();
  ASSERT_EQ(0, camera->getCameraParams());
  ASSERT_TRUE(until([&] { return rec->count("params ") > 0; }));
  // Still one session means the reply came over the original connection, not over a new one.
  EXPECT_EQ(1, nvr.sessions());
  EXPECT_EQ(CONNECT_STATUS_ONLINE, camera->getCameraStatus());
}

TEST_F(NvrChildren, LiveFramesReachTheChildOfTheirChannelOnly) {
  auto& nvr = addCamera(nvrConfig());
  se_media_test::H264StreamOptions o;
  o.frames = 10;
  auto units = se_media_test::encodeH264(o);
  ASSERT_FALSE(units.empty());
  std::vector<testkit::SimCamera::MediaFrame> frames;
  for (auto& u : units) frames.push_back({std::vector<char>(u.data.begin(), u.data.end()), u.key});
  nvr.setVideoFrames(std::move(frames));
  // Channel 2 has a child and 7 has none, so the stream carries both routable and unroutable
  // frames.
  nvr.setLiveChannels({2, 7});
  auto counter = std::make_shared<PictureCounter>();
  // Set before connecting, because the children are made on ONLINE and take over the delegate the
  // parent has by then.
  camera->setDelegate(counter);
  target(kDid);
  ASSERT_TRUE(connectOnline());
  ASSERT_TRUE(until([&] { return camera->getTheNVRCameraObjWitchChannel(3) != nullptr; }));
  auto child0 = camera->getTheNVRCameraObjWitchChannel(0);
  auto child2 = camera->getTheNVRCameraObjWitchChannel(2);
  // The screen of a channel starts that child's video: its request goes over the parent's session.
  ASSERT_GE(child2->startVideo(), 0);
  // Child 0 is started as well, so its count of zero below shows routing at work and not merely a
  // video that was never requested.
  ASSERT_GE(child0->startVideo(), 0);
  ASSERT_TRUE(until([&] { return counter->of(child2.get()) >= 5; }));
  EXPECT_EQ(0, counter->of(child0.get()));
  EXPECT_EQ(0, counter->of(camera.get()));
  child0->stopVideo();
  child2->stopVideo();
}

// The routing rules on frames made by hand, through the SDK's stream callback.
TEST_F(NvrChildren, FramesAreRoutedByTheirChannelByteAndCheckedByTheChild) {
  auto nvr = QVMCamera::initCameraWithDID(kDid, "admin", "secret", "recorder", 1, 0, 4, 0, 0);
  // No connection is made here, so the ONLINE that would create the children never comes.
  nvr->CreateTheNVRCameraObjList();
  std::vector<std::shared_ptr<QVMCamera>> child;
  for (int i = 0; i < 4; ++i) {
    child.push_back(nvr->getTheNVRCameraObjWitchChannel(i));
    ASSERT_TRUE(child.back());
  }
  // Live rings of children 0 and 2 take frames; their loops are not needed to see them stored.
  for (int i : {0, 2}) {
    ASSERT_TRUE(child[i]->m_pVideoBuf->Create(1 << 16));
    // Marks the loop as running without starting a thread, so nothing drains the ring behind the
    // test's back. Child 1 keeps its flag clear for the cases that expect -1.
    child[i]->m_bVideoPlayThreadRuning = 1;
  }
  auto send = [&](std::vector<char> f, const char* did = kDid) {
    QVMCameraStreamCallBack(did, f.data(), static_cast<uint32_t>(f.size()), nvr.get());
  };
  send(frame(2, AV_CODECID_VIDEO_H264, 0, 0));
  send(frame(2, AV_CODECID_VIDEO_H264, 1, 0));
  send(frame(7, AV_CODECID_VIDEO_H264, 0, 0));  // no child of that channel
  send(frame(2, AV_CODECID_VIDEO_H264, 0, 0), "VIEW-000002-FGHIJ");
  auto cut = frame(2, AV_CODECID_VIDEO_H264, 0, 0);
  cut.resize(30);  // its head promises more than it carries
  send(cut);
  // Every byte is 2, so wherever a channel byte were read it would name child 2, yet nothing may
  // be stored.
  send(std::vector<char>(10, 2));
  // Of the six sends, just the first two count: the key frame and the P frame after it.
  EXPECT_EQ(2, framesIn(*child[2]));
  EXPECT_EQ(0, framesIn(*child[0]));

  struct Case {
    const char* what;
    int child;
    std::vector<char> frame;
    int result;
    int stored;
  };
  // Order matters for child 0: it has had no key frame yet, so the P frame gives -4, and the key
  // frame case must come later. The last case offers 131072 payload bytes to a ring created with
  // 65536.
  const Case cases[] = {
      {"other channel", 0, frame(2, AV_CODECID_VIDEO_H264, 0, 0), 0, 0},
      {"unknown source", 0, frame(0, AV_CODECID_VIDEO_H264, 0, 2), 0, 0},
      {"P frame before a key frame", 0, frame(0, AV_CODECID_VIDEO_H264, 1, 0), -4, 0},
      {"key frame", 0, frame(0, AV_CODECID_VIDEO_H264, 0, 0), 0, 1},
      {"MJPEG", 0, frame(0, AV_CODECID_VIDEO_MJPEG, 3, 0), 0, 1},
      {"loop not running", 1, frame(1, AV_CODECID_VIDEO_H264, 0, 0), -1, 0},
      {"audio, loop not running", 1, frame(1, AV_CODECID_AUDIO_G711A, 0, 0), -1, 0},
      {"too big for the ring", 2, frame(2, AV_CODECID_VIDEO_H264, 0, 0, 1 << 17), -4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = c.frame;
    EXPECT_EQ(c.result, child[c.child]->dealWithTheStreamCallbackResultForNVR(f.data(), static_cast<uint32_t>(f.size())));
    EXPECT_EQ(c.stored, framesIn(*child[c.child]));
  }
  // Takes back the flags set by hand before the children are destroyed, since no loop stands
  // behind them.
  for (auto& c : child) c->m_bVideoPlayThreadRuning = 0;
}

TEST_F(NvrChildren, EventsArePostedUnderTheNvrsNameWhateverTheirDid) {
  auto nvr = QVMCamera::initCameraWithDID(kDid, "admin", "secret", "recorder", 1, 0, 4, 0, 0);
  std::vector<fnd::Value> nvrEvents;
  int cameraEvents = 0;
  auto t1 = fnd::NotificationCenter::defaultCenter().addObserver(
      kCameraEventsNotification, [&](const fnd::Notification& n) {
        EXPECT_EQ(nvr.get(), n.object);
        nvrEvents.push_back(n.userInfo);
      });
  // Registered without a sender filter, so a camera event posted under any object's name would be
  // counted.
  auto t2 = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationReceiveCameraEvent, [&](const fnd::Notification&) { ++cameraEvents; });
  char data[3] = {1, 2, 3};
  QVMCameraEventCallBack("VIEW-000002-FGHIJ", 7, data, 3, nvr.get());
  // Null data with a claimed length of 5 is still posted, but with a datasize of "0". The null DID
  // in the next call posts nothing, which leaves two events from three calls.
  QVMCameraEventCallBack(kDid, 8, nullptr, 5, nvr.get());
  QVMCameraEventCallBack(nullptr, 9, data, 3, nvr.get());
  ASSERT_EQ(2u, nvrEvents.size());
  EXPECT_EQ("VIEW-000002-FGHIJ", nvrEvents[0]["did"]);
  EXPECT_EQ("7", nvrEvents[0]["eventtype"]);
  EXPECT_EQ("3", nvrEvents[0]["datasize"]);
  const auto& bin = nvrEvents[0]["data"].get_binary();
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(bin.begin(), bin.end()));
  EXPECT_EQ("0", nvrEvents[1]["datasize"]);
  EXPECT_EQ(0, cameraEvents);
}

}  // namespace
