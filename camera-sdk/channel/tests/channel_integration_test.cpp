// The channel against the simulated camera over the in-process session link: connection and
// status sequences, the command set with its replies per product type, damaged replies, media,
// alarms and talk.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/tests/sdk_fixture.h"

namespace {

using sdktest::cameraOf;
using sdktest::Msg;
using sdktest::Recorder;
using testkit::SimCamera;
using testkit::SimCameraConfig;

// Fixture for one camera under test. online() sets `cam` and `did`, and send() addresses `did`, so
// it is of use only after one of them was set. A test with further cameras gives each its own
// extraRecorder(), which keeps their callbacks apart.
class ChannelIntegration : public sdktest::SdkTest {
 protected:
  SimCamera* cam = nullptr;
  Recorder rec;
  std::string did;

  // Brings one camera of the given type up to ONLINE. `tweak` runs before the camera is created,
  // so it can change what the login reports, such as the firmware or the number of channels.
  void online(uint16_t type, std::function<void(SimCameraConfig&)> tweak = nullptr) {
    SimCameraConfig cfg = cameraOf(type);
    if (tweak) tweak(cfg);
    did = cfg.did;
    cam = &addCamera(cfg);
    ASSERT_TRUE(connectOnline(cfg, rec));
    // The login's snapshot answered: every request and reply from here on is the test's own.
    ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_SNAP_PICTURE_RESP));
  }
  // A result of 0 means the request was accepted, not that the camera has answered; tests wait on
  // `rec` or `cam` for the effect.
  int send(int code, void* payload = nullptr, int len = 0) { return SEP2P_SendMsg(did.c_str(), code, payload, len); }
};

// The tail of a login request and of the stream requests, for tests that compare the whole text.
// The user name and password stand in it twice, under two pairs of keys.
std::string loginKeys() { return "loginuse=admin&loginpas=secret&user=admin&pwd=secret&manuf=razarozo&"; }

// ---- connection ----

class ConnectPerTypeIntegration : public ChannelIntegration, public ::testing::WithParamInterface<uint16_t> {};

// Follows a login from the first callback on. The statuses are 0 connecting, 2 connected and 11
// online. The first request is a bare probe without login keys and the second one carries them.
TEST_P(ConnectPerTypeIntegration, ProbeLoginAndStatusOrder) {
  uint16_t type = GetParam();
  online(type);
  auto st = rec.statuses();
  ASSERT_GE(st.size(), 3u);
  EXPECT_EQ((std::vector<int>{0, 2, 11}), std::vector<int>(st.begin(), st.begin() + 3));
  {
    // Callbacks may still be adding records while the test reads the list, so the recorder's mutex
    // is held over the loop.
    std::lock_guard<std::recursive_mutex> g(rec.m);
    // The connect mode comes before CONNECTED.
    ASSERT_GE(rec.msgs.size(), 3u);
    // Entry 0 is the connecting status, so the mode has to be entry 1.
    EXPECT_EQ(SEP2P_MSG_CONNECT_MODE, rec.msgs[1].code);
    EXPECT_EQ(0, rec.msgs[1].as<int32_t>());
    for (auto& m : rec.msgs) EXPECT_EQ(did, m.did);
  }
  auto reqs = cam->requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ("GET /check_user.cgi?c=17", reqs[0]);
  EXPECT_EQ("GET /check_user.cgi?" + loginKeys(), reqs[1]);
  auto versions = cam->requestVersions();
  // The probe goes out with the same version for every type, since the camera has not yet said
  // what it is.
  EXPECT_EQ(0x4D01, versions[0]);
  // From the login on, a compressing camera's requests carry its own type as version: 0x4D05 gives
  // 0x4D05, while 0x4D01 and 0x0100 are outside both ranges and give 0.
  bool compressed = (type >= 0x4D02 && type <= 0x4D09) || (type >= 0x5801 && type <= 0x5809);
  EXPECT_EQ(compressed ? type : 0, versions[1]);

  ST_AVParameter av;
  std::memset(&av, 0, sizeof av);
  ASSERT_EQ(0, SEP2P_GetAVParameter(did.c_str(), &av));
  // One branch per series: 'L' is MJPEG (1) with ADPCM (256), 'X' is H.264 (2) with AAC (259), and
  // 'M' is H.264 with G.711 (258). The audio of the last two follows the camera's aefmt2.
  if (type == 0x0100) {
    EXPECT_EQ(1u, av.nVideoCodecID);
    EXPECT_EQ(256u, av.nAudioCodecID);
  } else if (type >= 0x5801) {
    EXPECT_EQ(2u, av.nVideoCodecID);
    EXPECT_EQ(259u, av.nAudioCodecID);  // aefmt2 2
    EXPECT_EQ(2, av.nVideoParameter[0]);  // the camera's "reso=2,1,0"
    EXPECT_EQ(14, av.nAudioParameter);
  } else {
    EXPECT_EQ(2u, av.nVideoCodecID);
    EXPECT_EQ(258u, av.nAudioCodecID);  // aefmt2 0
    // The third code of the fixed list for 'M' cameras; only an 'X' camera's list comes from the
    // camera.
    EXPECT_EQ(4, av.nVideoParameter[2]);
  }
  EXPECT_EQ(1, av.nMaxChannel);
}

// 0x4D01 lies just below the compressing range that starts at 0x4D02; 0x4D09, 0x5801 and 0x5809
// are ends of the ranges, so a shifted bound is caught.
INSTANTIATE_TEST_SUITE_P(Types, ConnectPerTypeIntegration, ::testing::Values(0x4D01, 0x4D05, 0x4D09, 0x5801, 0x5803,
                                                                               0x5809, 0x0100));

// Two ways to be refused at login, each with its own status. The first camera must not have
// reported ONLINE by the time the refusal arrives.
TEST_F(ChannelIntegration, WrongPasswordAndTooManyUsers) {
  SimCameraConfig cfg = cameraOf(0x4D05);
  cam = &addCamera(cfg);
  ASSERT_EQ(0, connect(cfg.did, rec, "admin", "wrong", false));
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_INVALID_USER_PWD));
  auto st = rec.statuses();
  EXPECT_EQ(std::count(st.begin(), st.end(), CONNECT_STATUS_ONLINE), 0);

  Recorder& rec2 = extraRecorder();
  SimCameraConfig busy = cameraOf(0x5803, "VIEW-000002-BUSY");
  busy.tooManyUsers = true;
  addCamera(busy);
  ASSERT_EQ(0, connect(busy.did, rec2, "admin", "secret", false));
  ASSERT_TRUE(rec2.waitStatus(CONNECT_STATUS_EXCEED_MAX_USER));
  // The refusal for too many users carries the camera's limit as text in the record's reserve
  // field.
  for (auto& m : rec2.msgsOf(SEP2P_MSG_CONNECT_STATUS)) {
    auto s = m.as<MSG_CONNECT_STATUS>();
    if (s.eConnectStatus == CONNECT_STATUS_EXCEED_MAX_USER) {
      EXPECT_STREQ("max_user=4", s.reserve);
    }
  }
}

// Traces one counter through six login answers. The probe is refusal one, an answer without a
// result does not count, the first result=4 is refusal two and stays silent. result=0 reports
// ONLINE but does not start the count again, so the next result=4 is the third and gives
// INVALID_APP; the -1 after it gives INVALID_USER_PWD.
TEST_F(ChannelIntegration, LoginAnswersCountTheRefusalsOfTheChannelsLife) {
  online(0x4D01);  // the bare probe's refusal was the first one counted
  // Sends a login answer and returns once it has been handled. Many answers raise no record, so
  // there is nothing of their own to wait for; the snapshot reply sent behind them shows that the
  // channel has got past them. `n` is taken first, so an earlier marker cannot end the wait.
  auto answer = [&](const std::string& text) {
    size_t n = rec.msgCount();
    cam->sendRawReply(0x60A0, std::vector<char>(text.begin(), text.end()), false);
    // A marker reply behind it: once that is in, the login answer has been handled.
    cam->sendRawReply(0x6015, std::vector<char>{'m'}, false);
    return rec.waitFor([&] { return rec.msgCount() > n && rec.msgs.back().code == SEP2P_MSG_SNAP_PICTURE_RESP; });
  };
  // Drops the statuses of the login itself, so the lists compared below hold only what these
  // answers raised.
  rec.clear();
  ASSERT_TRUE(answer("var aefmt2=1;\r\n"));  // no result: nothing, not even the audio format
  ST_AVParameter av;
  ASSERT_EQ(0, SEP2P_GetAVParameter(did.c_str(), &av));
  // Still G.711: had aefmt2=1 been taken over, this would be the G.726 codec.
  EXPECT_EQ(258u, av.nAudioCodecID);
  ASSERT_TRUE(answer("var result=4;\r\n"));  // second refusal: counted only
  EXPECT_TRUE(rec.statuses().empty());
  ASSERT_TRUE(answer("var result=0;\r\n"));
  EXPECT_EQ((std::vector<int>{CONNECT_STATUS_ONLINE}), rec.statuses());
  ASSERT_TRUE(answer("var result=4;\r\n"));  // the third: the application is refused
  ASSERT_TRUE(answer("var result=-1;\r\n"));  // any later refusal: user or password
  EXPECT_EQ((std::vector<int>{CONNECT_STATUS_ONLINE, CONNECT_STATUS_INVALID_APP, CONNECT_STATUS_INVALID_USER_PWD}),
            rec.statuses());
}

// Each script lists the results of a camera's connect attempts in order; once it is used up, the
// attempt succeeds. Every attempt reports 0 first.
TEST_F(ChannelIntegration, ConnectResultsToStatuses) {
  struct Row {
    const char* did;
    std::vector<int> script;
    std::vector<int> expect;  // statuses in order, from the first
  };
  // VIEW-T fails seven times with -3, and only after the seventh is status 7 raised; the eighth
  // attempt connects. VIEW-N reports its -6 at once and still tries again. VIEW-I and VIEW-F
  // report once and give up. VIEW-C tries again after -19 without a word, so only the repeated 0
  // shows it.
  std::vector<Row> rows = {
      {"VIEW-T", {-3, -3, -3, -3, -3, -3, -3}, {0, 0, 0, 0, 0, 0, 0, 7, 0, 2, 11}},
      {"VIEW-N", {-6}, {0, 6, 0, 2, 11}},
      {"VIEW-I", {-4}, {0, 5}},
      {"VIEW-F", {-18}, {0, 3}},
      {"VIEW-C", {-19, -19}, {0, 0, 0, 2, 11}},
  };
  std::vector<Recorder*> recs;
  // All five channels run side by side, each with its own recorder, so a waiting one also shows
  // that it does not hold up the rest.
  for (auto& r : rows) {
    SimCameraConfig cfg = cameraOf(0x4D01, r.did);
    addCamera(cfg);
    link->script(r.did, r.script);
    recs.push_back(&extraRecorder());
    ASSERT_EQ(0, connect(r.did, *recs.back(), cfg.user, cfg.password, false));
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& want = rows[i].expect;
    // Waits for as many statuses as the row names and compares just those, so anything raised
    // later does not disturb the comparison.
    ASSERT_TRUE(recs[i]->waitFor([&] { return recs[i]->statuses().size() >= want.size(); })) << rows[i].did;
    auto got = recs[i]->statuses();
    EXPECT_EQ(want, std::vector<int>(got.begin(), got.begin() + want.size())) << rows[i].did;
  }
  // A channel that gave up starts again on the next connect.
  link->script("VIEW-I", {});
  // The emptied script lets this attempt succeed. recs[2] belongs to VIEW-I, the third row, and
  // its callback is still registered from the first connect.
  EXPECT_EQ(0, SEP2P_Connect("VIEW-I", "admin", "secret"));
  EXPECT_TRUE(recs[2]->waitStatus(CONNECT_STATUS_ONLINE));
}

// One camera loses its session while another one's connect hangs. The loss must lead to a full new
// login on the first, without breaking the attempt of the second.
TEST_F(ChannelIntegration, LostSessionReconnectsAndAnotherCamerasConnectGoesOn) {
  online(0x5803);
  // A second camera whose connect hangs until it is cancelled.
  SimCameraConfig other = cameraOf(0x4D01, "VIEW-OTHER");
  addCamera(other);
  link->script(other.did, {testkit::MemoryTransport::kHang});
  Recorder& rec2 = extraRecorder();
  ASSERT_EQ(0, connect(other.did, rec2, "admin", "secret", false));
  // The hanging attempt has to be under way before the first session is dropped, or there would be
  // nothing that could be broken by mistake.
  ASSERT_TRUE(rec2.waitStatus(CONNECT_STATUS_CONNECTING));

  cam->dropSession();
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  auto st = rec.statuses();
  // Two complete logins with a 4, disconnected, between them; nothing is skipped or raised twice.
  EXPECT_EQ((std::vector<int>{0, 2, 11, 4, 0, 2, 11}), st);
  EXPECT_EQ(2, cam->sessions());
  // The other camera's attempt was never broken by the first one's closing.
  EXPECT_EQ(1, link->attempts(other.did));
  // A broken attempt would have raised another status or a new 0, so a single 0 means it is still
  // the first one.
  EXPECT_EQ((std::vector<int>{0}), rec2.statuses());
  // Its own disconnect cancels it.
  EXPECT_EQ(0, SEP2P_Disconnect(other.did.c_str()));
}

// Neither a damaged reply head nor a reply cut off in the middle leaves a point from which reading
// could go on, so the session is closed and built again. The waits count ONLINE from the login: 2
// after the first break, 3 after the second.
TEST_F(ChannelIntegration, BrokenReplyPathClosesTheSession) {
  online(0x4D05);
  cam->faults().damagedHead = true;
  ASSERT_EQ(0, send(SEP2P_MSG_GET_CAMERA_PARAM));
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  // The request lost with the session is not repeated by the SDK; the client has to ask again, as
  // the end of this test does.
  EXPECT_EQ(0u, rec.msgsOf(SEP2P_MSG_GET_CAMERA_PARAM_RESP).size());

  cam->faults().dropMidReply = true;
  ASSERT_EQ(0, send(SEP2P_MSG_GET_CAMERA_PARAM));
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 3));
  // And the channel answers again afterwards.
  ASSERT_EQ(0, send(SEP2P_MSG_GET_CAMERA_PARAM));
  EXPECT_TRUE(rec.waitMsg(SEP2P_MSG_GET_CAMERA_PARAM_RESP));
}

// ---- the command set ----

struct CommandRow {
  // Shown with a failure through SCOPED_TRACE, as all rows run in one test.
  const char* name;
  int code;
  std::vector<char> payload;
  std::string sent;             // the request text's start as the camera reads it ("" = nothing)
  uint32_t reply;               // 0: no reply expected
  // Run on the first record with the reply code. Null when it is enough that the reply arrives;
  // not used when no reply is expected.
  std::function<void(const Msg&)> check;
  std::vector<std::string> then = {};  // starts of the requests that follow it, in order
};

template <typename T>
std::vector<char> bytesOf(const T& t) {
  // The raw bytes of the record, padding included, as the C interface takes them. The callers
  // clear each record with memset first, so fields they do not set go out as zero.
  return std::vector<char>(reinterpret_cast<const char*>(&t), reinterpret_cast<const char*>(&t) + sizeof t);
}

// Every request of the command set for one product type: the text the camera reads and the
// record raised from its answer.
std::vector<CommandRow> commandRows(uint16_t type) {
  // For 'M' and 'X' cameras the high byte of the type is the series letter in ASCII, 0x4D and
  // 0x58, and the low byte is the model digit. 'L' has the single type 0x0100.
  const bool seriesL = type == 0x0100, seriesM = type >= 0x4D01 && type <= 0x4D09, seriesX = type >= 0x5801;
  const std::string keys = "user=admin&pwd=secret&manuf=razarozo&";
  // The rows run one after the other on one session, so their order matters: the version comes
  // first, live video before sound and talk, and the stops last with video at the very end.
  std::vector<CommandRow> rows;
  // First, so that an 'M' camera's firmware is known before live video starts (no stop first).
  rows.push_back({"device version", SEP2P_MSG_GET_DEVICE_VERSION, {}, seriesL ? "" : "GET /get_devinfo.cgi?", 0x1A1,
                  [=](const Msg& m) {
                    ASSERT_EQ(352u, m.data.size());
                    auto r = m.as<MSG_GET_DEVICE_VERSION_RESP>();
                    if (seriesL) {
                      // Answered by the SDK itself: nothing but the series letter.
                      EXPECT_EQ('L', r.product_series[0]);
                      EXPECT_STREQ("", r.chFwp2p_app_ver);
                      return;
                    }
                    EXPECT_STREQ("1.2.3.4", r.chFwp2p_app_ver);
                    // Type 0x4D05 gives 'M' here and '5' in the next place.
                    EXPECT_EQ(static_cast<char>(type >> 8), r.product_series[0]);
                    EXPECT_EQ('0' + (type & 0xFF), r.product_series[1]);
                    EXPECT_STREQ("push1.local:8001|push2.local:8002|", r.imn_server_port);
                  }});
  rows.push_back({"camera params", SEP2P_MSG_GET_CAMERA_PARAM, {}, "GET /get_camera_params.cgi?", 0x121,
                  [=](const Msg& m) {
                    ASSERT_EQ(56u, m.data.size());
                    auto r = m.as<MSG_GET_CAMERA_PARAM_RESP>();
                    EXPECT_EQ(2, r.nResolution);  // camera 0
                    // An 'M' camera keeps contrast on a scale of its own: its 2 is reported as 95,
                    // and the 95 set further down goes out as 2 again. The other series use the
                    // same number on both sides.
                    EXPECT_EQ(seriesM ? 95 : 128, r.nContrast);  // 'M': the camera's 2
                    EXPECT_EQ(0, r.nMode);
                    EXPECT_EQ(128, r.nBright);
                    EXPECT_EQ(1, r.nIRLed);
                  }});
  // Only fields whose mask bit is set are sent, one request for each. Two bits make two requests,
  // brightness and then contrast, but a single reply record that repeats the mask, 6.
  MSG_SET_CAMERA_PARAM_REQ params;
  std::memset(&params, 0, sizeof params);
  params.nBright = 200;
  params.nContrast = 95;
  params.nBitMaskToSet = BIT_MASK_CAM_PARAM_BRIGHT | BIT_MASK_CAM_PARAM_CONTRAST;
  rows.push_back({"set camera params", SEP2P_MSG_SET_CAMERA_PARAM, bytesOf(params),
                  "GET /camera_control.cgi?param=1&value=200&" + keys, 0x123,
                  [](const Msg& m) { EXPECT_EQ(6, m.as<MSG_SET_CAMERA_PARAM_RESP>().nBitMaskToSet); },
                  {seriesM ? "GET /camera_control.cgi?param=2&value=2&" : "GET /camera_control.cgi?param=2&value=95&"}});
  // An 'L' camera has no single reset request, so each value is set by itself in three requests.
  // The other series are reset with param=15.
  if (seriesL)
    rows.push_back({"defaults", SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT, {},
                    "GET /camera_control.cgi?param=1&value=128&" + keys, 0x125,
                    [](const Msg& m) { EXPECT_EQ(0, m.data[0]); },
                    {"GET /camera_control.cgi?param=2&value=128&", "GET /camera_control.cgi?param=5&value=0&"}});
  else
    rows.push_back({"defaults", SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT, {},
                    "GET /camera_control.cgi?param=15&value=0&" + keys, 0x125,
                    [](const Msg& m) { EXPECT_EQ(0, m.data[0]); }});
  // The preset number is folded into the command: calling preset 3 goes out as command=37, with no
  // key of its own for the number.
  MSG_PTZ_CONTROL_REQ ptz;
  std::memset(&ptz, 0, sizeof ptz);
  ptz.nCtrlCmd = SEP2P_ENUM_PTZ_PRESET_CALL;
  ptz.nCtrlParam = 3;
  rows.push_back({"ptz preset", SEP2P_MSG_PTZ_CONTROL, bytesOf(ptz),
                  "GET /decoder_control.cgi?command=37&onestep=0&chn=0&" + keys, 0x127,
                  [](const Msg& m) { EXPECT_EQ(16u, m.data.size()); }});
  rows.push_back({"snapshot", SEP2P_MSG_SNAP_PICTURE, {}, "GET /snapshot.cgi?", 0x129, [](const Msg& m) {
                    ASSERT_EQ(testkit::SimCamera::snapshotJpeg().size(), m.data.size());
                    // 0xFF 0xD8 opens every JPEG file, so the picture arrives from its first byte.
                    EXPECT_EQ('\xFF', m.data[0]);
                    EXPECT_EQ('\xD8', m.data[1]);
                  }});
  rows.push_back({"parameters", SEP2P_MSG_GET_ALARM_INFO, {}, "GET /get_params.cgi?ex=1&", 0x181, [=](const Msg& m) {
                    ASSERT_EQ(288u, m.data.size());
                    auto r = m.as<MSG_GET_ALARM_INFO_RESP>();
                    EXPECT_EQ(seriesX ? 30 : 3, r.nAudioAlarm);  // 'X': the camera's 3 read as 30
                    EXPECT_EQ(5, r.nMDSensitivity);
                    EXPECT_STREQ("door", r.chMDName);
                  }});
  // The texts go out as they are, so the space in the name and the '=' in the key are not escaped.
  // Only '&' would end a value early; RequestChecksAndSeriesVariants shows that it is refused.
  MSG_SET_CURRENT_WIFI_REQ wifi;
  std::memset(&wifi, 0, sizeof wifi);
  wifi.bEnable = 1;
  std::strcpy(wifi.chSSID, "new net");
  std::strcpy(wifi.chWPAPsk, "pass=word");
  wifi.nChannel = 6;
  wifi.nAuthtype = 3;
  // An 'L' camera is told to reboot once it took new Wi-Fi settings or users.
  std::vector<std::string> reboot;
  if (seriesL) reboot.push_back("GET /reboot.cgi?");
  rows.push_back({"wifi", SEP2P_MSG_SET_CURRENT_WIFI, bytesOf(wifi),
                  "GET /set_wifi.cgi?enable=1&ssid=new net&encrypt=0&defkey=0&key1=&key2=&key3=&key4=&authtype=3&"
                  "keyformat=0&key1_bits=0&key2_bits=0&key3_bits=0&key4_bits=0&channel=6&mode=0&wpa_psk=pass=word&",
                  0x133, [](const Msg& m) { EXPECT_EQ(0, m.data[0]); }, reboot});
  rows.push_back({"wifi list", SEP2P_MSG_GET_WIFI_LIST, {}, "GET /wifi_scan.cgi?", 0x135, [](const Msg& m) {
                    // The record has its full size even with three networks found; nResultCount
                    // tells how many entries count.
                    ASSERT_EQ(sizeof(MSG_GET_WIFI_LIST_RESP), m.data.size());
                    auto* r = reinterpret_cast<const MSG_GET_WIFI_LIST_RESP*>(m.data.data());
                    EXPECT_EQ(3, r->nResultCount);
                    EXPECT_STREQ("net2", r->wifi[2].chSSID);
                    EXPECT_STREQ("00:11:22:33:44:51", r->wifi[1].chMAC);
                    EXPECT_EQ(3, r->wifi[2].nChannel);
                  }});
  // The administrator is the third user. Both of his fields are filled, because an empty
  // administrator is refused before anything is sent.
  MSG_SET_USER_INFO_REQ users;
  std::memset(&users, 0, sizeof users);
  std::strcpy(users.chUser1, "guest");
  std::strcpy(users.chPwd1, "g1");
  std::strcpy(users.chUser3, "admin");
  std::strcpy(users.chPwd3, "secret");
  rows.push_back({"users", SEP2P_MSG_SET_USER_INFO, bytesOf(users),
                  "GET /set_users.cgi?user1=guest&user2=&user3=admin&pwd1=g1&pwd2=&pwd3=secret&", 0x143,
                  [](const Msg& m) { EXPECT_EQ(0, m.data[0]); }, reboot});
  MSG_SET_DATETIME_REQ dt;
  std::memset(&dt, 0, sizeof dt);
  // 28800 seconds are eight hours. The sign is turned on the way to the camera, and
  // SixParameterRepliesInOrderFromOneRequest sees it turned back when reading.
  dt.nSecTimeZone = 28800;
  dt.bEnableNTP = 1;
  std::strcpy(dt.chNTPServer, "ntp.local");
  dt.nIndexTimeZoneTable = 12;
  rows.push_back({"datetime", SEP2P_MSG_SET_DATETIME, bytesOf(dt),
                  "GET /set_datetime.cgi?tz=-28800&ntp_enable=1&ntp_svr=ntp.local&tz_index=12&", 0x153, nullptr});
  // Shows the values put in for empty fields: port 0 goes out as 21 and an empty directory as "/".
  // The mail request below does the same with port 25.
  MSG_SET_FTP_INFO_REQ ftp;
  std::memset(&ftp, 0, sizeof ftp);
  std::strcpy(ftp.chFTPSvr, "f.local");
  rows.push_back({"ftp", SEP2P_MSG_SET_FTP_INFO, bytesOf(ftp),
                  "GET /set_ftp.cgi?svr=f.local&port=21&user=&pwd=&mode=0&dir=/&interval=0&", 0x163, nullptr});
  MSG_SET_EMAIL_INFO_REQ mail;
  std::memset(&mail, 0, sizeof mail);
  std::strcpy(mail.chSMTPSvr, "smtp");
  std::strcpy(mail.chReceiver1, "me@home");
  rows.push_back({"mail", SEP2P_MSG_SET_EMAIL_INFO, bytesOf(mail),
                  "GET /set_mail.cgi?svr=smtp&user=&pwd=&sender=&receiver1=me@home&receiver2=&receiver3=&receiver4=&"
                  "subject=&port=25&ssl=0&text=&",
                  0x173, nullptr});
  // The four areas go out as md0 to md3, so nMDArea1 is md0 and nMDArea4 is md3, each as four
  // numbers joined by '-'. The audio level 30 is sent as 3 to an 'X' camera, and an upload
  // interval of 0 becomes 10 only for an 'L' camera.
  MSG_SET_ALARM_INFO_REQ alarm;
  std::memset(&alarm, 0, sizeof alarm);
  alarm.bMDEnable = 1;
  alarm.nMDSensitivity = 7;
  alarm.bRecordToSDWhenAlarm = 1;
  alarm.bSnapshotToFTPWhenAlarm = 1;
  alarm.nAudioAlarm = 30;
  std::strcpy(alarm.chMDName, "hall");
  alarm.nMDArea1[0] = 10;
  alarm.nMDArea4[3] = 40;
  rows.push_back({"alarm", SEP2P_MSG_SET_ALARM_INFO, bytesOf(alarm),
                  std::string("GET /set_alarm.cgi?ex=1&motion_armed=1&motion_sensitivity=7&input_armed=0&ioin_level=0&"
                              "preset=0&iolinkage=0&ioout_level=0&mail=0&record=1&alarm_snapshot=0&"
                              "alarm_ftpsnapshot=1&alarm_ftprecord=0&upload_interval=") +
                      (seriesL ? "10" : "0") + "&schedule_enable=1&aalarm=" + (seriesX ? "3" : "30") +
                      "&md_name=hall&md0=10-0-0-0&md1=0-0-0-0&md2=0-0-0-0&md3=0-0-0-40&time_ioout=0&",
                  0x183, nullptr});
  std::vector<char> io(24, 0);
  io[0] = 1;
  rows.push_back({"alarm io", SEP2P_MSG_SET_ALARM_IO, io, "GET /alarmio_ctrl.cgi?aout_io1=1&", 0x185, nullptr});
  rows.push_back({"uart get", SEP2P_MSG_GET_UART_CTRL, {}, "GET /get_uart_ctrl.cgi?", 0x187, [](const Msg& m) {
                    auto r = m.as<MSG_GET_UART_CTRL_RESP>();
                    EXPECT_EQ(1, r.ua_enable[0]);
                    EXPECT_EQ(0, r.ua_enable[1]);
                    EXPECT_EQ(1, r.ua_enable[3]);
                    EXPECT_STREQ("alarm.local", r.uart_server);
                    EXPECT_EQ(8000, r.uart_port);
                  }});
  // Only the field whose mask bit is set is sent; the reply repeats the mask, so the client can
  // tell which of its settings was answered.
  MSG_SET_UART_CTRL_REQ uart;
  std::memset(&uart, 0, sizeof uart);
  std::strcpy(uart.uart_server, "srv");
  uart.nMask = 2;
  rows.push_back({"uart set", SEP2P_MSG_SET_UART_CTRL, bytesOf(uart),
                  "GET /set_uart_ctrl.cgi?cmd=setuartalarmserverattr&-uart_server=srv&mask=2&", 0x189,
                  [](const Msg& m) { EXPECT_EQ(2, m.as<MSG_SET_UART_CTRL_RESP>().nMask); }});
  rows.push_back({"record params", SEP2P_MSG_GET_SDCARD_REC_PARAM, {}, "GET /get_record.cgi?", 0x191,
                  [](const Msg& m) {
                    auto r = m.as<MSG_GET_SDCARD_REC_PARAM_RESP>();
                    EXPECT_EQ(1, r.bRecordCoverInSDCard);
                    EXPECT_EQ(30000, r.nSDTotalSpace);
                    EXPECT_EQ(12000, r.nSDFreeSpace);
                  }});
  MSG_SET_SDCARD_REC_PARAM_REQ sch;
  std::memset(&sch, 0, sizeof sch);
  sch.bRecordCoverInSDCard = 1;
  sch.nRecordTimeLen = 5;
  sch.nSchedule[20] = 9;
  rows.push_back({"record schedule", SEP2P_MSG_SET_SDCARD_REC_PARAM, bytesOf(sch),
                  "GET /set_recordsch.cgi?record_cover=1&record_timer=5&time_schedule_enable=0&schedule_sun_0=0&",
                  0x193, nullptr});
  // Only the request can be checked: reply code 0 makes the test skip the wait.
  rows.push_back({"format", SEP2P_MSG_FORMAT_SDCARD, {}, "GET /set_formatsd.cgi?", 0, nullptr});
  MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ days;
  std::memset(&days, 0, sizeof days);
  days.nYearMon = 202612;
  days.nRecType = 3;
  rows.push_back({"record days", SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH, bytesOf(days),
                  "GET /get_recfile_day.cgi?ym=202612&rectype=3&", 0x1A7, [](const Msg& m) {
                    auto r = m.as<MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP>();
                    EXPECT_EQ(202612, r.nYearMon);
                    EXPECT_EQ('1', r.chDay[10]);
                  }});
  MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ files;
  std::memset(&files, 0, sizeof files);
  files.nYearMonDay = 20261212;
  files.nRecType = 3;
  rows.push_back({"record files", SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY, bytesOf(files),
                  "GET /get_recfile_list.cgi?ymd=20261212&rectype=3&bno=0&eno=0&", 0x1A9, [](const Msg& m) {
                    // The entries follow the head without a gap and number as many as were found,
                    // so the length is the count: two files here.
                    ASSERT_EQ(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP) + 2 * sizeof(SEP2P_RESULT_REC_FILE_INFO),
                              m.data.size());
                    // Copied out into real records, as the bytes sit in a char buffer that need
                    // not be aligned for them.
                    SEP2P_RESULT_REC_FILE_INFO e[2];
                    std::memcpy(e, m.data.data() + sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP), sizeof e);
                    EXPECT_EQ(1200u, e[0].nTimeLen);
                    EXPECT_EQ(61u, e[1].nTimeLen);
                  }});
  MSG_START_PLAY_REC_FILE_REQ play;
  std::memset(&play, 0, sizeof play);
  play.nBeginPos = 12;
  std::strcpy(play.chFilePath, "/sd/a.h264");
  rows.push_back({"playback start", SEP2P_MSG_START_PLAY_REC_FILE, bytesOf(play),
                  "GET /playback.cgi?cmd=start&bpos=12&fpath=/sd/a.h264&onlyi=0&", 0x1AB, [](const Msg& m) {
                    auto r = m.as<MSG_START_PLAY_REC_FILE_RESP>();
                    EXPECT_EQ(0, r.nResult);
                    EXPECT_EQ(12, r.nBeginPos);
                    EXPECT_STREQ("/sd/a.h264", r.chFilePath);
                    EXPECT_EQ(60, r.nTimeLen);
                    // The camera picks this ID; the frames of the playback carry it later, which
                    // is how a client tells them from those of another playback.
                    EXPECT_EQ(7u, r.nPlaybackID);
                  }});
  MSG_STOP_PLAY_REC_FILE_REQ stop;
  std::memset(&stop, 0, sizeof stop);
  std::strcpy(stop.chFilePath, "/sd/a.h264");
  rows.push_back({"playback stop", SEP2P_MSG_STOP_PLAY_REC_FILE, bytesOf(stop),
                  "GET /playback.cgi?cmd=stop&fpath=/sd/a.h264&", 0x1AD,
                  [](const Msg& m) { EXPECT_STREQ("/sd/a.h264", m.as<MSG_STOP_PLAY_REC_FILE_RESP>().chFilePath); }});
  rows.push_back({"push get", SEP2P_MSG_GET_IPUSH_INFO, {}, "GET /ipush_get.cgi?", 0x1BB, nullptr});
  MSG_SET_IPUSH_INFO_REQ push;
  std::memset(&push, 0, sizeof push);
  push.bEnable = 1;
  rows.push_back({"push set", SEP2P_MSG_SET_IPUSH_INFO, bytesOf(push), "GET /ipush_set.cgi?enable=1&", 0x1BD,
                  [](const Msg& m) { EXPECT_EQ(1, m.as<MSG_GET_IPUSH_INFO_RESP>().bEnable); }});
  // Here the reply is the camera's text itself, not a filled record, so it is compared as a
  // string.
  std::vector<char> nvr(16, 0);
  nvr[0] = 2;
  rows.push_back({"nvr channel info", SEP2P_MSG_GET_NVR_CHN_INFO, nvr, "GET /q_chn_info_nvr.cgi?chn=2&", 0x96,
                  [](const Msg& m) { EXPECT_EQ("chn=2;online=1;", std::string(m.data.begin(), m.data.end())); }});
  // The stream controls.
  rows.push_back({"start video", SEP2P_MSG_START_VIDEO, {}, "GET /livestream.cgi?streamid=10&chn=0&", 0, nullptr});
  // 16 stops a stream whatever its kind, while the starting number depends on the kind and, for
  // talk, on the codec: 11 for G.711 and 12 for AAC.
  rows.push_back({"start audio", SEP2P_MSG_START_AUDIO, {}, "GET /audiostream.cgi?streamid=1&chn=0&", 0, nullptr});
  // Talk: the camera is asked in its own codec; an 'L' camera's talk is accepted by the SDK.
  rows.push_back({"start talk", SEP2P_MSG_START_TALK, {},
                  seriesL ? "" : seriesX ? "GET /talk.cgi?streamid=12&chn=0&" : "GET /talk.cgi?streamid=11&chn=0&",
                  0x115, [](const Msg& m) { EXPECT_EQ(0, m.data[0]); }});
  rows.push_back({"stop talk", SEP2P_MSG_STOP_TALK, {}, "GET /talk.cgi?streamid=16&chn=0&", 0, nullptr});
  rows.push_back({"stop audio", SEP2P_MSG_STOP_AUDIO, {}, "GET /audiostream.cgi?streamid=16&chn=0&", 0, nullptr});
  rows.push_back({"stop video", SEP2P_MSG_STOP_VIDEO, {}, "GET /livestream.cgi?streamid=16&chn=0&", 0, nullptr});
  return rows;
}

class CommandSetPerType : public ChannelIntegration, public ::testing::WithParamInterface<uint16_t> {};

// Sends each row and checks three things: the accepted call, the reply record, and the requests
// the camera read, counted from `before`. The firmware is set to one for which live video starts
// without a stop in front.
TEST_P(CommandSetPerType, EveryRequestItsTextAndItsReply) {
  uint16_t type = GetParam();
  online(type, [](SimCameraConfig& c) { c.firmware = "1.2.3.4"; });
  for (auto& row : commandRows(type)) {
    SCOPED_TRACE(row.name);
    size_t before = cam->requestCount();
    std::vector<char> payload = row.payload;
    // Without this, a record left by an earlier row could satisfy the wait below.
    rec.clear();
    // The row is const and the C function takes a plain void pointer, so a copy is handed over. An
    // empty payload goes out as null with length 0.
    ASSERT_EQ(0, send(row.code, payload.empty() ? nullptr : payload.data(), static_cast<int>(payload.size())));
    if (row.reply) {
      ASSERT_TRUE(rec.waitMsg(row.reply));
      if (row.check) row.check(rec.msgsOf(row.reply).front());
    }
    // Zero for the rows the SDK answers by itself on an 'L' camera, such as the device version.
    // There the count must not have moved once the reply is in.
    size_t expected = (row.sent.empty() ? 0 : 1) + row.then.size();
    if (expected == 0) {
      EXPECT_EQ(before, cam->requestCount());
      continue;
    }
    // Follow-up requests, such as the reboot after new Wi-Fi settings, can come later than the
    // reply, so the count is polled.
    ASSERT_TRUE(sdktest::poll([&] { return cam->requestCount() >= before + expected; }));
    auto reqs = cam->requests();
    // A position of 0 means "starts with", so a row may leave out the end of the text. Follow-ups
    // are looked up at the places right behind the first request.
    EXPECT_EQ(0u, reqs[before].find(row.sent)) << reqs[before];
    for (size_t i = 0; i < row.then.size(); ++i)
      EXPECT_EQ(0u, reqs[before + 1 + i].find(row.then[i])) << reqs[before + 1 + i];
  }
}

// One type for each way of talking to a camera: 'M' without and with compression, 'X', and 'L'.
INSTANTIATE_TEST_SUITE_P(Types, CommandSetPerType, ::testing::Values(0x4D01, 0x4D05, 0x5803, 0x0100));

// The camera has one request for all its parameters. Asking for the users alone therefore raises
// six records: Wi-Fi, users, FTP, mail, date and alarm. The alarm record comes last, so waiting
// for it means the others are in.
TEST_F(ChannelIntegration, SixParameterRepliesInOrderFromOneRequest) {
  online(0x5803);
  ASSERT_EQ(0, send(SEP2P_MSG_GET_USER_INFO));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_GET_ALARM_INFO_RESP));
  std::vector<uint32_t> order;
  // The range holds just the parameter records, so statuses and the login's snapshot do not get
  // into the list.
  for (auto& m : rec.msgs)
    if (m.code >= 0x130 && m.code < 0x190) order.push_back(m.code);
  EXPECT_EQ((std::vector<uint32_t>{0x131, 0x141, 0x161, 0x171, 0x151, 0x181}), order);
  EXPECT_EQ(1u, cam->requestsNamed("get_params.cgi?ex=1&").size());
  auto users = rec.msgsOf(0x141).front().as<MSG_GET_USER_INFO_RESP>();
  EXPECT_STREQ("admin", users.chUser3);
  EXPECT_EQ(2, users.nCurUserRoleID);
  auto dt = rec.msgsOf(0x151).front().as<MSG_GET_DATETIME_RESP>();
  EXPECT_EQ(28800, dt.nSecTimeZone);
  auto alarm = rec.msgsOf(0x181).front().as<MSG_GET_ALARM_INFO_RESP>();
  EXPECT_EQ(30, alarm.nAudioAlarm);  // 'X': the camera's 3 read as 30
  EXPECT_STREQ("door", alarm.chMDName);
}

// Reads the settings of each series, writes them back untouched and compares the camera's own
// values. This holds only while each conversion on reading is undone on writing: contrast 2 to 95
// and back on 'M', audio alarm 3 to 30 and back on 'X'.
TEST_F(ChannelIntegration, SettingsWrittenBackUnchangedStayUnchanged) {
  for (uint16_t type : {0x4D05, 0x5803, 0x0100}) {
    SCOPED_TRACE(type);
    // Each series gets an ID of its own, so every round of the loop starts with a new channel and
    // a new recorder.
    SimCameraConfig cfg = cameraOf(type, "VIEW-RT-" + std::to_string(type));
    auto& c = addCamera(cfg);
    Recorder& r = extraRecorder();
    ASSERT_TRUE(connectOnline(cfg, r));
    std::string contrast = c.setting("vcontrast"), irled = c.setting("irled"), aalarm = c.setting("aalarm"),
                mode = c.setting("mode"), reso = c.setting("resolution");
    ASSERT_EQ(0, SEP2P_SendMsg(cfg.did.c_str(), SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
    ASSERT_TRUE(r.waitMsg(0x121));
    // The reply is read as the request's type: reading and writing share one layout, and clients
    // may rely on that to send a record back.
    auto params = r.msgsOf(0x121).front().as<MSG_SET_CAMERA_PARAM_REQ>();
    // 0x1FF sets nine bits, which makes nine requests of one value each.
    params.nBitMaskToSet = 0x1FF;
    ASSERT_EQ(0, SEP2P_SendMsg(cfg.did.c_str(), SEP2P_MSG_SET_CAMERA_PARAM, &params, sizeof params));
    ASSERT_TRUE(r.waitMsg(0x123));
    EXPECT_EQ(0x1FF, r.msgsOf(0x123).front().as<MSG_SET_CAMERA_PARAM_RESP>().nBitMaskToSet);
    ASSERT_TRUE(c.waitRequest("camera_control.cgi", 9));
    auto controls = c.requestsNamed("camera_control.cgi");
    ASSERT_EQ(9u, controls.size());
    EXPECT_EQ(0u, controls.back().find("GET /camera_control.cgi?param=3&"));  // mode last
    EXPECT_EQ(contrast, c.setting("vcontrast"));
    EXPECT_EQ(irled, c.setting("irled"));
    EXPECT_EQ(mode, c.setting("mode"));
    EXPECT_EQ(reso, c.setting("resolution"));

    ASSERT_EQ(0, SEP2P_SendMsg(cfg.did.c_str(), SEP2P_MSG_GET_ALARM_INFO, nullptr, 0));
    ASSERT_TRUE(r.waitMsg(0x181));
    // As with the camera parameters, the alarm reply is used directly as the next request.
    auto alarm = r.msgsOf(0x181).front().as<MSG_SET_ALARM_INFO_REQ>();
    ASSERT_EQ(0, SEP2P_SendMsg(cfg.did.c_str(), SEP2P_MSG_SET_ALARM_INFO, &alarm, sizeof alarm));
    ASSERT_TRUE(r.waitMsg(0x183));
    EXPECT_EQ(aalarm, c.setting("aalarm"));
    // Three camera-control answers raised one 0x123; a reset now answers on its first one.
    ASSERT_EQ(0, SEP2P_SendMsg(cfg.did.c_str(), SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT, nullptr, 0));
    ASSERT_TRUE(r.waitMsg(0x125));
    // The count is still one after nine answers and the reset: the answers to a reset raise 0x125
    // and are not taken for those of a setting.
    EXPECT_EQ(1u, r.msgsOf(0x123).size());
    SEP2P_Disconnect(cfg.did.c_str());
  }
}

// First the calls refused before a request is built, then the ways in which an 'L' camera differs.
// -5 is an invalid parameter, and the other codes name the reason more closely.
TEST_F(ChannelIntegration, RequestChecksAndSeriesVariants) {
  online(0x0100);
  MSG_SET_CAMERA_PARAM_REQ params;
  std::memset(&params, 0, sizeof params);
  EXPECT_EQ(-5, send(SEP2P_MSG_SET_CAMERA_PARAM, &params, sizeof params));  // mask 0
  // One byte short of the 56-byte record.
  EXPECT_EQ(-5, send(SEP2P_MSG_SET_CAMERA_PARAM, &params, 55));
  MSG_PTZ_CONTROL_REQ ptz;
  std::memset(&ptz, 0, sizeof ptz);
  ptz.nCtrlCmd = SEP2P_ENUM_PTZ_PRESET_SET;
  // Past the last preset; the command is computed from this number, so it has to be refused here.
  ptz.nCtrlParam = 16;
  EXPECT_EQ(-5, send(SEP2P_MSG_PTZ_CONTROL, &ptz, sizeof ptz));
  MSG_SET_USER_INFO_REQ users;
  std::memset(&users, 0, sizeof users);
  std::strcpy(users.chUser1, "guest");
  EXPECT_EQ(-5, send(SEP2P_MSG_SET_USER_INFO, &users, sizeof users));  // empty admin
  MSG_SET_CURRENT_WIFI_REQ wifi;
  std::memset(&wifi, 0, sizeof wifi);
  // '&' separates the keys of a request, so inside a name it would cut the value and begin a new
  // key.
  std::strcpy(wifi.chSSID, "a&b");
  EXPECT_EQ(-5, send(SEP2P_MSG_SET_CURRENT_WIFI, &wifi, sizeof wifi));
  // One byte more than the 812 of the Wi-Fi record. Too long gives -203, unlike the -5 for a
  // record that is too short.
  std::vector<char> big(813, 0);
  EXPECT_EQ(-203, send(SEP2P_MSG_SET_CURRENT_WIFI, big.data(), 813));
  MSG_SET_ALARM_INFO_REQ alarm;
  std::memset(&alarm, 0, sizeof alarm);
  EXPECT_EQ(-5, send(SEP2P_MSG_SET_ALARM_INFO, &alarm, 272));  // the whole record is read
  std::vector<char> raw(4097, 0);
  EXPECT_EQ(-5, send(0x300, raw.data(), 4097));
  MSG_START_VIDEO sv;
  std::memset(&sv, 0, sizeof sv);
  // An 'L' camera sends MJPEG only, so H.264 (2) is refused with -204. With the right codec,
  // resolution 4 is refused with -205, since its list holds only 1 and 2.
  sv.eVideoCodecID = 2;
  EXPECT_EQ(-204, send(SEP2P_MSG_START_VIDEO, &sv, sizeof sv));
  sv.eVideoCodecID = 1;
  sv.eVideoReso = 4;
  EXPECT_EQ(-205, send(SEP2P_MSG_START_VIDEO, &sv, sizeof sv));

  // PTZ patrol then stop on an 'L' camera: 28 then 29.
  ptz.nCtrlCmd = SEP2P_ENUM_PTZ_LEFT_RIGHT;
  ptz.nCtrlParam = 0;
  ASSERT_EQ(0, send(SEP2P_MSG_PTZ_CONTROL, &ptz, sizeof ptz));
  // A stop has to name the movement it ends, so the SDK remembers the patrol it sent: 28 started
  // it and 29 ends it.
  ptz.nCtrlCmd = SEP2P_ENUM_PTZ_STOP;
  ASSERT_EQ(0, send(SEP2P_MSG_PTZ_CONTROL, &ptz, sizeof ptz));
  ASSERT_TRUE(cam->waitRequest("decoder_control.cgi", 2));
  auto ptzs = cam->requestsNamed("decoder_control.cgi");
  EXPECT_EQ(0u, ptzs[0].find("GET /decoder_control.cgi?command=28&onestep=0&"));
  EXPECT_EQ(0u, ptzs[1].find("GET /decoder_control.cgi?command=29&onestep=0&"));

  // Device version is answered by the SDK itself; reboot goes out as a CGI.
  ASSERT_EQ(0, send(SEP2P_MSG_GET_DEVICE_VERSION));
  ASSERT_TRUE(rec.waitMsg(0x1A1));
  EXPECT_EQ('L', rec.msgsOf(0x1A1).front().as<MSG_GET_DEVICE_VERSION_RESP>().product_series[0]);
  EXPECT_TRUE(cam->requestsNamed("get_devinfo.cgi").empty());
  ASSERT_EQ(0, send(SEP2P_MSG_REBOOT_DEVICE));
  EXPECT_TRUE(cam->waitRequest("reboot.cgi?"));
  // Three requests for the reset.
  ASSERT_EQ(0, send(SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT));
  ASSERT_TRUE(rec.waitMsg(0x125));
  EXPECT_TRUE(cam->waitRequest("camera_control.cgi", 3));
}

// Codes outside the command set travel to the camera as raw messages with their bytes unchanged.
// An 'M' camera is rebooted this way too, with an empty message, where an 'L' camera gets a CGI
// request.
TEST_F(ChannelIntegration, RawUserMessagesAndFirmwareStop) {
  // Each part of the version fills one byte: 0, 1, 0 and 17 (0x11) make 0x00010011.
  online(0x4D01, [](SimCameraConfig& c) { c.firmware = "0.1.0.17"; });  // 0x00010011
  std::vector<char> data = {'a', 'b', 'c'};
  ASSERT_EQ(0, send(0x300, data.data(), 3));
  ASSERT_EQ(0, send(SEP2P_MSG_REBOOT_DEVICE));
  ASSERT_TRUE(sdktest::poll([&] { return cam->rawMessages().size() >= 2; }));
  auto raw = cam->rawMessages();
  EXPECT_EQ(0x300, raw[0].cmd);
  EXPECT_EQ(data, raw[0].data);
  EXPECT_EQ(SEP2P_MSG_REBOOT_DEVICE, raw[1].cmd);
  EXPECT_TRUE(raw[1].data.empty());

  // The firmware has to be known before video starts, because it decides whether a stop goes out
  // first. With this one it does, so a single start makes two requests.
  ASSERT_EQ(0, send(SEP2P_MSG_GET_DEVICE_VERSION));
  ASSERT_TRUE(rec.waitMsg(0x1A1));
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_TRUE(cam->waitRequest("livestream.cgi", 2));
  auto live = cam->requestsNamed("livestream.cgi");
  EXPECT_EQ("GET /livestream.cgi?streamid=16&chn=0&" + loginKeys(), live[0]);
  EXPECT_EQ("GET /livestream.cgi?streamid=10&chn=0&" + loginKeys(), live[1]);
  MSG_START_VIDEO sv;
  std::memset(&sv, 0, sizeof sv);
  sv.eVideoCodecID = 2;
  sv.eVideoReso = 3;
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO, &sv, sizeof sv));
  ASSERT_TRUE(cam->waitRequest("livestream.cgi", 4));
  // Index 3, because the second start again put a stop in front: 0 and 2 are stops, 1 and 3 are
  // starts. Resolution 3 of the interface goes out as resolution=0.
  EXPECT_EQ("GET /livestream.cgi?streamid=10&resolution=0&chn=0&" + loginKeys(), cam->requestsNamed("livestream.cgi")[3]);
}

// ---- damaged replies ----

TEST_F(ChannelIntegration, DamagedReplies) {
  // A camera with compression, as some of the cases below need a stream that can fail to unpack.
  // Every case damages the content of a reply and leaves its head whole, so none of them may end
  // the session.
  online(0x4D05);
  // Truncated: records whose required keys were cut off are not raised; the date always is.
  cam->faults().truncatedReply = true;
  ASSERT_EQ(0, send(SEP2P_MSG_GET_ALARM_INFO));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_GET_DATETIME_RESP));
  EXPECT_EQ(0u, rec.msgsOf(SEP2P_MSG_GET_ALARM_INFO_RESP).size());
  EXPECT_EQ(0u, rec.msgsOf(SEP2P_MSG_GET_EMAIL_INFO_RESP).size());

  // Garbage where a zlib stream belongs: handled as an empty reply.
  cam->faults().garbageCompressed = true;
  ASSERT_EQ(0, send(SEP2P_MSG_GET_CAMERA_PARAM));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_GET_CAMERA_PARAM_RESP));
  auto r = rec.msgsOf(SEP2P_MSG_GET_CAMERA_PARAM_RESP).front().as<MSG_GET_CAMERA_PARAM_RESP>();
  // The simulated camera holds 128 for brightness, so a 0 shows that nothing was read from the
  // garbage.
  EXPECT_EQ(0, r.nContrast);
  EXPECT_EQ(0, r.nBright);

  // Pass-through replies too short to carry a code are dropped; the next one is delivered.
  cam->sendRawReply(0x7000, std::vector<char>(15, 1), true);
  std::vector<char> pt(16, 0);
  pt[12] = 0x42;
  pt.push_back('z');
  cam->sendRawReply(0x7010, pt, true);
  ASSERT_TRUE(rec.waitMsg(0x42));
  // The record comes under the code found inside the reply, not under 0x7010, and without the
  // first 16 bytes.
  EXPECT_EQ(std::vector<char>{'z'}, rec.msgsOf(0x42).front().data);

  // A file list promising more entries than it carries delivers what it carries.
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  std::memset(&head, 0, sizeof head);
  // The head promises entries up to number 9, but only one whole entry and 7 stray bytes follow.
  // Delivered are 24 + 200 = 224 bytes, and the end number is corrected to 0, the entry really
  // there.
  head.nEndNoOfThisTime = 9;
  std::vector<char> list(reinterpret_cast<char*>(&head), reinterpret_cast<char*>(&head) + sizeof head);
  list.resize(list.size() + sizeof(SEP2P_RESULT_REC_FILE_INFO) + 7, 0);
  cam->sendRawReply(0x1A9, list, true);
  ASSERT_TRUE(rec.waitMsg(0x1A9));
  auto got = rec.msgsOf(0x1A9).front();
  EXPECT_EQ(sizeof head + sizeof(SEP2P_RESULT_REC_FILE_INFO), got.data.size());
  EXPECT_EQ(0, got.as<MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP>().nEndNoOfThisTime);

  // A snapshot reply is taken as it came even on a compressing camera.
  cam->sendRawReply(0x6015, std::vector<char>{'\xFF', '\xD8', '\x01'}, false);
  ASSERT_TRUE(rec.waitMsg(0x129, 2));  // the login's snapshot and this one
  EXPECT_EQ(3u, rec.msgsOf(0x129).back().data.size());
  auto st = rec.statuses();
  EXPECT_EQ(std::count(st.begin(), st.end(), CONNECT_STATUS_DISCONNECTED), 0);
}

// ---- media, alarms, talk ----

TEST_F(ChannelIntegration, LiveVideoAudioAndPlaybackFrames) {
  // Walks through one session: sound refused without video, live streams, frames that are too
  // long, the stop, and a playback. The order matters, as sound and talk need running video.
  online(0x4D05);
  EXPECT_EQ(-206, send(SEP2P_MSG_START_AUDIO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_TRUE(rec.waitFor([&] { return rec.frames.size() >= 12; }));
  ASSERT_EQ(0, send(SEP2P_MSG_START_AUDIO));
  // A repeated start succeeds but sends nothing; the single audiostream request counted below
  // proves it.
  EXPECT_EQ(0, send(SEP2P_MSG_START_AUDIO));  // already started: nothing more
  ASSERT_TRUE(rec.waitFor([&] {
    for (auto& f : rec.frames)
      if (f.head.nCodecID == 258) return true;
    return false;
  }));
  EXPECT_EQ(1u, cam->requestsNamed("audiostream.cgi?streamid=1&").size());
  {
    std::lock_guard<std::recursive_mutex> g(rec.m);
    int keys = 0;
    for (auto& f : rec.frames) {
      // The size given to the callback covers the 24-byte head and the data together, while
      // nStreamDataLen counts the data alone.
      EXPECT_EQ(f.size, 24 + f.head.nStreamDataLen);
      EXPECT_EQ(f.data.size(), f.head.nStreamDataLen);
      EXPECT_EQ(0, f.head.nLivePlayback);
      if (f.head.nCodecID == 2) {
        // Parameter 0 marks a key frame. At least one has to be there, since a decoder cannot
        // begin without it.
        if (f.head.nParameter == 0) ++keys;
        EXPECT_EQ(1, f.head.nNumConnected);
      } else {
        EXPECT_EQ(258u, f.head.nCodecID);
        EXPECT_EQ(2, f.head.nParameter);
      }
    }
    EXPECT_GE(keys, 1);
  }
  // Oversized frames are read away and the streams go on.
  cam->faults().oversizedVideo = true;
  cam->faults().oversizedAudio = true;
  rec.clear();
  // Clearing the list first and then waiting for five frames of each kind proves that both streams
  // went on after the oversized ones.
  ASSERT_TRUE(rec.waitFor([&] {
    int v = 0, a = 0;
    for (auto& f : rec.frames) (f.head.nCodecID == 2 ? v : a)++;
    return v >= 5 && a >= 5;
  }));
  // 0x60000 is 393216 bytes, the most a frame may hold; a longer one is not handed on, not even in
  // part.
  for (auto& f : rec.frames) EXPECT_LE(f.head.nStreamDataLen, 0x60000u);

  // Stop video: no more audio or talk until it runs again; frames stop.
  ASSERT_EQ(0, send(SEP2P_MSG_STOP_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_STOP_AUDIO));
  // Talk depends on video just as sound does, so stopping video is enough to have it refused.
  EXPECT_EQ(-206, send(SEP2P_MSG_START_TALK));

  // Playback frames carry source 1 and the playback id; the end comes as a bare head.
  MSG_START_PLAY_REC_FILE_REQ play;
  std::memset(&play, 0, sizeof play);
  std::strcpy(play.chFilePath, "/sd/20261212/080000.h264");
  rec.clear();
  ASSERT_EQ(0, send(SEP2P_MSG_START_PLAY_REC_FILE, &play, sizeof play));
  ASSERT_TRUE(rec.waitMsg(0x1AB));
  EXPECT_EQ(7u, rec.msgsOf(0x1AB).front().as<MSG_START_PLAY_REC_FILE_RESP>().nPlaybackID);
  // A playback's end is a frame without data, so the wait looks for length 0 and not for a number
  // of frames.
  ASSERT_TRUE(rec.waitFor([&] {
    for (auto& f : rec.frames)
      if (f.head.nLivePlayback == 1 && f.head.nStreamDataLen == 0) return true;
    return false;
  }));
  std::lock_guard<std::recursive_mutex> g(rec.m);
  int playback = 0;
  for (auto& f : rec.frames) {
    if (f.head.nLivePlayback != 1) continue;
    ++playback;
    EXPECT_EQ(7u, f.head.nPlaybackID);
  }
  EXPECT_EQ(6, playback);  // five frames and the end
  // The last frame recorded is the end mark: 24 bytes, just the head.
  EXPECT_EQ(24u, rec.frames.back().size);
}

TEST_F(ChannelIntegration, MjpegCameraAndTimeStamps) {
  // An 'L' camera sends JPEG pictures and ADPCM sound.
  online(0x0100);
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_TRUE(rec.waitFor([&] { return rec.frames.size() >= 2; }));
  {
    std::lock_guard<std::recursive_mutex> g(rec.m);
    EXPECT_EQ(1u, rec.frames[0].head.nCodecID);
    EXPECT_EQ(0, rec.frames[0].head.nParameter);
    EXPECT_EQ(rec.frames[0].head.nTimestamp % 1000, 0u);  // 'L': sectime * 1000 + ms
  }
  // Once in JPEG mode, an H.264 key frame is dropped: the JPEG frame sent after it arrives, the
  // key frame never does.
  rec.clear();
  cam->sendVideoFrame(0, SimCamera::h264Frame(true, 100, 1));
  // The length of 777 marks this picture among those the camera sends by itself.
  cam->sendVideoFrame(3, SimCamera::jpegFrame(777, 2));
  ASSERT_EQ(0, send(SEP2P_MSG_START_AUDIO));
  // The camera's own sound runs too (160-byte frames of 'a'); this frame is told apart by its
  // bytes.
  cam->sendAudioFrame(6, std::vector<char>(2048, 'b'), 7, 5);
  ASSERT_TRUE(rec.waitFor([&] {
    bool jpeg = false, sound = false;
    for (auto& f : rec.frames) {
      if (f.head.nCodecID == 1 && f.head.nStreamDataLen == 777) jpeg = true;
      if (f.head.nCodecID == 256 && f.data[0] == 'b') sound = true;
    }
    return jpeg && sound;
  }));
  std::lock_guard<std::recursive_mutex> g(rec.m);
  for (auto& f : rec.frames) {
    EXPECT_NE(2u, f.head.nCodecID);
    if (f.head.nCodecID == 256 && f.data[0] == 'b') {
      // Second 5 and millisecond 7 make 5 * 1000 + 7 = 5007, so the time passed on is in
      // milliseconds.
      EXPECT_EQ(5007u, f.head.nTimestamp);
      EXPECT_EQ(2048u, f.head.nStreamDataLen);
    }
  }
}

// Each alarm is 4 bytes plus its extra data. No extra data, or at least 16 bytes of it, makes an
// event; 8 bytes do not. The last alarm, 6, is the marker: once it is in, alarm 5 has been passed
// over and the count of three is final.
TEST_F(ChannelIntegration, AlarmEvents) {
  online(0x5803);
  cam->raiseAlarm(3, {});
  std::vector<char> extra(20, 0);
  for (int i = 0; i < 20; ++i) extra[i] = static_cast<char>(i);
  cam->raiseAlarm(4, extra);           // 24 bytes: 16 delivered
  cam->raiseAlarm(5, {1, 2, 3, 4, 5, 6, 7, 8});  // 12 bytes: ignored
  cam->raiseAlarm(6, {});
  ASSERT_TRUE(rec.waitFor([&] { return rec.events.size() >= 3; }));
  std::lock_guard<std::recursive_mutex> g(rec.m);
  ASSERT_EQ(3u, rec.events.size());
  EXPECT_EQ(3u, rec.events[0].type);
  EXPECT_EQ(0u, rec.events[0].size);
  EXPECT_EQ(4u, rec.events[1].type);
  ASSERT_EQ(16u, rec.events[1].size);
  EXPECT_EQ(0, rec.events[1].data[0]);
  // The 20 bytes count up from 0, so 15 at the end shows that the first 16 were kept and the last
  // four cut off.
  EXPECT_EQ(15, rec.events[1].data[15]);
  EXPECT_EQ(6u, rec.events[2].type);
}

TEST_F(ChannelIntegration, TalkPacketsReachTheCamera) {
  online(0x4D05);  // aefmt2 0: G.711, three 160-byte frames a packet
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP));
  EXPECT_EQ(0, rec.msgsOf(SEP2P_MSG_START_TALK_RESP).front().data[0]);
  EXPECT_EQ(1u, cam->requestsNamed("talk.cgi?streamid=11&chn=0&").size());
  std::vector<char> audio(480);
  // A pattern in place of one repeated byte, so swapped or shifted frames would be noticed.
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7);
  // 100 bytes are not a whole number of 160-byte frames, and the block is refused as a whole.
  EXPECT_EQ(-5, SEP2P_SendTalkData(did.c_str(), audio.data(), 100, 0));
  // Two frames do not fill a packet; the third, from the next call, does. 320 + 160 = 480 bytes
  // leave as one packet.
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), audio.data(), 320, 12345));
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), audio.data() + 320, 160, 12999));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 1; }));
  EXPECT_EQ(audio, cam->heardTalk());
  SE_AV_HEAD av;
  std::memcpy(&av, cam->talkHeads()[0].data(), sizeof av);
  EXPECT_EQ(0xA815AA55u, av.magic);
  EXPECT_EQ(11, av.type);
  EXPECT_EQ(1, av.talk);
  // The packet carries the time of its first block: 12345 ms is second 12 and millisecond 345. The
  // 12999 of the second block is not used.
  EXPECT_EQ(12u, av.sectime);
  EXPECT_EQ(345, av.millis);
  EXPECT_EQ(480u, av.len);
  ASSERT_EQ(0, send(SEP2P_MSG_STOP_TALK));
  EXPECT_TRUE(cam->waitRequest("talk.cgi?streamid=16&"));
  // -208 is "talk not started": after the stop, sound is refused instead of being kept for a later
  // start.
  EXPECT_EQ(-208, SEP2P_SendTalkData(did.c_str(), audio.data(), 160, 0));
}

// AAC blocks are not gathered like G.711 frames: each call makes a packet, whether it has 1024
// bytes or 10. The camera hears 1034 bytes in the order they were given.
TEST_F(ChannelIntegration, LargestTalkBlockIsSent) {
  online(0x5803);  // AAC talk, whole blocks of up to 1024 bytes
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP));
  std::vector<char> block(1024, 'k');
  std::vector<char> small(10, 's');
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), block.data(), 1024, 0));
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), small.data(), 10, 0));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 2; }));
  auto heard = cam->heardTalk();
  ASSERT_EQ(1034u, heard.size());
  // The last byte of the large block and the first of the small one, so nothing was lost or added
  // where they meet.
  EXPECT_EQ('k', heard[1023]);
  EXPECT_EQ('s', heard[1024]);
}

// An 'L' camera is not asked for talk; the SDK answers 0 or 1 (busy) from its own state. A lost
// session has to reset that state, or the next start would be told "busy".
TEST_F(ChannelIntegration, SeriesLTalkSurvivesAReconnect) {
  online(0x0100);
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP));
  EXPECT_EQ(0, rec.msgsOf(SEP2P_MSG_START_TALK_RESP)[0].data[0]);
  // Asked twice while it runs: the camera is busy (1).
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP, 2));
  EXPECT_EQ(1, rec.msgsOf(SEP2P_MSG_START_TALK_RESP)[1].data[0]);
  std::vector<char> block(256, 'x');
  // ADPCM talk goes in blocks of 256 bytes, so 255 are refused.
  EXPECT_EQ(-5, SEP2P_SendTalkData(did.c_str(), block.data(), 255, 0));
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), block.data(), 256, 0));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 1; }));

  cam->dropSession();
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  // The client asks again for what ran, as it does on ONLINE.
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP, 3));
  // 0 and not 1: the talk that ran before the loss no longer counts.
  EXPECT_EQ(0, rec.msgsOf(SEP2P_MSG_START_TALK_RESP)[2].data[0]);
  std::vector<char> after(256, 'y');
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), after.data(), 256, 0));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 2; }));
  auto heard = cam->heardTalk();
  EXPECT_EQ('y', heard.back());
  SE_AV_HEAD av;
  std::memcpy(&av, cam->talkHeads().back().data(), sizeof av);
  // The head of this series differs from the one checked in TalkPacketsReachTheCamera: no magic
  // number, and 8 as the type.
  EXPECT_EQ(0u, av.magic);
  EXPECT_EQ(8, av.type);
  EXPECT_EQ(256u, av.len);
}

// Here the camera itself has to grant talk, so a new session needs a new request to it, and bytes
// queued for the old session must not leak into the new one.
TEST_F(ChannelIntegration, TalkIsAskedForAgainAtTheCameraAfterAReconnect) {
  online(0x5803);  // AAC talk, accepted by the camera's answer
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP));
  std::vector<char> before(100, 'p');
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), before.data(), 100, 0));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 1; }));

  // The SDK does not restart talk by itself after a lost session: the client asks again once
  // the camera is online, and the camera is asked again for its talk channel.
  cam->dropSession();
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  // Still the request from before the loss; the SDK has sent none of its own on coming back.
  EXPECT_EQ(1u, cam->requestsNamed("talk.cgi?streamid=12&").size());
  // Handed over before the client saw the loss: queued for the lost session, never sent late on
  // the new one.
  std::vector<char> stale(100, 's');
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), stale.data(), 100, 0));
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP, 2));
  EXPECT_EQ(0, rec.msgsOf(SEP2P_MSG_START_TALK_RESP)[1].data[0]);
  EXPECT_EQ(2u, cam->requestsNamed("talk.cgi?streamid=12&").size());
  std::vector<char> after(200, 'q');
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), after.data(), 200, 0));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 2; }));
  auto heard = cam->heardTalk();
  // 100 bytes from before the loss and 200 from after it. With the stale block it would be 400.
  ASSERT_EQ(300u, heard.size());
  EXPECT_EQ(std::vector<char>(heard.begin() + 100, heard.end()), after);
}

// Goes one step further than a reconnect: the channel's thread ends and a later connect starts it
// again. Talk state left from before must not stop the new talk from being heard.
TEST_F(ChannelIntegration, TalkStartedBeforeTheChannelGaveUpIsHeardAfterItsRestart) {
  online(0x0100);
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP));
  // The camera goes away and its ID is refused on the next attempt: the channel gives up.
  link->script(did, {-4});
  cam->dropSession();
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_INVALID_ID));
  // A connect starts it again once its thread has ended (until then: already connected).
  ASSERT_TRUE(sdktest::poll([&] { return SEP2P_Connect(did.c_str(), "admin", "secret") == 0; }));
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_START_TALK_RESP, 2));
  std::vector<char> block(256, 'r');
  ASSERT_EQ(0, SEP2P_SendTalkData(did.c_str(), block.data(), 256, 0));
  ASSERT_TRUE(sdktest::poll([&] { return cam->talkPackets() >= 1; }));
  // No talk was sent before the loss, so the camera must have heard just this one block.
  EXPECT_EQ(block, cam->heardTalk());
}

// Sound is treated differently from talk: the SDK asks for it again by itself once the new session
// is online. The client's own start then finds it running and sends nothing, so the count stays at
// two.
TEST_F(ChannelIntegration, SoundIsAskedForAgainOnANewSession) {
  online(0x4D05);
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_AUDIO));
  ASSERT_TRUE(cam->waitRequest("audiostream.cgi?streamid=1&"));
  cam->dropSession();
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  EXPECT_TRUE(cam->waitRequest("audiostream.cgi?streamid=1&", 2));
  // The client's own repeat changes nothing more.
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_EQ(0, send(SEP2P_MSG_START_AUDIO));
  ASSERT_TRUE(cam->waitRequest("livestream.cgi?streamid=10&", 2));
  EXPECT_EQ(2u, cam->requestsNamed("audiostream.cgi?streamid=1&").size());
}

// ---- callbacks ----

TEST_F(ChannelIntegration, CallsFromCallbacksDoNotDeadlock) {
  // Makes SDK calls from inside a callback. The message handler sends a request, registers itself
  // again, tries to shut down and to stop the search, and disconnects the camera when the reply
  // comes.
  SimCameraConfig cfg = cameraOf(0x4D05);
  cam = &addCamera(cfg);
  did = cfg.did;
  // 99 is no result of these calls and stands for "not called yet".
  std::atomic<int> fromCallback{99}, deinit{99}, disconnect{99}, stopSearch{99};
  // Set before the connect, as the ONLINE status that triggers it is raised during the login.
  rec.onMsg = [&](const Msg& m) {
    if (m.code == SEP2P_MSG_CONNECT_STATUS && m.as<MSG_CONNECT_STATUS>().eConnectStatus == CONNECT_STATUS_ONLINE) {
      fromCallback = SEP2P_SendMsg(did.c_str(), SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0);
      SEP2P_SetRecvMsgCallback(did.c_str(), Recorder::MsgCb, &rec);  // re-register itself
      // Shutdown and stopping the search are refused on an SDK thread, as each would wait for work
      // that the callback itself holds up.
      deinit = SEP2P_DeInitialize();
      stopSearch = SEP2P_StopSearch();
    }
    // Disconnect is allowed here, although it removes the very channel whose callback is running.
    if (m.code == SEP2P_MSG_GET_CAMERA_PARAM_RESP) disconnect = SEP2P_Disconnect(did.c_str());
  };
  ASSERT_TRUE(connectOnline(cfg, rec));
  // The disconnect hangs on the reply to the request made at ONLINE, so it is the result that
  // comes last.
  ASSERT_TRUE(rec.waitFor([&] { return disconnect.load() != 99; }));
  EXPECT_EQ(0, fromCallback.load());
  EXPECT_EQ(SEP2P_ERR_CALLED_FROM_CALLBACK, deinit.load());
  EXPECT_EQ(SEP2P_ERR_CALLED_FROM_CALLBACK, stopSearch.load());
  EXPECT_EQ(0, disconnect.load());
  // The channel is gone from the table, so the device is no longer found.
  EXPECT_EQ(-203, SEP2P_SendMsg(did.c_str(), SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
}

// Globals, because slowStream is registered as a plain function without user data.
std::atomic<bool> g_removed{false};
std::atomic<int> g_lateCalls{0};
std::atomic<int> g_calls{0};
// Sleeps longer than the 1 ms between frames, so a call is practically always running when the
// callback is removed. A call that begins after the removal is counted as late.
int32_t slowStream(const char*, char*, uint32_t, void*) {
  if (g_removed) ++g_lateCalls;
  ++g_calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}

// A client may free what its callback uses once the removal returns. So SEP2P_SetStreamCallback
// with null has to wait for the running call and let no other begin.
TEST_F(ChannelIntegration, RemovingACallbackWaitsForTheCallInFlight) {
  online(0x4D05, [](SimCameraConfig& c) { c.framePeriodMs = 1; });
  SEP2P_SetStreamCallback(did.c_str(), slowStream, nullptr);
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_TRUE(sdktest::poll([&] { return g_calls.load() >= 5; }));
  ASSERT_EQ(0, SEP2P_SetStreamCallback(did.c_str(), nullptr, nullptr));
  // Set only after the removal has returned; a call that ended during it is allowed.
  g_removed = true;
  // At a frame each millisecond this leaves time for dozens of late calls, were the callback still
  // in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, g_lateCalls.load());
}

// Breaking off a hanging connect may take time. It runs on a thread of its own here, while the
// first camera is asked and has to answer without waiting for it.
TEST_F(ChannelIntegration, DisconnectOfOneCameraLeavesTheOthersResponsive) {
  online(0x4D05);
  SimCameraConfig slow = cameraOf(0x5803, "VIEW-SLOW");
  addCamera(slow);
  link->script(slow.did, {testkit::MemoryTransport::kHang});
  ASSERT_EQ(0, SEP2P_Connect(slow.did.c_str(), "admin", "secret"));
  std::thread t([&] { SEP2P_Disconnect(slow.did.c_str()); });
  // Meanwhile the first camera answers as usual.
  ASSERT_EQ(0, send(SEP2P_MSG_GET_CAMERA_PARAM));
  EXPECT_TRUE(rec.waitMsg(SEP2P_MSG_GET_CAMERA_PARAM_RESP));
  t.join();
  // Checked after the join, when the first disconnect is complete: a second one finds no such
  // device.
  EXPECT_EQ(-203, SEP2P_Disconnect(slow.did.c_str()));
}

}  // namespace

namespace {

// Tells whether another socket holds the UDP port. No reuse option is set, so the bind fails while
// the search has it; the socket is closed at once to leave the port as it was.
bool canBind(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Binding port 0 lets the system pick a free one, and getsockname reads which. The socket is
// closed again so that the search can take the port.
int freeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A recorder with several cameras behind it shows its type and channel count in the AV parameters,
// and frames asked for on channel 2 come back marked with 2.
TEST_F(ChannelIntegration, NvrChildChannelsAndDeviceType) {
  online(0x5803, [](SimCameraConfig& c) {
    c.devType = 1;
    c.maxChannel = 4;
  });
  ST_AVParameter av;
  std::memset(&av, 0, sizeof av);
  ASSERT_EQ(0, SEP2P_GetAVParameter(did.c_str(), &av));
  EXPECT_EQ(1, av.nDeviceType);
  EXPECT_EQ(4, av.nMaxChannel);
  MSG_START_VIDEO sv;
  std::memset(&sv, 0, sizeof sv);
  sv.eVideoCodecID = 2;
  sv.eVideoReso = 1;
  sv.nChannel = 2;
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO, &sv, sizeof sv));
  ASSERT_TRUE(rec.waitFor([&] { return rec.frames.size() >= 3; }));
  std::lock_guard<std::recursive_mutex> g(rec.m);
  for (auto& f : rec.frames) EXPECT_EQ(2, f.head.nChannel);
}

// Shuts down with everything busy at once: a camera online, a connect that hangs and a running
// search. The call returns only if the hanging attempt is broken first.
TEST_F(ChannelIntegration, DeinitialisationStopsChannelsThenSearchThenTransport) {
  online(0x4D05);
  SimCameraConfig slow = cameraOf(0x5803, "VIEW-HANG");
  addCamera(slow);
  link->script(slow.did, {testkit::MemoryTransport::kHang});
  ASSERT_EQ(0, SEP2P_Connect(slow.did.c_str(), "admin", "secret"));
  // A loopback target keeps the search from sending anything into the network.
  ASSERT_EQ(0, SEP2P_Config_SearchTargets("127.0.0.1:9"));
  int port = freeUdpPort();
  ASSERT_EQ(0, SEP2P_Config_SearchPortRange(port, 1));
  ASSERT_EQ(0, SEP2P_StartSearch(nullptr, nullptr));
  // Proves that the search really holds the port; otherwise the opposite check at the end would
  // mean nothing.
  EXPECT_FALSE(canBind(port));
  // The hanging attempt must have begun, so that the shutdown has one to break.
  ASSERT_TRUE(sdktest::poll([&] { return link->attempts(slow.did) == 1; }));
  EXPECT_EQ(0, SEP2P_DeInitialize());
  EXPECT_TRUE(link->deinitialized());
  // -1 is "not initialised", for the search and for the channels alike.
  EXPECT_EQ(-1, SEP2P_StopSearch());
  EXPECT_EQ(-1, SEP2P_SendMsg(did.c_str(), SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  EXPECT_TRUE(canBind(port));  // the search's socket is gone
  // The search configuration outlives the shutdown, so it is set again for the tests that follow.
  SEP2P_Config_SearchTargets(nullptr);
  SEP2P_Config_SearchPortRange(6801, 10);
}

// Real time: the reconnect wait is 5.9 s unless a second connect cuts it short.
class ReconnectSlow : public sdktest::SdkTest {};

// Both failures are scripted so that the first attempt leads into the wait. The second connect
// returns -201, already connected, and yet has an effect: it ends the wait.
TEST_F(ReconnectSlow, SecondConnectStartsTheNextAttemptAtOnce) {
  // Real clock and undivided timeouts, because the wait has to last its true time for this test to
  // prove anything.
  sep2p::setClock(std::make_shared<sep2p::RealClock>());
  link->setTimeoutDivisor(1);
  link->script("VIEW-WAKE", {-3, -3});
  ASSERT_EQ(0, SEP2P_Connect("VIEW-WAKE", "admin", "secret"));
  ASSERT_TRUE(sdktest::poll([&] { return link->attempts("VIEW-WAKE") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the wait
  EXPECT_EQ(-201, SEP2P_Connect("VIEW-WAKE", "admin", "secret"));
  // The wait would end by itself 5.9 s after the first attempt; well before that, the second
  // attempt can only be the connect's doing.
  EXPECT_TRUE(sdktest::poll([&] { return link->attempts("VIEW-WAKE") >= 2; }, 4000));
}

}  // namespace

namespace {

// Sends 132 replies of random bytes, four rounds of 33 codes. Their heads are whole, so the
// session must survive all of them, whatever the parsers make of the content.
TEST_F(ChannelIntegration, RandomReplyPayloadsAreSurvived) {
  online(0x4D05);
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const uint16_t cmds[] = {0x6002, 0x6003, 0x6006, 0x6007, 0x600C, 0x600E, 0x6010, 0x6011, 0x6012, 0x6013,
                           0x6015, 0x6019, 0x6028, 0x6029, 0x602A, 0x602C, 0x60A0, 0x6100, 0x6101, 0x6102,
                           0x6103, 0x6111, 0x6112, 0x6113, 0x1A7,  0x1A9,  0x1AB,  0x1AD,  0x1BB,  0x1BD,
                           0x7000, 0x7010, 0x1234};
  for (int round = 0; round < 4; ++round) {
    for (uint16_t cmd : cmds) {
      std::vector<char> junk(rng() % 3000);
      // About a quarter of the bytes are quote marks, so that text values open and break off at
      // odd places.
      for (auto& c : junk) c = static_cast<char>(rng() % 4 == 0 ? '"' : rng());
      // Half go through the compressor (a valid stream of junk), half raw (not a stream).
      cam->sendRawReply(cmd, junk, round % 2 == 0);
    }
  }
  // Still online and answering.
  ASSERT_EQ(0, send(SEP2P_MSG_GET_SDCARD_REC_PARAM));
  // The answer arrives behind all the junk, so it also shows that everything before it has been
  // worked through.
  EXPECT_TRUE(rec.waitMsg(SEP2P_MSG_GET_SDCARD_REC_PARAM_RESP));
  auto st = rec.statuses();
  EXPECT_EQ(0, std::count(st.begin(), st.end(), CONNECT_STATUS_DISCONNECTED));
}

// Unlike the oversized frames in LiveVideoAudioAndPlaybackFrames, which are read away, a length
// like this leaves no place where the next head could begin. The session is closed and built anew.
TEST_F(ChannelIntegration, ADamagedMediaHeadEndsTheSessionAndItComesBack) {
  online(0x4D05);
  ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
  ASSERT_TRUE(rec.waitFor([&] { return !rec.frames.empty(); }));
  SE_AV_HEAD av;
  std::memset(&av, 0, sizeof av);
  av.len = 0xFFFFFFF0u;  // no frame is this long: the stream is out of step
  cam->sendRawChannel(1, std::vector<char>(reinterpret_cast<char*>(&av), reinterpret_cast<char*>(&av) + sizeof av));
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2));
  auto st = rec.statuses();
  // One disconnect and no more: the new session starts with clean channels and does not stumble
  // over the old bytes.
  EXPECT_EQ(1, std::count(st.begin(), st.end(), CONNECT_STATUS_DISCONNECTED));
}

}  // namespace
