// The camera layer's utilities: a table per family of checks, and the small files and folders
// on a private data root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMComFunUtil.h"
#include "camera-sdk/channel/SEP2P_API.h"
#include "platform/foundation/files.h"
#include "platform/foundation/localization.h"
#include "testkit/case_data_root.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using U = QVMComFunUtil;

// Each row pairs a check with one text, so the same text can go through several checks with
// different answers. The family name in the row goes into the failure message, because a check
// held in std::function can't be told apart otherwise.
TEST(CameraUtilities, TextChecks) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> check;
    std::string text;
    bool expected;
  };
  // Many rows sit on both sides of a limit. Passwords of 6 and 32 characters pass while 5 and 33
  // fail, and phone numbers need ten digits once the brackets, dash and dot are set aside. The
  // accented password is 8 bytes but five characters, so the length is counted in characters. Its
  // literal is split before "a1" because a hexadecimal escape would otherwise swallow those two
  // characters too.
  const Case cases[] = {
      {"e-mail", U::validateEmailWithString, "a.b_c%d+e-f@mail.example.com", true},
      {"e-mail", U::validateEmailWithString, "someone@host.c", false},
      {"e-mail", U::validateEmailWithString, "someone@host.museum", false},
      {"e-mail", U::validateEmailWithString, " someone@host.com", false},
      {"e-mail", U::validateEmailWithString, "some one@host.com", false},
      {"e-mail", U::validateEmailWithString, "someone.host.com", false},
      {"e-mail", U::validateEmailWithString, "a@b..cn", true},
      {"e-mail", U::validateEmailWithString, "a@.cn", false},
      {"e-mail", U::validateEmailWithString, "@b.cn", false},
      {"e-mail", U::validateEmailWithString, "a@b@c.cn", false},
      {"e-mail", U::validateEmailWithString, "a@b.c1", false},
      {"e-mail", U::validateEmailWithString, "a@b.cn.", false},
      {"phone", U::validateSimplePhoneWithString, "(012) 345-67.89", false},  // a space
      {"phone", U::validateSimplePhoneWithString, "(012)345-67.89", true},
      {"phone", U::validateSimplePhoneWithString, "0123456789", true},
      {"phone", U::validateSimplePhoneWithString, "01234567890", false},
      {"phone", U::validateSimplePhoneWithString, "012345678", false},
      {"phone", U::validateSimplePhoneWithString, "+123456789", false},
      {"phone", U::validateSimplePhoneWithString, "", false},
      {"password", U::isPasswordValid, "abcde1", true},
      {"password", U::isPasswordValid, "abcd1", false},
      {"password", U::isPasswordValid, "abcdef", false},
      {"password", U::isPasswordValid, "123456", false},
      {"password", U::isPasswordValid, std::string(31, 'a') + "1", true},
      {"password", U::isPasswordValid, std::string(32, 'a') + "1", false},
      {"password", U::isPasswordValid, "\xC3\xA9\xC3\xA9\xC3\xA9" "a1", false},  // five characters
      {"8 or more", U::isLength8More, "1234567", false},
      {"8 or more", U::isLength8More, "12345678", true},
      {"letter", U::containsChar, "123-z", true},
      {"letter", U::containsChar, "123-\xC3\xA9", false},
      {"cases", U::containsUpperAndLowerCase, "aB", true},
      {"cases", U::containsUpperAndLowerCase, "ab1", false},
      {"digit", U::containsDigit, "ab9", true},
      {"digit", U::containsDigit, "abc", false},
      {"special", U::containsSpecialChars, "abc`", true},
      {"special", U::containsSpecialChars, "a\\b", true},
      {"special", U::containsSpecialChars, "abc 1", false},
      {"password chars", U::isValidPasswordChars, "Ab1~!@#$%^&*_-+=`|(){}[]:;\"'<>,.?/", true},
      {"password chars", U::isValidPasswordChars, "ab\\c", false},
      {"password chars", U::isValidPasswordChars, "ab c", false},
      {"password chars", U::isValidPasswordChars, "", false},
      {"special 1", U::isStringContainSpecailChar, "a\"b", true},
      {"special 1", U::isStringContainSpecailChar, "a\\b", true},
      {"special 1", U::isStringContainSpecailChar, "a<b", false},
      {"special 2", U::isStringContainSpecailChar2, "a'b", true},
      {"special 2", U::isStringContainSpecailChar2, "a\"b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.check(c.text)) << c.what << ": \"" << c.text << "\"";
  // The list is cut at commas and its bad entries are left out without failing the rest. The last
  // address is dropped for its leading space, so entries are not trimmed first, which agrees with
  // the e-mail row that starts with a space.
  EXPECT_EQ((std::vector<std::string>{"a@b.cn", "x@y.org"}), U::validateEmailsWithString("a@b.cn,bad,x@y.org, c@d.com"));
}

// Two parsers read the same text and differ on the 0X prefix: the first accepts it, the second
// answers with the clear colour. Both ignore surrounding blanks and an optional #, and both give
// clear for anything other than six hexadecimal digits after the prefix.
TEST(CameraUtilities, ColoursFromHexadecimalText) {
  const ui::Color teal = ui::Color::colorWithRed(0x33 / 255.0, 0x99 / 255.0, 0xCC / 255.0, 1);
  const ui::Color clear = ui::Color::clearColor();
  struct Case {
    std::string text;
    ui::Color first, second;
  };
  // The first colour is what colorWithHexString must give, the second what colorWithHexString2
  // must give. In the last row the first parser takes off 0X and then #, leaving 3399CC.
  const Case cases[] = {
      {"3399CC", teal, teal},       {"#3399CC", teal, teal},   {"0X3399CC", teal, clear},
      {" 0x3399cc\n", teal, clear}, {"  3399cc ", teal, teal}, {"#39C", clear, clear},
      {"3399C", clear, clear},      {"3399CG", clear, clear},  {"#3399CC00", clear, clear},
      {"", clear, clear},           {"0X#3399CC", teal, clear},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.first, U::colorWithHexString(c.text)) << "\"" << c.text << "\"";
    EXPECT_EQ(c.second, U::colorWithHexString2(c.text)) << "\"" << c.text << "\"";
  }
  // The way back yields upper-case digits behind a #: a red of 0.2 times 255 is 51, which is 33 in
  // hexadecimal.
  EXPECT_EQ("#3399CC", U::changeUIColorToRGB(teal));
  EXPECT_EQ("#FF0000", U::changeUIColorToRGB(ui::Color::redColor()));
  // One-digit values are padded, so three joined channels fill six digits.
  EXPECT_EQ("00", U::ToHex(0));
  EXPECT_EQ("0A", U::ToHex(10));
  EXPECT_EQ("FF", U::ToHex(255));
}

TEST(CameraUtilities, StatusKeys) {
  // One key alone gets a translation, so status 11 proves that the table is consulted, while the
  // other statuses come back as their bare keys.
  fnd::setLocalizationTable({{"PPPPStatusOnline", "Online"}});
  const std::pair<int, const char*> cases[] = {
      {0, "PPPPStatusConnecting"},      {2, "PPPPStatusConnecting"},      {1, "PPPPStatusInitialing"},
      {3, "PPPPStatusConnectFailed"},   {4, "PPPPStatusDisconnected"},    {5, "PPPPStatusInvalidID"},
      {6, "CameraIsNotOnline"},         {7, "PPPPStatusConnectTimeout"},  {8, "PPPPStatusInvalidUserPwd"},
      {9, "PPPPStatusInvalidApp"},      {10, "PPPPStatusExceedMaxUser"},  {11, "Online"},
      {12, "PPPPStatusUnknown"},        {-1, "PPPPStatusUnknown"},        {0xFFFFFF, "PPPPStatusUnknown"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(text, U::getP2PCameraStatusString(status)) << status;
  fnd::setLocalizationTable({{"March", "March"}});
  EXPECT_EQ("March", U::getTheEnglisMonthString(3));
  EXPECT_EQ("December", U::getTheEnglisMonthString(12));  // a missing key shows as itself
  // Months run from 1 to 12; a number just outside gives no value instead of a key.
  EXPECT_FALSE(U::getTheEnglisMonthString(0));
  EXPECT_FALSE(U::getTheEnglisMonthString(13));
  // The table is set through a free function and outlives this test, so it is emptied for the
  // tests that follow.
  fnd::setLocalizationTable({});
}

TEST(CameraUtilities, DeviceScreenAndLanguage) {
  EXPECT_EQ("iPhone 5C", U::deviceStringForMachine("iPhone5,4"));
  EXPECT_EQ("iPod Touch 3G", U::deviceStringForMachine("iPod3,1"));
  EXPECT_EQ("Simulator", U::deviceStringForMachine("x86_64"));
  // The two lookups treat an unlisted machine differently: this one returns the machine name
  // itself, whereas deviceTypeStringForMachine returns no value, as with iPhone7,1 below.
  EXPECT_EQ("aarch64", U::deviceStringForMachine("aarch64"));
  EXPECT_EQ("iphone 5s(Global)", U::deviceTypeStringForMachine("iPhone6,2"));
  EXPECT_EQ("iPod Touch 5G", U::deviceTypeStringForMachine("iPod5,1"));
  EXPECT_EQ("ipad mini (GSM+CDMA)", U::deviceTypeStringForMachine("iPad2,7"));
  EXPECT_FALSE(U::deviceTypeStringForMachine("iPhone7,1"));
  // The host's own machine name varies, so the result is compared with the lookup by name and not
  // with fixed text.
  EXPECT_EQ(U::deviceStringForMachine(U::machineName()), U::deviceString());

  struct Res {
    bool tablet;
    double scale, height;
    int expected;
  };
  // Tablets depend on the scale alone here: 5 at scale 2, otherwise 4. Phones below scale 2 give
  // 1. At scale 2 the height decides: 240 points (480 pixels) give 1, 480 points (960 pixels) give
  // 2, and 481 or more give 3.
  const Res res[] = {{true, 2, 1024, 5}, {true, 0, 1024, 4}, {false, 0, 568, 1}, {false, 1, 480, 1},
                     {false, 2, 240, 1}, {false, 2, 480, 2}, {false, 2, 481, 3}, {false, 2, 568, 3}};
  for (const auto& r : res) EXPECT_EQ(r.expected, U::resolutionFor(r.tablet, r.scale, r.height)) << r.height;
  // The UI layer's phone: 320 x 568 points at scale 2.
  EXPECT_EQ(3, U::currentResolution());
  EXPECT_TRUE(U::isRunningOniPhone5());
  EXPECT_TRUE(U::isRunningOniPhone());
  EXPECT_FALSE(U::isIPad());
  EXPECT_FALSE(U::is43Version());

  // Chinese is split by script or region: Hans and CN give 0, while Hant, TW and HK give 1. An
  // encoding or @ suffix does not matter. Names that match no language share 9 with French.
  const std::pair<const char*, int> langs[] = {
      {"zh_CN.UTF-8", 0}, {"zh-Hans", 0}, {"zh_TW.UTF-8", 1}, {"zh_HK", 1}, {"zh-Hant-TW", 1}, {"en_US.UTF-8", 2},
      {"en", 2},          {"fa_IR", 3},   {"pt_BR.UTF-8", 4}, {"ja_JP", 5}, {"ko_KR", 6},       {"ru_RU", 7},
      {"de_DE@euro", 8},  {"fr_FR", 9},   {"C", 9},           {"", 9},
  };
  for (const auto& [lang, type] : langs) EXPECT_EQ(type, U::languageTypeFor(lang)) << lang;
}

TEST(CameraUtilities, DatesReadWithTheirZoneAndWrittenOnTheTwelveHourClock) {
  // timegm reads the fields as UTC whatever TZ says, so the expected instants don't depend on the
  // host. The struct counts years from 1900 and months from 0, hence the two subtractions.
  const auto at = [](int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&t));
  };
  EXPECT_EQ(at(2015, 3, 4, 5, 6, 7), U::stringToNSDate("2015-03-04 05:06:07 GMT"));
  // The offset is subtracted to reach UTC: 05:06:07 at +08:00 is 21:06:07 on the day before. A
  // negative offset adds instead, so -0530 gives 10:36:07 in the next check.
  EXPECT_EQ(at(2015, 3, 3, 21, 6, 7), U::stringToNSDate("2015-03-04 05:06:07 GMT+08:00"));
  EXPECT_EQ(at(2015, 3, 4, 10, 36, 7), U::stringToNSDate("2015-03-04 05:06:07 -0530"));
  EXPECT_EQ(at(2015, 3, 4, 10, 36, 7), U::stringToNSDate("2015-03-04 05:06:07 -05:30"));
  EXPECT_EQ(at(2015, 3, 3, 21, 6, 7), U::stringToNSDate("2015-03-04 05:06:07 GMT+8"));
  EXPECT_EQ(at(2015, 3, 4, 5, 6, 7), U::stringToNSDate("2015-03-04 05:06:07 UTC"));
  // Refused are days, months and hours out of range, a zone left out, an offset of 25 hours,
  // fields without their leading zero, a trailing space, and half-written offsets.
  for (const char* bad : {"2015-02-30 05:06:07 GMT", "2015-03-04 24:00:00 GMT", "2015-03-04 05:06:07",
                          "2015-03-04 05:06:07 GMT+25:00", "2015-3-4 05:06:07 GMT", "", "2015-03-04 05:06:07 GMT ",
                          "2015-03-04 05:06:07 +08", "2015-03-04 05:06:07 GMT+08:0", "2015-13-04 05:06:07 GMT"})
    EXPECT_FALSE(U::stringToNSDate(bad)) << bad;

  const char* oldTz = std::getenv("TZ");
  // The value is copied because the pointer from getenv may not survive the setenv below.
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC0", 1);
  // Makes the C library take up the new TZ. The written dates are in local time, so the zone is
  // pinned to UTC before comparing them.
  tzset();
  // Hour 15 is written as 03 and midnight as 12, with no morning or afternoon mark, so the text
  // alone can't tell the two halves of the day apart.
  EXPECT_EQ("2015-03-04 03-06-07", U::dateToNSString(at(2015, 3, 4, 15, 6, 7)));
  EXPECT_EQ("2015-03-04 12-00-00", U::dateToNSString(at(2015, 3, 4, 0, 0, 0)));
  // A TZ that was unset is removed again, since an empty TZ is not the same as none.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(CameraUtilities, PicturesOfBytes) {
  // 4 x 2 pixels of three bytes each make 24; the loop gives each byte its own value, from 0 to
  // 230, so a swapped channel or row would show.
  std::vector<uint8_t> rgb(24);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 10);
  auto image = U::getUIImage(rgb.data(), 4, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(4, image->width());
  EXPECT_EQ(2, image->height());
  // The source has three bytes a pixel and the picture four. Pixel 7 has its blue at source byte 7
  // * 3 + 2 = 23, worth 230, and at byte 7 * 4 + 2 in the picture.
  EXPECT_EQ(230, image->rgba()[7 * 4 + 2]);  // the last pixel's blue
  EXPECT_FALSE(U::getUIImage(nullptr, 4, 2));
  EXPECT_FALSE(U::getUIImage(rgb.data(), 0, 2));
  auto part = U::getImageFromImage(image, {4, 2}, ui::Rect(1, 0, 2, 2));
  ASSERT_TRUE(part);
  EXPECT_EQ(2, part->width());
  EXPECT_FALSE(U::getImageFromImage(nullptr, {4, 2}, ui::Rect(1, 0, 2, 2)));
}

// Gives each test its own data root and gathers the camera log in memory, so the tests can check
// both the files written and whether a refusal was logged.
class CameraUtilityFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testkit::enterCaseDataRoot("camera-utilities");
    U::setLog([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    // The log handler holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    U::setLog(nullptr);
    testkit::leaveCaseDataRoot(root);
  }
  fnd::Value readJson(const fs::path& file) {
    std::ifstream in(file);
    // The last argument turns exceptions off, so an unreadable file ends in a failed comparison
    // and not in a thrown error.
    return fnd::Value::parse(in, nullptr, false);
  }
  fs::path root;
  std::vector<std::string> logged;
};

TEST_F(CameraUtilityFiles, DictionaryFilesKeepTheirTextsUnderTheRootKey) {
  const fs::path file = fnd::documentsDirectory() / "cameras.plist";
  // The answer is false although the next line finds the file created with an empty dictionary, so
  // false is no sign here that creation failed.
  EXPECT_FALSE(U::createThePlistFile("cameras.plist"));
  EXPECT_EQ((fnd::Value{{U::kPlistRootKey, fnd::Value::object()}}), readJson(file));
  // The arguments are value, key, file: "hall" is stored under VIEW-1. Modify returns the whole
  // document, not just the changed entry.
  U::Modify("hall", "VIEW-1", "cameras.plist");
  fnd::Value v = U::Modify("yard", "VIEW-2", "cameras.plist");
  EXPECT_EQ("yard", v[U::kPlistRootKey]["VIEW-2"]);
  EXPECT_FALSE(U::createThePlistFile("cameras.plist"));  // an existing file stays
  v = U::Delete("VIEW-1", "cameras.plist");
  EXPECT_EQ((fnd::Value{{U::kPlistRootKey, {{"VIEW-2", "yard"}}}}), v);
  EXPECT_EQ(v, readJson(file));
  // A missing file starts empty; nothing is left beside the file.
  EXPECT_EQ("1", U::Modify("1", "k", "other.plist")[U::kPlistRootKey]["k"]);
  size_t files = 0;
  for (auto& e : fs::directory_iterator(fnd::documentsDirectory())) files += e.is_regular_file() ? 1 : 0;
  // Only cameras.plist and other.plist may remain; a side file left by a write would raise the
  // count.
  EXPECT_EQ(2u, files);
}

TEST_F(CameraUtilityFiles, DamagedDictionaryFilesAreLeftAsTheyAre) {
  // Cut short, not an object, a root that is no dictionary, empty, nested too deep to write back,
  // larger than a dictionary file can be.
  const std::string damaged[] = {"{\"QVMRoot\": {\"a\": \"1\"", "[1, 2]", "{\"QVMRoot\": 5}", "",
                                 "{\"QVMRoot\": {\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}}",
                                 "{\"QVMRoot\": {\"a\": \"" + std::string(2 << 20, 'x') + "\"}}"};
  for (const auto& text : damaged) {
    // Two of the texts are thousands of characters or more, so the trace shows just their
    // beginning.
    SCOPED_TRACE(text.substr(0, 40));
    const fs::path file = fnd::documentsDirectory() / "d.plist";
    { std::ofstream(file) << text; }
    // Cleared for each text, so the log line checked below must come from this one.
    logged.clear();
    EXPECT_TRUE(U::Modify("v", "k", "d.plist").is_null());
    EXPECT_TRUE(U::Delete("a", "d.plist").is_null());
    std::ifstream in(file);
    EXPECT_EQ(text, std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_FALSE(logged.empty());
  }
  // A file without the root key gets it and keeps what else it holds.
  { std::ofstream(fnd::documentsDirectory() / "e.plist") << "{\"other\": 1}"; }
  EXPECT_EQ((fnd::Value{{"other", 1}, {U::kPlistRootKey, {{"k", "v"}}}}), U::Modify("v", "k", "e.plist"));
  // A value that is no text cannot be written: the file stays as it was, no side file is left.
  U::Modify("\xff\xfe", "k2", "e.plist");
  // Writing the same entry again returns the current content: k2 is absent, so the refused value
  // reached neither the file nor this result.
  EXPECT_EQ((fnd::Value{{"other", 1}, {U::kPlistRootKey, {{"k", "v"}}}}), U::Modify("v", "k", "e.plist"));
  for (const auto& entry : fs::directory_iterator(fnd::documentsDirectory()))
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  // Names that leave the documents folder are refused.
  for (const char* name : {"../x.plist", "", "..", "a/b.plist"}) {
    EXPECT_TRUE(U::Modify("v", "k", name).is_null()) << name;
    EXPECT_FALSE(U::createThePlistFile(name));
  }
  EXPECT_FALSE(fs::exists(fnd::dataRoot() / "x.plist"));
}

TEST_F(CameraUtilityFiles, ChatFoldersSpaceAndDownloads) {
  const fs::path base = fnd::documentsDirectory() / "SavechatLog";
  // Asking for the path also creates the folder, which the next check relies on.
  EXPECT_EQ(base.string(), U::userDocPath());
  EXPECT_TRUE(fs::is_directory(base));
  // Kind 2 names the image folder, 1 the voice folder, and 0 the friend's folder itself.
  EXPECT_EQ((base / "chatLog" / "42" / "image").string(), U::chatCachePathWithFriendId("42", 2));
  EXPECT_EQ((base / "chatLog" / "42" / "voice").string(), U::chatCachePathWithFriendId("42", 1));
  EXPECT_EQ((base / "chatLog" / "7").string(), U::chatCachePathWithFriendId("7", 0));
  EXPECT_TRUE(fs::is_directory(base / "chatLog" / "42" / "voice"));
  // An id that is no folder name names nothing, and deletes nothing.
  EXPECT_EQ("", U::chatCachePathWithFriendId("..", 2));
  EXPECT_EQ("", U::chatCachePathWithFriendId("../../x", 1));
  EXPECT_FALSE(U::deleteFriendChatCacheWithFriendId(".."));
  // Followed literally, ".." would lead out of chatLog to the folder above and take every friend's
  // files along, so friend 42's folder must still stand.
  EXPECT_TRUE(fs::is_directory(base / "chatLog" / "42"));
  EXPECT_TRUE(U::deleteFriendChatCacheWithFriendId("42"));
  EXPECT_FALSE(fs::exists(base / "chatLog" / "42"));
  EXPECT_TRUE(fs::exists(base / "chatLog" / "7"));
  EXPECT_TRUE(U::deleteAllFriendChatDoc());
  EXPECT_FALSE(fs::exists(base / "chatLog"));
  // Deleting a path that does not exist counts as success.
  EXPECT_TRUE(U::deleteWithContentPath((root / "nothing-here").string()));

  EXPECT_GT(U::getSystemTotalSpace(), 0);
  EXPECT_LE(U::getSystemFreeSpace(), U::getSystemTotalSpace());
  double freeSpace = -1, totalSpace = -1;
  // Two conversions mean that both numbers were read and the text between them matched. The
  // tolerance below allows for the digits lost in printing.
  EXPECT_EQ(2, std::sscanf(U::getsystempFreeSpace().c_str(), "freeSpace=%lf G totalSpace=%lf G", &freeSpace,
                           &totalSpace));
  EXPECT_NEAR(U::getSystemTotalSpace(), totalSpace, 1e-5);

  const std::string downloads = U::getDefaultDownFileDir();
  EXPECT_EQ((fnd::libraryDirectory() / "smarthome").string(), downloads);
  EXPECT_TRUE(fs::is_directory(downloads));
  EXPECT_TRUE(fnd::isExcludedFromBackup(downloads));
}

// Once the SDK is set up, FFmpeg's warnings join the camera log and its notes are dropped: a person
// running the application sees none of them on standard error.
TEST(CameraUtilities, SdkSetUpSendsFFmpegWarningsToTheCameraLogOnly) {
  std::vector<std::string> media;
  // Keeps the media lines alone, since set-up may log other things. The handler refers to a local
  // vector, so it is removed before the test ends.
  U::setLog([&](const std::string& line) {
    if (line.rfind("media: ", 0) == 0) media.push_back(line);
  });
  // Text already buffered must go out to the real standard error before descriptor 2 is
  // redirected, or it would be counted as printed by the SDK.
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  ::dup2(::fileno(err), 2);
  const int level = av_log_get_level();
  // At this level FFmpeg itself lets the note through, so its absence from the log must come from
  // the SDK's handling.
  av_log_set_level(AV_LOG_INFO);
  QVMCamera::initSDK();
  av_log(nullptr, AV_LOG_INFO, "a note\n");
  av_log(nullptr, AV_LOG_WARNING, "a warning\n");
  av_log_set_level(level);
  QVMCamera::deInitializeSDK();
  U::setLog(nullptr);
  // Pushes buffered text into the temporary file while descriptor 2 still points there; after the
  // dup2 below it would escape the check.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The redirected descriptor shares this file's position, which stands after whatever was
  // written, so reading must start again from the beginning.
  std::fseek(err, 0, SEEK_SET);
  std::string printed;
  // An int is needed to tell EOF from a byte of 0xFF.
  for (int c; (c = std::fgetc(err)) != EOF;) printed.push_back(static_cast<char>(c));
  std::fclose(err);
  // The log line carries the prefix but not the newline that ended FFmpeg's message.
  EXPECT_EQ(media, (std::vector<std::string>{"media: a warning"}));
  EXPECT_EQ(printed, "");
}

TEST(CameraUtilities, HardwareAddress) {
  EXPECT_EQ("00:00:00:00:00:00", U::getMacAddressOf("lo"));
  EXPECT_EQ("if_nametoindex failure", U::getMacAddressOf("no-such-if"));
  // Forty characters exceed what an interface name can hold on Linux; the answer is the same as
  // for an unknown name.
  EXPECT_EQ("if_nametoindex failure", U::getMacAddressOf(std::string(40, 'e')));
  // Depends on the host's network, so either failure text is accepted as well as an address.
  const std::string mac = U::getMacAddress();
  unsigned b[6];
  // Catches trailing text: any character after the sixth pair would make sscanf return 7 instead
  // of 6. The size of 17 is six pairs and five colons, which rules out one-digit parts.
  char end;
  EXPECT_TRUE(mac == "if_nametoindex failure" || mac == "sysctl msgBuffer failure" ||
              (mac.size() == 17 && std::sscanf(mac.c_str(), "%2X:%2X:%2X:%2X:%2X:%2X%c", &b[0], &b[1], &b[2], &b[3],
                                               &b[4], &b[5], &end) == 6))
      << mac;
}

}  // namespace
