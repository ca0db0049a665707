// The reply readers and codecs on damaged and edge-case input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera-sdk/channel/cgi_packet.h"
#include "camera-sdk/channel/cgi_request.h"
#include "camera-sdk/channel/payload_codec.h"
#include "camera-sdk/channel/ring_buffer.h"
#include "camera-sdk/channel/search.h"

namespace {

// Gives damaged, oversized and boundary input to the code that reads camera replies and builds
// camera requests. The tests need no initialised SDK, transport or camera: they call the readers,
// request builders, payload codec, ring buffer and search checks directly, on texts and buffers
// built in place. They share no state, so they can run in any order. The expected values also
// record the conversions between the camera's numbers and the SDK's, which differ by product type.
TEST(CgiText, ValuesStopAtTheFieldWidthAndTheLimit) {
  char small[8];
  std::memset(small, 'z', sizeof small);
  // An 8-byte field takes seven characters and the NUL, and cutting the value still counts as
  // success. The 'z' fill would expose a missing terminator.
  EXPECT_TRUE(SE_CCgiPacket::GetText("var a=\"0123456789\";", "a=", small, sizeof small));
  EXPECT_STREQ("0123456", small);

  std::string longValue = "var a=\"" + std::string(129, 'x') + "\";";
  char big[200] = {0};
  // 129 characters would fit into the 200-byte buffer but are refused: the limit of 128 applies
  // whatever the size of the target.
  EXPECT_FALSE(SE_CCgiPacket::GetText(longValue.c_str(), "a=", big, sizeof big));
  std::string exact = "var a=\"" + std::string(128, 'x') + "\";";
  EXPECT_TRUE(SE_CCgiPacket::GetText(exact.c_str(), "a=", big, sizeof big));
  EXPECT_EQ(128u, std::strlen(big));

  EXPECT_FALSE(SE_CCgiPacket::GetText("var a=\"open", "a=", big, sizeof big));  // no closing quote
  EXPECT_FALSE(SE_CCgiPacket::GetText("var a=open;", "a=", big, sizeof big));   // not quoted
}

TEST(CgiText, IntegersAndResults) {
  int32_t v = 77;
  EXPECT_TRUE(SE_CCgiPacket::GetInt("x=;", "x=", &v));
  EXPECT_EQ(77, v);  // found, no number: keeps its value
  EXPECT_TRUE(SE_CCgiPacket::GetInt("x=99999999999;", "x=", &v));
  // A number beyond the int range is clamped to the largest int and does not wrap.
  EXPECT_EQ(INT32_MAX, v);
  EXPECT_FALSE(SE_CCgiPacket::GetInt("y=1;", "x=", &v));
  // Three outcomes are kept apart: 0 for success, 1 when the key is there with another value or
  // with no number, and 2 when the key is missing.
  EXPECT_EQ(0, SE_CCgiPacket::GetResult("var result=0;"));
  EXPECT_EQ(1, SE_CCgiPacket::GetResult("var result=-1;"));
  EXPECT_EQ(1, SE_CCgiPacket::GetResult("var result=abc;"));
  EXPECT_EQ(2, SE_CCgiPacket::GetResult("var other=0;"));
  EXPECT_EQ(2, SE_CCgiPacket::GetResult(""));
}

TEST(CgiRecords, CameraParamsMapping) {
  SE_CCgiPacket p;
  MSG_GET_CAMERA_PARAM_RESP r;
  // For this type, resolution 3 is read as 4, contrast 2 becomes 2 x 32 + 31 = 95, and mode 60
  // becomes 1. The two OSD switches share one field: OSDNEnable=2 goes into the second byte and
  // OSDEnable=1 into the lowest, giving 0x201.
  ASSERT_TRUE(p.CameraParams("resolution=3;vcontrast=2;mode=60;OSDEnable=1;OSDNEnable=2;irled=-1;", 0x4D05, &r));
  EXPECT_EQ(4, r.nResolution);
  EXPECT_EQ(95, r.nContrast);
  EXPECT_EQ(1, r.nMode);
  EXPECT_EQ(0x201, r.bOSD);
  EXPECT_EQ(-1, r.nIRLed);
  // The same contrast key is passed through unscaled for product type 0x5801.
  ASSERT_TRUE(p.CameraParams("vcontrast=2;mode=50;", 0x5801, &r));
  EXPECT_EQ(2, r.nContrast);
  EXPECT_EQ(0, r.nMode);
  // A failed result rejects the whole reply, even though a usable resolution follows it.
  EXPECT_FALSE(p.CameraParams("result=-1;resolution=3;", 0x4D05, &r));
}

TEST(CgiRecords, DateFlipsTheZoneAndDefaultsTheIndex) {
  SE_CCgiPacket p;
  MSG_GET_DATETIME_RESP r;
  ASSERT_TRUE(p.Datetime("now=1000;tz=-28800;", &r));
  EXPECT_EQ(1000, r.nSecToNow);
  // The camera's -28800 seconds become +28800, eight hours with the opposite sign. The index is
  // missing from the text and reads as -1, not 0.
  EXPECT_EQ(28800, r.nSecTimeZone);
  EXPECT_EQ(-1, r.nIndexTimeZoneTable);
}

TEST(CgiRecords, DateZoneOutsideFourteenHoursIsBoundedBeforeItsSignFlips) {
  struct Case {
    const char* text;
    int32_t zone;
  };
  // 50400 is 14 x 3600. Bounding has to come before the sign change because -2147483648 has no
  // positive counterpart in 32 bits; bounded to -50400 first, it flips to 50400. The pair -50400
  // and -50401 tests the edge itself.
  for (const Case& c : {Case{"tz=-9999999999;", 50400}, Case{"tz=-2147483648;", 50400},
                        Case{"tz=2147483647;", -50400}, Case{"tz=99999999999;", -50400},
                        Case{"tz=-50400;", 50400}, Case{"tz=50400;", -50400}, Case{"tz=-50401;", 50400}}) {
    SE_CCgiPacket p;
    MSG_GET_DATETIME_RESP r;
    ASSERT_TRUE(p.Datetime(c.text, &r)) << c.text;
    EXPECT_EQ(c.zone, r.nSecTimeZone) << c.text;
  }
}

TEST(CgiRecords, WifiListReadsAtMostFiftyEntries) {
  SE_CCgiPacket p;
  auto r = std::make_unique<MSG_GET_WIFI_LIST_RESP>();
  std::string t = "ap_number=60;";
  // All 60 entries are really present, so the cut to 50 comes from the reader and not from a lack
  // of input. The last one kept is index 49, "n49".
  for (int i = 0; i < 60; ++i) t += "ap_ssid[" + std::to_string(i) + "] =\"n" + std::to_string(i) + "\";";
  ASSERT_TRUE(p.WifiList(t.c_str(), r.get()));
  EXPECT_EQ(50, r->nResultCount);
  EXPECT_STREQ("n49", r->wifi[49].chSSID);
  // A count of zero and a missing count are both reported as no list.
  EXPECT_FALSE(p.WifiList("ap_number=0;", r.get()));
  EXPECT_FALSE(p.WifiList("nothing", r.get()));
}

TEST(CgiRecords, RequiredKeysMissingRaiseNothing) {
  SE_CCgiPacket p;
  MSG_GET_FTP_INFO_RESP ftp;
  // Each text in this test holds some of its record's keys but not all of them; a partial reply is
  // refused as a whole.
  EXPECT_FALSE(p.FtpInfo("ftp_svr=\"a\";ftp_user=\"b\";", &ftp));
  MSG_GET_CURRENT_WIFI_RESP wifi;
  EXPECT_FALSE(p.CurrentWifi("wifi_enable=1;", &wifi));
  MSG_GET_USER_INFO_RESP users;
  EXPECT_FALSE(p.UserInfo("user1_name=\"a\";", &users));
}

TEST(CgiRecords, AlarmSeriesRulesAndAreas) {
  SE_CCgiPacket p;
  std::string t =
      "alarm_motion_armed=1;alarm_motion_sensitivity=5;alarm_input_armed=0;alarm_ioin_level=0;alarm_iolinkage=0;"
      "alarm_ioout_level=0;alarm_presetsit=0;alarm_mail=0;alarm_snapshot=0;alarm_record=1;alarm_upload_interval=3;"
      "alarm_schedule_enable=1;aalarm=3;md_name=\"door\";md0=1-2-3-4;md1=5-6-7-8;";
  // Adds the 21 schedule keys, seven days with three values each, which the alarm text carries
  // beside the keys above.
  for (auto d : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
    for (int k = 0; k < 3; ++k) t += std::string("alarm_schedule_") + d + "_" + std::to_string(k) + "=-1;";
  MSG_GET_ALARM_INFO_RESP r;
  ASSERT_TRUE(p.AlarmInfo(t.c_str(), 0x5803, &r));
  // For type 0x5803 the camera's audio level 3 is reported as 30; for type 0x0100 below, the same
  // text gives 3.
  EXPECT_EQ(30, r.nAudioAlarm);
  EXPECT_EQ(1, r.bRecordToSDWhenAlarm);
  // The four numbers of one mdN key are spread over four arrays and N is the index: md0=1-2-3-4
  // puts 1 in nMDArea1[0] and 4 in nMDArea4[0], while md1 starts with 5 in nMDArea1[1].
  EXPECT_EQ(1, r.nMDArea1[0]);
  EXPECT_EQ(4, r.nMDArea4[0]);
  EXPECT_EQ(5, r.nMDArea1[1]);
  ASSERT_TRUE(p.AlarmInfo(t.c_str(), 0x0100, &r));
  EXPECT_EQ(1, r.bSnapshotToFTPWhenAlarm);  // upload interval set
  EXPECT_EQ(3, r.nAudioAlarm);
}

TEST(CgiRecords, DeviceVersionSeriesFirmwareAndServers) {
  SE_CCgiPacket p;
  std::string t =
      "p2papi_ver=\"1\";fwp2p_app_ver=\"1.2.3.4\";fwp2p_app_buildtime=\"b\";fwddns_app_ver=\"d\";fwhard_ver=\"h\";"
      "vendor=\"v\";product=\"p\";imn_info=\"3|1\";imn_serv=\"a.b|c.d\";imn_port=\"1|2\";";
  MSG_GET_DEVICE_VERSION_RESP r;
  int firm = 0;
  ASSERT_TRUE(p.DeviceVersion(t.c_str(), 0x5803, &r, &firm));
  EXPECT_EQ((1 << 24) + (2 << 16) + (3 << 8) + 4, firm);
  EXPECT_EQ('X', r.product_series[0]);
  EXPECT_EQ('3', r.product_series[1]);
  EXPECT_EQ(3, r.imn_ver_of_device);
  EXPECT_EQ(1, r.is_push_function);
  // Hosts and ports come as two lists and are paired by position, each pair closed by "|".
  EXPECT_STREQ("a.b:1|c.d:2|", r.imn_server_port);
  // Counts differ: the list is cleared.
  std::string odd = t.substr(0, t.find("imn_port")) + "imn_port=\"1\";";
  ASSERT_TRUE(p.DeviceVersion(odd.c_str(), 0x4D0A, &r, &firm));
  EXPECT_EQ(0, r.imn_server_port[0]);
  EXPECT_EQ(0x0A, static_cast<uint8_t>(r.product_series[1]));
  // Three maximal hosts and ports fill the 96-byte field without running past it.
  std::string h(25, 'h'), pt(5, '9');
  // One host, colon, port and bar take 25 + 1 + 5 + 1 = 32 characters, so three take 96. With the
  // NUL that is one too many for the field, which ends at 95 characters.
  std::string full = t.substr(0, t.find("imn_serv")) + "imn_serv=\"" + h + "|" + h + "|" + h + "\";imn_port=\"" + pt +
                     "|" + pt + "|" + pt + "\";";
  ASSERT_TRUE(p.DeviceVersion(full.c_str(), 0x4D01, &r, &firm));
  EXPECT_EQ(95u, strnlen(r.imn_server_port, sizeof r.imn_server_port));
  EXPECT_FALSE(p.DeviceVersion("p2papi_ver=\"1\";", 0x4D01, &r, &firm));
}

// Builds a list payload whose head names the indexes begin to end, inclusive, while `held` sets
// how many entries really follow, so a test can make the two disagree. Entries run from 23:50 to
// 00:10 the next day; len0 presets the length of the first one, and the others have 0.
std::vector<unsigned char> fileList(int begin, int end, int held, uint32_t len0) {
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  std::memset(&head, 0, sizeof head);
  head.nBeginNoOfThisTime = begin;
  head.nEndNoOfThisTime = end;
  std::vector<unsigned char> b(sizeof head + held * sizeof(SEP2P_RESULT_REC_FILE_INFO));
  std::memcpy(b.data(), &head, sizeof head);
  for (int i = 0; i < held; ++i) {
    SEP2P_RESULT_REC_FILE_INFO e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.chStartTime, "2026-12-11 23:50:00");
    std::strcpy(e.chEndTime, "2026-12-12 00:10:00");
    e.nTimeLen = i == 0 ? len0 : 0;
    // Entries are copied in as bytes because their offsets in the buffer need not be aligned for
    // the struct; the tests read them back the same way.
    std::memcpy(b.data() + sizeof head + i * sizeof e, &e, sizeof e);
  }
  return b;
}

TEST(RecordFileList, LengthsAcrossMidnightAndPromisesBeyondThePayload) {
  auto b = fileList(0, 1, 2, 0);
  int n = sep2p::completeRecFileList(b.data(), static_cast<int>(b.size()));
  EXPECT_EQ(static_cast<int>(b.size()), n);
  SEP2P_RESULT_REC_FILE_INFO e;
  std::memcpy(&e, b.data() + sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP), sizeof e);
  // Ten minutes before midnight and ten after make 1200 seconds, so the dates have to count as
  // well as the times.
  EXPECT_EQ(1200u, e.nTimeLen);

  // Hours too large to count (hours x 3600 beyond an int): the length stays unknown instead of
  // a wrapped sum.
  auto huge = fileList(0, 0, 1, 0);
  std::memcpy(&e, huge.data() + sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP), sizeof e);
  // 1200000 hours are 4,320,000,000 seconds, about twice what an int can hold.
  std::strcpy(e.chStartTime, "2026-12-11 1200000:00:00");
  std::strcpy(e.chEndTime, "2026-12-11 00:00:10");
  std::memcpy(huge.data() + sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP), &e, sizeof e);
  sep2p::completeRecFileList(huge.data(), static_cast<int>(huge.size()));
  std::memcpy(&e, huge.data() + sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP), sizeof e);
  EXPECT_EQ(0u, e.nTimeLen);

  auto kept = fileList(0, 0, 1, 55);  // a length already set stays
  sep2p::completeRecFileList(kept.data(), static_cast<int>(kept.size()));
  std::memcpy(&e, kept.data() + sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP), sizeof e);
  EXPECT_EQ(55u, e.nTimeLen);

  // Indexes promise 100 entries, the payload holds 2 and a half: only 2 are delivered and the
  // head says so.
  auto over = fileList(10, 109, 2, 0);
  over.resize(over.size() + 100, 0);
  n = sep2p::completeRecFileList(over.data(), static_cast<int>(over.size()));
  EXPECT_EQ(static_cast<int>(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP) + 2 * sizeof e), n);
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  std::memcpy(&head, over.data(), sizeof head);
  // The first index stays 10, and two whole entries end at 10 + 2 - 1 = 11.
  EXPECT_EQ(11, head.nEndNoOfThisTime);

  auto negative = fileList(5, 1, 1, 0);  // end before begin: no entries
  EXPECT_EQ(static_cast<int>(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP)),
            sep2p::completeRecFileList(negative.data(), static_cast<int>(negative.size())));

  // The lowest first index with one entry promised and none held: the head promises none,
  // never (by wrapping) every index up to the top.
  auto bottom = fileList(INT32_MIN, INT32_MIN, 0, 0);
  EXPECT_EQ(static_cast<int>(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP)),
            sep2p::completeRecFileList(bottom.data(), static_cast<int>(bottom.size())));
  std::memcpy(&head, bottom.data(), sizeof head);
  // No int is below INT32_MIN, so this can hold only if the first index in the head was changed as
  // well; lowering the last index alone is not possible here.
  EXPECT_LT(head.nEndNoOfThisTime, head.nBeginNoOfThisTime);
}

TEST(PayloadCodec, RoundTripAndDamagedStreams) {
  std::string text = "GET /get_params.cgi?ex=1&loginuse=admin&loginpas=secret&";
  unsigned char z[256], back[256];
  int n = sep2p::compressPayload(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                                 z, sizeof z);
  ASSERT_GT(n, 6);
  EXPECT_EQ(0x78, z[0]);  // zlib stream header
  EXPECT_EQ(static_cast<int>(text.size()), sep2p::decompressPayload(z, n, back, sizeof back));
  EXPECT_EQ(text, std::string(reinterpret_cast<char*>(back), text.size()));

  // A zlib stream spends two bytes on its header and four on its checksum, so 6 bytes leave no
  // room for data.
  EXPECT_EQ(-1, sep2p::decompressPayload(z, 6, back, sizeof back));        // too short to be a stream
  // The missing byte belongs to the checksum at the end. The text itself may unpack completely,
  // but the stream still counts as damaged.
  EXPECT_EQ(-1, sep2p::decompressPayload(z, n - 1, back, sizeof back));    // truncated
  EXPECT_EQ(-1, sep2p::decompressPayload(z, n, back, 10));                 // does not fit
  unsigned char junk[32];
  std::memset(junk, 0x5A, sizeof junk);
  EXPECT_EQ(-1, sep2p::decompressPayload(junk, sizeof junk, back, sizeof back));
  // A result that does not fit the target is an error; no shortened stream is reported as a
  // success.
  EXPECT_EQ(-1, sep2p::compressPayload(reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()), z, 4));

  unsigned char s[6] = {7, 1, 2, 3, 4, 5};
  // Applying the function twice restores the data: the second byte goes from 1 to 6 and back to 1.
  // The last byte keeps its 5 on the first pass.
  sep2p::scramblePayload(s, 6);
  EXPECT_EQ(6, s[1]);
  EXPECT_EQ(5, s[5]);
  sep2p::scramblePayload(s, 6);
  EXPECT_EQ(1, s[1]);
}

TEST(RequestTexts, UnsafeTextsAreRefusedAndOverlongRequestsToo) {
  MSG_SET_FTP_INFO_REQ ftp;
  std::memset(&ftp, 0, sizeof ftp);
  std::strcpy(ftp.chFTPSvr, "a&b");
  EXPECT_FALSE(sep2p::ftpText(ftp).has_value());
  std::strcpy(ftp.chFTPSvr, "ok\r\n");
  EXPECT_FALSE(sep2p::ftpText(ftp).has_value());
  std::strcpy(ftp.chFTPSvr, "host=with=equals");  // "=" is left as the cameras expect
  ASSERT_TRUE(sep2p::ftpText(ftp).has_value());
  // A field without its NUL is read up to its width only.
  std::memset(ftp.chUser, 'u', sizeof ftp.chUser);
  auto t = sep2p::ftpText(ftp);
  ASSERT_TRUE(t.has_value());
  EXPECT_NE(std::string::npos, t->find("user=" + std::string(64, 'u') + "&pwd="));

  EXPECT_FALSE(sep2p::shortText(std::string(64, 'd').c_str()).has_value());
  // 63 characters is the longest text accepted; one more is refused, not cut.
  EXPECT_TRUE(sep2p::shortText(std::string(63, 'd').c_str()).has_value());
  // A request that outgrows the formatter's limit gives no text at all, so a shortened request
  // cannot be sent by mistake.
  EXPECT_FALSE(sep2p::format("%s", std::string(3000, 'x').c_str()).has_value());
}

TEST(RequestTexts, WriteMappingsInvertTheReadMappings) {
  // The read side turns level v into v x 32 + 31, so level 7 is 255. Level 0 is checked
  // separately, with the value 0.
  for (int v = 1; v <= 7; ++v) EXPECT_EQ(v, sep2p::contrastToCamera(v * 32 + 31));
  EXPECT_EQ(0, sep2p::contrastToCamera(0));
  // 128 lies 1 above level 3 (127) and 31 below level 4 (159).
  EXPECT_EQ(3, sep2p::contrastToCamera(128));  // nearest level: 127
  for (int v = 0; v <= 10; ++v) EXPECT_EQ(v, sep2p::audioAlarmToCamera(v * 10));
  for (int r = 0; r <= 5; ++r) {
    // What the camera reports and what the SDK sends back are the same camera value.
    int cam = r;
    // Repeats the read mapping by hand: 0 and 2 change places with each other, as do 3 and 4,
    // while 1 and 5 stay. A change to the reader's mapping has to be made here too.
    int read = cam == 0 ? 2 : cam == 2 ? 0 : cam == 3 ? 4 : cam == 4 ? 3 : cam;
    EXPECT_EQ(cam, sep2p::mapCameraParamResolution(read));
  }
}

TEST(RequestTexts, SerialAlarmText) {
  MSG_SET_UART_CTRL_REQ r;
  std::memset(&r, 0, sizeof r);
  // The 9 marks the entries that are not to be sent: of the whole array, only index 4, set to 1
  // below, appears in the request.
  std::memset(r.ua_enable, 9, sizeof r.ua_enable);
  r.ua_enable[4] = 1;
  std::strcpy(r.uart_server, "srv");
  r.uart_port = 8000;
  r.nMask = 7;
  EXPECT_EQ(
      "set_uart_ctrl.cgi?cmd=setuartalarmattr&-ua_index=4&-ua_enable=1&cmd=setuartalarmserverattr&-uart_server=srv&"
      "-uart_port=8000&mask=7&",
      *sep2p::uartText(r));
  // With mask 4 the server command carries only the port; the enable entries and the server name
  // are left out although they are still filled in.
  r.nMask = 4;
  EXPECT_EQ("set_uart_ctrl.cgi?cmd=setuartalarmserverattr&-uart_port=8000&mask=4&", *sep2p::uartText(r));
  r.nMask = 0;
  EXPECT_EQ("", *sep2p::uartText(r));
}

TEST(RingBuffer, AllOrNothingWithWrap) {
  SE_CRingBuffer ring;
  EXPECT_EQ(0, ring.Allocate(0));
  ASSERT_EQ(1, ring.Allocate(8));
  char out[8];
  EXPECT_EQ(6, ring.Put("abcdef", 6));
  // Two bytes are free, yet none of the three is stored: a partial write would leave a broken
  // record in the stream.
  EXPECT_EQ(0, ring.Put("xyz", 3));  // does not fit: nothing written
  EXPECT_EQ(4, ring.Get(out, 4));
  // Two bytes are left after the read, so five more fit. Writing resumes at offset 6: "gh" fills
  // the end and "ijk" goes to the start.
  EXPECT_EQ(5, ring.Put("ghijk", 5));  // wraps
  // Seven bytes are held, so a request for eight takes nothing, and the reads below still find all
  // of them.
  EXPECT_EQ(0, ring.Get(out, 8));
  EXPECT_EQ(0, ring.Peek(out, 8));
  EXPECT_EQ(7, ring.Peek(out, 7));  // across the wrap, nothing taken
  EXPECT_EQ("efghijk", std::string(out, 7));
  EXPECT_EQ(7, ring.Used());
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(7, ring.Get(out, 7));
  EXPECT_EQ("efghijk", std::string(out, 7));
  EXPECT_EQ(0, ring.Used());
}

TEST(SearchAnswer, AcceptanceRules) {
  std::vector<unsigned char> a(276, 0);
  a[0] = 'D';
  a[1] = 'H';
  a[2] = 0x01;
  a[3] = 0x08;
  a[92] = '1';
  EXPECT_TRUE(sep2p::acceptAnswer(a.data(), 276));
  // One byte short of 276 is refused even though the fields set above are all valid.
  EXPECT_FALSE(sep2p::acceptAnswer(a.data(), 275));
  a[0] = 'Y';
  EXPECT_TRUE(sep2p::acceptAnswer(a.data(), 276));
  a[0] = 'X';
  EXPECT_FALSE(sep2p::acceptAnswer(a.data(), 276));
  // Puts the first byte back so that the next refusal has a single cause, the changed third byte.
  // The same is done before byte 92 is cleared.
  a[0] = 'D';
  a[3] = 0x08;
  a[2] = 0x02;
  EXPECT_FALSE(sep2p::acceptAnswer(a.data(), 276));
  a[2] = 0x01;
  a[92] = 0;
  EXPECT_FALSE(sep2p::acceptAnswer(a.data(), 276));

  std::vector<sockaddr_in> t;
  // Targets are address:port pairs separated by commas. A missing port, a port above 65535 or an
  // unusable host makes the call fail.
  EXPECT_TRUE(sep2p::parseTargets("127.0.0.1:1,127.0.0.1:2", t));
  EXPECT_EQ(2u, t.size());
  EXPECT_FALSE(sep2p::parseTargets("127.0.0.1", t));
  EXPECT_FALSE(sep2p::parseTargets("127.0.0.1:99999", t));
  EXPECT_FALSE(sep2p::parseTargets("nohost:1", t));
}

}  // namespace
