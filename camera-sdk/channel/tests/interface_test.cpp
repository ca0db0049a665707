// The SEP2P_ interface table: results before and after initialisation, bad arguments, a full
// device table, unknown DIDs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera-sdk/channel/tests/sdk_fixture.h"

namespace {

using sdktest::Recorder;
using sdktest::SdkTest;

// Calls the C interface and checks the exact return code in each state of the SDK: not
// initialised, initialised, device table full, DID unknown, and connected but not yet online. The
// plain TEST cases install and remove the transport themselves, since no fixture does it for them.
// The TEST_F cases take the shortened clock, the in-process link and the final SEP2P_DeInitialize
// from SdkTest. The callbacks below do nothing; they give the registration calls a valid function,
// so a refusal comes from the SDK's state or the DID.
int32_t noStream(const char*, char*, uint32_t, void*) { return 0; }
int32_t noMsg(const char*, uint32_t, char*, uint32_t, void*) { return 0; }
int32_t noEvent(const char*, uint32_t, char*, uint32_t, void*) { return 0; }
int32_t noSearch(const void*, uint32_t, void*) { return 0; }

// Every call but the version and the two initialisation calls, with the result it gives when the
// SDK is not initialised.
void expectAllUninitialised() {
  char buf[16] = {0};
  ST_AVParameter av;
  EXPECT_EQ(-1, SEP2P_Connect("VIEW-1", "u", "p"));
  EXPECT_EQ(-1, SEP2P_Disconnect("VIEW-1"));
  EXPECT_EQ(-1, SEP2P_GetAVParameter("VIEW-1", &av));
  EXPECT_EQ(-1, SEP2P_SendTalkData("VIEW-1", buf, 16, 0));
  EXPECT_EQ(-1, SEP2P_SendMsg("VIEW-1", SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  EXPECT_EQ(-1, SEP2P_SetStreamCallback("VIEW-1", noStream, nullptr));
  EXPECT_EQ(-1, SEP2P_SetRecvMsgCallback("VIEW-1", noMsg, nullptr));
  EXPECT_EQ(-1, SEP2P_SetEventCallback("VIEW-1", noEvent, nullptr));
  EXPECT_EQ(-1, SEP2P_StartSearch(noSearch, nullptr));
  EXPECT_EQ(-1, SEP2P_StopSearch());
  // De-initialising an SDK that is not initialised succeeds. The fixture's TearDown relies on this
  // when SetUp or a test stopped before a successful SEP2P_Initialize.
  EXPECT_EQ(0, SEP2P_DeInitialize());
}

TEST(InterfaceTable, EveryCallBeforeAndAfterInitialisation) {
  // The test keeps its own reference to the link, so it can still ask it after SEP2P_DeInitialize
  // whether the SDK shut it down.
  auto link = std::make_shared<testkit::MemoryTransport>();
  sep2p::setTransport(link);
  expectAllUninitialised();
  // A null table with a count of 0 is accepted, so the prefix table is optional.
  ASSERT_EQ(0, SEP2P_Initialize(nullptr, 0));
  ASSERT_EQ(0, SEP2P_DeInitialize());
  expectAllUninitialised();
  EXPECT_TRUE(link->deinitialized());
  // The transport setting is global; without this line the next test would start with this link.
  sep2p::setTransport(nullptr);
}

TEST(InterfaceTable, VersionBufferSizes) {
  char buf[300];
  std::memset(buf, 'q', sizeof buf);
  // 219 is one byte below the accepted size: the version is still returned, but the buffer stays
  // untouched, as the surviving 'q' shows. A null buffer is likewise no error.
  EXPECT_EQ(0x01000002, SEP2P_GetSDKVersion(buf, 219));
  EXPECT_EQ('q', buf[0]);
  EXPECT_EQ(0x01000002, SEP2P_GetSDKVersion(nullptr, 300));
  EXPECT_EQ(0x01000002, SEP2P_GetSDKVersion(buf, 220));
  std::string banner(buf);
  EXPECT_EQ(0u, banner.find("SmartP2P SDK("));
  EXPECT_NE(std::string::npos, banner.find("BuildTime:2015-11-27"));
  EXPECT_NE(std::string::npos, banner.find("Maximum concurrent connect number:64,fingerprint:"));
  // The 12 is the length of "fingerprint:", so exactly 44 characters must follow it up to the end
  // of the banner.
  EXPECT_EQ(44u, banner.size() - banner.find("fingerprint:") - 12);
}

TEST(InterfaceTable, TooManyInitEntriesLeaveTheSdkUninitialised) {
  sep2p::setTransport(std::make_shared<testkit::MemoryTransport>());
  ST_InitInfo table[18];
  std::memset(table, 0, sizeof table);
  EXPECT_EQ(-5, SEP2P_Initialize(table, 18));
  // The refused table leaves no half-initialised state: this gives -1, the result for an
  // uninitialised SDK.
  EXPECT_EQ(-1, SEP2P_Connect("VIEW-1", "u", "p"));
  sep2p::setTransport(nullptr);
}

// Initialises the SDK itself; the fixture's tear-down de-initialises it whatever happened.
class PrefixTable : public SdkTest {
 protected:
  // Leaves out the base class's SEP2P_Initialize. Had that run first, the test's own table would
  // be ignored, because a second initialisation changes nothing.
  void SetUp() override { prepare(); }
};

TEST_F(PrefixTable, ChoosesTheServerString) {
  ST_InitInfo table[3];
  std::memset(table, 0, sizeof table);
  std::strcpy(table[0].chInitString, "");  // empty first string: every entry is a prefix
  std::strcpy(table[0].chPrefix, "ABC");
  std::strcpy(table[0].chInitString, "");
  std::strcpy(table[1].chPrefix, "VIEW");
  std::strcpy(table[1].chInitString, "SERVERS-OF-VIEW");
  std::strcpy(table[2].chPrefix, "XYZ");
  std::strcpy(table[2].chInitString, "SERVERS-OF-XYZ");
  ASSERT_EQ(0, SEP2P_Initialize(table, 3));
  ASSERT_EQ(0, SEP2P_Initialize(table, 1));  // a second call changes nothing
  // The recorder belongs to the fixture and not to this function, because the channel's thread may
  // still call it until TearDown stops the SDK.
  Recorder& rec = extraRecorder();
  // "VIEW" stands in the middle of this DID and not at its start, yet the entry for "VIEW" has to
  // supply the server string.
  ASSERT_EQ(0, connect("PRE-VIEW-77", rec, "u", "p", false));
  ASSERT_EQ(0, SEP2P_Connect("OTHER-1", "u", "p"));
  // No camera is attached, so this status is the expected end of the attempt; by then the link has
  // recorded the server string read below.
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_DEVICE_NOT_ONLINE));
  // OTHER-1 has no recorder, so the link's own counter is polled. Without a recorded attempt,
  // at(0) below would have no element to read.
  ASSERT_TRUE(sdktest::poll([&] { return link->attempts("OTHER-1") > 0; }));
  EXPECT_EQ("SERVERS-OF-VIEW", link->serverStrings("PRE-VIEW-77").at(0));
  EXPECT_EQ("", link->serverStrings("OTHER-1").at(0));
}

TEST_F(SdkTest, ConnectTwiceFullTableAndReuse) {
  EXPECT_EQ(0, SEP2P_Connect("VIEW-0", "u", "p"));
  EXPECT_EQ(-201, SEP2P_Connect("VIEW-0", "u", "p"));
  // VIEW-0 already holds one place, so the 63 connects here bring the table to its limit of 64 and
  // VIEW-64 is refused with -200.
  for (int i = 1; i < 64; ++i) ASSERT_EQ(0, SEP2P_Connect(("VIEW-" + std::to_string(i)).c_str(), "u", "p"));
  EXPECT_EQ(-200, SEP2P_Connect("VIEW-64", "u", "p"));
  EXPECT_EQ(0, SEP2P_Disconnect("VIEW-17"));
  EXPECT_EQ(-203, SEP2P_Disconnect("VIEW-17"));
  // The place freed by VIEW-17 can be used again at once, and exactly one was freed: the next new
  // DID finds the table full.
  EXPECT_EQ(0, SEP2P_Connect("VIEW-64", "u", "p"));
  EXPECT_EQ(-200, SEP2P_Connect("VIEW-65", "u", "p"));
}

TEST_F(SdkTest, BadArgumentsAndUnknownDids) {
  std::string longText(64, 'a');
  EXPECT_EQ(-5, SEP2P_Connect(nullptr, "u", "p"));
  EXPECT_EQ(-5, SEP2P_Connect(longText.c_str(), "u", "p"));
  EXPECT_EQ(-5, SEP2P_Connect("VIEW-1", longText.c_str(), "p"));
  EXPECT_EQ(-5, SEP2P_Connect("VIEW-1", "u", longText.c_str()));
  // "&" separates parameters in the camera's request texts and a line break would end the request
  // line, so neither may appear in a user name or password.
  EXPECT_EQ(-5, SEP2P_Connect("VIEW-1", "u&x", "p"));
  EXPECT_EQ(-5, SEP2P_Connect("VIEW-1", "u", "p\r\n"));
  EXPECT_EQ(-5, SEP2P_Connect("VIEW-1", nullptr, "p"));
  EXPECT_EQ(-5, SEP2P_Disconnect(nullptr));
  EXPECT_EQ(-5, SEP2P_SendMsg(nullptr, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  // VIEW-1 is not connected here, yet the result is -5 and not -203: arguments are checked before
  // the DID is looked up.
  EXPECT_EQ(-5, SEP2P_SendMsg("VIEW-1", SEP2P_MSG_GET_CAMERA_PARAM, nullptr, -1));
  EXPECT_EQ(-5, SEP2P_SendTalkData(nullptr, "x", 1, 0));
  EXPECT_EQ(-5, SEP2P_GetAVParameter(nullptr, nullptr));

  ST_AVParameter av;
  char buf[4] = {0};
  EXPECT_EQ(-203, SEP2P_Disconnect("NOPE"));
  EXPECT_EQ(-203, SEP2P_SendMsg("NOPE", SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  EXPECT_EQ(-203, SEP2P_SendTalkData("NOPE", buf, 4, 0));
  EXPECT_EQ(-203, SEP2P_SetStreamCallback("NOPE", noStream, nullptr));
  EXPECT_EQ(-203, SEP2P_SetRecvMsgCallback("NOPE", noMsg, nullptr));
  EXPECT_EQ(-203, SEP2P_SetEventCallback("NOPE", noEvent, nullptr));
  // This call reports an unknown DID as -3, the same code it gives for a connected camera that has
  // not replied yet.
  EXPECT_EQ(-3, SEP2P_GetAVParameter("NOPE", &av));
}

TEST_F(SdkTest, NothingIsQueuedWithoutASession) {
  // No camera is attached to the link, so the channel cannot come online while the requests below
  // are being checked.
  ASSERT_EQ(0, SEP2P_Connect("VIEW-9", "u", "p"));
  // Not online yet: every request that would queue a text is refused, never reported as sent.
  EXPECT_EQ(-203, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  EXPECT_EQ(-203, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_START_VIDEO, nullptr, 0));
  EXPECT_EQ(-206, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_START_AUDIO, nullptr, 0));
  EXPECT_EQ(-206, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_START_TALK, nullptr, 0));
  EXPECT_EQ(-203, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_REBOOT_DEVICE, nullptr, 0));
  MSG_PTZ_CONTROL_REQ ptz;
  std::memset(&ptz, 0, sizeof ptz);
  EXPECT_EQ(-203, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_PTZ_CONTROL, &ptz, sizeof ptz));
  // Stops always clear local state and succeed.
  EXPECT_EQ(0, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_STOP_VIDEO, nullptr, 0));
  EXPECT_EQ(0, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_STOP_AUDIO, nullptr, 0));
  EXPECT_EQ(0, SEP2P_SendMsg("VIEW-9", SEP2P_MSG_STOP_TALK, nullptr, 0));
  // Talk data before talk: -208; bad lengths first.
  char block[1025] = {0};
  EXPECT_EQ(-207, SEP2P_SendTalkData("VIEW-9", block, 1025, 0));
  EXPECT_EQ(-5, SEP2P_SendTalkData("VIEW-9", block, 0, 0));
  // 160 bytes pass the length checks that refused 1025 and 0, which leaves the missing talk as the
  // reason for the refusal.
  EXPECT_EQ(-208, SEP2P_SendTalkData("VIEW-9", block, 160, 0));
  // AV parameters before the camera's first reply: -3, with device type and channels written.
  ST_AVParameter av;
  // The 0x77 pattern separates fields the call writes from those it leaves alone: the first two
  // become 0, while the codec keeps 0x77777777.
  std::memset(&av, 0x77, sizeof av);
  EXPECT_EQ(-3, SEP2P_GetAVParameter("VIEW-9", &av));
  EXPECT_EQ(0, av.nDeviceType);
  EXPECT_EQ(0, av.nMaxChannel);
  EXPECT_EQ(0x77777777u, av.nVideoCodecID);
}

}  // namespace

// C linkage makes the linker look for the unmangled name; a result of 0 is a pass.
extern "C" int sep2p_c_api_check(void);

namespace {
TEST(InterfaceTable, UsableFromC) { EXPECT_EQ(0, sep2p_c_api_check()); }
}  // namespace
