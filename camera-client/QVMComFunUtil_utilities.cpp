// The camera layer's utilities other than the camera folders: device and screen names, texts and
// values, colours, status texts, pictures, small dictionary files, chat-cache folders, the Wi-Fi
// hardware address and free space.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <sstream>
#include <system_error>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMComFunUtil.h"
#include "platform/foundation/files.h"
#include "platform/foundation/localization.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

// Tested before a file name or friend id is joined to a folder: ".." or a slash would lead out of
// that folder, and a zero byte would cut the path short in C calls.
bool isSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Characters, not bytes: a UTF-8 text's code points.
size_t characterCount(const std::string& text) {
  // Continuation bytes have the form 10xxxxxx and are skipped: a letter stored as C3 A9 counts
  // once, for C3. Malformed text is not detected.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Plain ASCII ranges, so the locale plays no part and the bytes of a multi-byte character are
// never taken for letters.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The backslash belongs to this set, so containsSpecialChars finds it, while isValidPasswordChars
// takes it out again.
constexpr std::string_view kSpecialChars = "~!@#$%^&*_-+=`|\\(){}[]:;\"'<>,.?/";

}  // namespace

// ---- device and screen ----

std::string QVMComFunUtil::machineName() {
  utsname u{};
  // A failed call gives an empty name. deviceStringForMachine hands it back as it is,
  // deviceTypeStringForMachine answers none.
  if (uname(&u) != 0) return {};
  return u.machine;
}

std::string QVMComFunUtil::deviceStringForMachine(const std::string& m) {
  // Built once on the first call and never changed afterwards, so lookups from several threads
  // need no lock.
  static const std::map<std::string, std::string> names = {
      {"iPhone1,1", "iPhone 1G"},       {"iPhone1,2", "iPhone 3G"},       {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},        {"iPhone3,2", "Verizon iPhone 4"}, {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,2", "iPhone 5"},        {"iPhone5,3", "iPhone 5C"},       {"iPhone5,4", "iPhone 5C"},
      {"iPhone6,2", "iPhone 5S"},       {"iPod1,1", "iPod Touch 1G"},     {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},     {"iPod4,1", "iPod Touch 4G"},     {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},     {"iPad2,2", "iPad 2 (GSM)"},      {"iPad2,3", "iPad 2 (CDMA)"},
      {"iPad2,5", "iPad mini"},         {"i386", "Simulator"},            {"x86_64", "Simulator"},
  };
  auto it = names.find(m);
  return it == names.end() ? m : it->second;
}

std::string QVMComFunUtil::deviceString() { return deviceStringForMachine(machineName()); }

// Here an unknown name is not passed through. The texts are a set of their own as well:
// "iPhone1,1" is "iPhone 2G" here and "iPhone 1G" in deviceStringForMachine.
std::optional<std::string> QVMComFunUtil::deviceTypeStringForMachine(const std::string& m) {
  static const std::map<std::string, std::string> names = {
      {"i386", "iPhone Simulator"},
      {"x86_64", "iPhone Simulator"},
      {"iPhone1,1", "iPhone 2G"},
      {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4(GSM)"},
      {"iPhone3,2", "iPhone 4(GSM Rev A)"},
      {"iPhone3,3", "iPhone 4(CDMA)"},
      {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,1", "iPhone 5(GSM)"},
      {"iPhone5,2", "iPhone 5(GSM+CDMA)"},
      {"iPhone5,3", "iPhone 5c(GSM)"},
      {"iPhone5,4", "iPhone 5c(Global)"},
      {"iPhone6,1", "iphone 5s(GSM)"},
      {"iPhone6,2", "iphone 5s(Global)"},
      {"iPod1,1", "iPod Touch 1G"},
      {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},
      {"iPod4,1", "iPod Touch 4G"},
      {"iPod5,1", "iPod Touch 5G"},
      {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2(WiFi)"},
      {"iPad2,2", "iPad 2(GSM)"},
      {"iPad2,3", "iPad 2(CDMA)"},
      {"iPad2,4", "iPad 2(WiFi + New Chip)"},
      {"iPad3,1", "iPad 3(WiFi)"},
      {"iPad3,2", "iPad 3(GSM+CDMA)"},
      {"iPad3,3", "iPad 3(GSM)"},
      {"iPad3,4", "iPad 4(WiFi)"},
      {"iPad3,5", "iPad 4(GSM)"},
      {"iPad3,6", "iPad 4(GSM+CDMA)"},
      {"iPad2,5", "iPad mini (WiFi)"},
      {"iPad2,6", "iPad mini (GSM)"},
      {"iPad2,7", "ipad mini (GSM+CDMA)"},
  };
  auto it = names.find(m);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> QVMComFunUtil::getCurrentDeviceTypeString() {
  return deviceTypeStringForMachine(machineName());
}

int QVMComFunUtil::resolutionFor(bool tablet, double scale, double height) {
  if (tablet) return scale > 0 ? 5 : 4;
  // The height comes in points and the limits are in pixels. 480 points at scale 2 are 960 pixels,
  // not above the limit, so 2; 568 points at scale 2 are 1136 pixels, so 3.
  if (scale <= 0 || height * scale <= 480) return 1;
  return height * scale > 960 ? 3 : 2;
}

// rfind with position 0 can match only at the very beginning, so this is a prefix test: a longer
// model text that starts with "iPad" counts too.
bool QVMComFunUtil::isIPad() { return ui::Device::currentDevice().model().rfind("iPad", 0) == 0; }

int QVMComFunUtil::currentResolution() {
  const ui::Screen& screen = ui::Screen::mainScreen();
  return resolutionFor(isIPad(), screen.scale(), screen.bounds().size.height);
}

// Class 3 is given to any non-tablet screen above 960 pixels, so taller phones answer true as
// well, not one model alone.
bool QVMComFunUtil::isRunningOniPhone5() { return currentResolution() == 3; }

bool QVMComFunUtil::isRunningOniPhone() { return !isIPad(); }

// The limit is 4.5, so every version number below it answers true, not just 4.3.
bool QVMComFunUtil::is43Version() { return ui::Device::currentDevice().systemVersionNumber() < 4.5; }

// ---- texts and values ----

int QVMComFunUtil::languageTypeFor(const std::string& lang) {
  // "zh_TW.UTF-8", "pt_BR", "de_DE@euro", "en"; a script may stand in place of the region.
  std::string l = lang.substr(0, lang.find_first_of(".@"));
  // With one separator "zh-Hant" and "zh_TW" split alike. "zh_TW.UTF-8" has already lost its
  // encoding and now gives the language "zh" and the rest "TW", hence 1.
  std::replace(l.begin(), l.end(), '-', '_');
  const std::string language = l.substr(0, l.find('_'));
  const std::string rest = l.find('_') == std::string::npos ? std::string() : l.substr(l.find('_') + 1);
  if (language == "zh") {
    // A region may follow the script, as in "Hant_HK", hence the prefix test. A region alone
    // decides only when no script is named: "zh_Hans_HK" leaves the rest "Hans_HK", matches
    // nothing here and gives 0.
    const bool traditional = rest == "Hant" || rest.rfind("Hant_", 0) == 0 || rest == "TW" || rest == "HK" ||
                             rest == "MO";
    return traditional ? 1 : 0;
  }
  static const std::map<std::string, int> types = {{"en", 2}, {"fa", 3}, {"pt", 4}, {"ja", 5},
                                                   {"ko", 6}, {"ru", 7}, {"de", 8}};
  auto it = types.find(language);
  return it == types.end() ? 9 : it->second;
}

int QVMComFunUtil::getCurrentLanguageType() {
  // getenv returns null when LANG is not set. That is read as empty text, which matches no
  // language and gives 9.
  const char* lang = std::getenv("LANG");
  return languageTypeFor(lang ? lang : "");
}

std::optional<std::string> QVMComFunUtil::getTheEnglisMonthString(int month) {
  static const char* const keys[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
  // Must come before the lookup, because month - 1 is used as the index without a further test.
  if (month < 1 || month > 12) return std::nullopt;
  return fnd::localized(keys[month - 1]);
}

// One or more of A-Z a-z 0-9 . _ % + -, "@", one or more of A-Z a-z 0-9 . -, ".", 2 to 4 letters.
bool QVMComFunUtil::validateEmailWithString(const std::string& text) {
  // The split is at the first "@". A second one falls into the domain and is refused there, as the
  // domain's character set does not hold it.
  const size_t at = text.find('@');
  if (at == 0 || at == std::string::npos) return false;
  const std::string local = text.substr(0, at), domain = text.substr(at + 1);
  const bool localOk = std::all_of(local.begin(), local.end(), [](char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || std::string_view("._%+-").find(c) != std::string_view::npos;
  });
  const bool domainOk = std::all_of(domain.begin(), domain.end(), [](char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-';
  });
  if (!localOk || !domainOk) return false;
  // The ending letters follow the last dot, with something before that dot.
  const size_t dot = domain.rfind('.');
  // For the domain "x.y.info" the last dot is at 3 and the ending "info" has four letters, which
  // passes. A dot at the very end leaves an empty ending, which the length test refuses.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ending = domain.substr(dot + 1);
  return ending.size() >= 2 && ending.size() <= 4 && std::all_of(ending.begin(), ending.end(), isAsciiLetter);
}

std::vector<std::string> QVMComFunUtil::validateEmailsWithString(const std::string& text) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  // The parts are not trimmed: after "a comma and a space" the next part starts with that space
  // and fails the address test. Parts that fail are left out without a sign to the caller.
  while (std::getline(in, part, ','))
    if (validateEmailWithString(part)) out.push_back(part);
  return out;
}

bool QVMComFunUtil::validateSimplePhoneWithString(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // Punctuation is skipped wherever it stands and only the digits are counted: "(012)345-6789"
    // collects ten and passes, the same text with a space in it fails at once.
    if (isAsciiDigit(c))
      digits += c;
    else if (c != '(' && c != ')' && c != '-' && c != '.')
      return false;
  }
  return digits.size() == 10;
}

bool QVMComFunUtil::isPasswordValid(const std::string& text) {
  // The length counts characters, but the letter and digit tests know ASCII only: an accented
  // letter adds to the length and does not serve as the required letter.
  const size_t n = characterCount(text);
  return n >= 6 && n <= 32 && containsChar(text) && containsDigit(text);
}

bool QVMComFunUtil::isLength8More(const std::string& text) { return characterCount(text) > 7; }

bool QVMComFunUtil::containsChar(const std::string& text) {
  return std::any_of(text.begin(), text.end(), isAsciiLetter);
}

bool QVMComFunUtil::containsUpperAndLowerCase(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
         std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool QVMComFunUtil::containsDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), isAsciiDigit);
}

bool QVMComFunUtil::containsSpecialChars(const std::string& text) {
  return text.find_first_of(kSpecialChars) != std::string::npos;
}

bool QVMComFunUtil::isValidPasswordChars(const std::string& text) {
  // all_of is true for an empty range, so empty text has to be refused here.
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || (c != '\\' && c != '\0' && kSpecialChars.find(c) != std::string::npos);
  });
}

bool QVMComFunUtil::isStringContainSpecailChar(const std::string& text) {
  return text.find_first_of("&\\'\"") != std::string::npos;
}

bool QVMComFunUtil::isStringContainSpecailChar2(const std::string& text) {
  return text.find_first_of("&'") != std::string::npos;
}

namespace {

// Reads exactly n decimal digits at pos.
bool digits(std::string_view t, size_t& pos, size_t n, int& out) {
  // On failure pos stays where it was, while out may already hold the digits read so far. Callers
  // use out only after success.
  if (pos + n > t.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!isAsciiDigit(t[pos + i])) return false;
    out = out * 10 + (t[pos + i] - '0');
  }
  pos += n;
  return true;
}

bool literal(std::string_view t, size_t& pos, std::string_view what) {
  // substr clips at the end of the text, so a rest that is too short simply compares unequal. pos
  // may equal the length but not exceed it, or substr throws.
  if (t.substr(pos, what.size()) != what) return false;
  pos += what.size();
  return true;
}

// "GMT", "UTC", either followed by "+8", "+08", "+0800" or "+08:00"; or "+0800", "+08:00".
// Seconds east of UTC.
std::optional<long> zoneOffset(std::string_view z) {
  size_t pos = 0;
  // A failed literal does not move pos, so the second name is tried at the same place.
  const bool named = literal(z, pos, "GMT") || literal(z, pos, "UTC");
  if (pos == z.size()) return named ? std::optional<long>(0) : std::nullopt;
  if (z[pos] != '+' && z[pos] != '-') return std::nullopt;
  const long sign = z[pos++] == '-' ? -1 : 1;
  int hours = 0, minutes = 0;
  // Two hour digits are taken when the second character after the sign is a digit, otherwise one:
  // "GMT+0800" reads 08, "GMT+8" and "GMT+8:00" read 8.
  const size_t hourDigits = pos + 1 < z.size() && isAsciiDigit(z[pos + 1]) ? 2 : 1;
  // Without a name in front the short forms are refused: "+8" here, and "+08" further down because
  // its minutes are absent.
  if (!named && hourDigits != 2) return std::nullopt;
  if (!digits(z, pos, hourDigits, hours)) return std::nullopt;
  if (pos < z.size()) {
    if (z[pos] == ':') ++pos;
    if (!digits(z, pos, 2, minutes)) return std::nullopt;
  } else if (!named) {
    return std::nullopt;
  }
  // Text left over after the minutes makes the whole zone unreadable, just like a value out of
  // range.
  if (pos != z.size() || hours > 18 || minutes > 59) return std::nullopt;
  // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" gives -19800.
  return sign * (hours * 3600L + minutes * 60L);
}

}  // namespace

std::optional<fnd::SystemTime> QVMComFunUtil::stringToNSDate(const std::string& text) {
  std::string_view t = text;
  size_t pos = 0;
  std::tm tm{};
  int year = 0, month = 0;
  // Each call moves pos past its own field, and the || chain stops at the first one that does not
  // fit. The order of the calls is therefore the format itself, with fixed digit counts: a month
  // written as "3" fails.
  if (!digits(t, pos, 4, year) || !literal(t, pos, "-") || !digits(t, pos, 2, month) || !literal(t, pos, "-") ||
      !digits(t, pos, 2, tm.tm_mday) || !literal(t, pos, " ") || !digits(t, pos, 2, tm.tm_hour) ||
      !literal(t, pos, ":") || !digits(t, pos, 2, tm.tm_min) || !literal(t, pos, ":") ||
      !digits(t, pos, 2, tm.tm_sec) || !literal(t, pos, " "))
    return std::nullopt;
  const auto offset = zoneOffset(t.substr(pos));
  if (!offset) return std::nullopt;
  // tm counts years from 1900 and months from 0: 2024-03 is stored as 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  // timegm corrects its argument in place, so the fields as read are kept for the comparison.
  // Month 13 would come back as January of the next year and is caught that way.
  const std::tm asRead = tm;
  const time_t utc = timegm(&tm);
  // A day or time out of range (2023-02-30, 24:00:00) comes back changed.
  if (tm.tm_year != asRead.tm_year || tm.tm_mon != asRead.tm_mon || tm.tm_mday != asRead.tm_mday ||
      tm.tm_hour != asRead.tm_hour || tm.tm_min != asRead.tm_min || tm.tm_sec != asRead.tm_sec)
    return std::nullopt;
  // The text was read as if it were UTC, so an offset east of UTC is taken off: 08:00:00 at
  // "+08:00" is 00:00:00 UTC.
  return std::chrono::system_clock::from_time_t(utc - *offset);
}

std::string QVMComFunUtil::dateToNSString(fnd::SystemTime when) { return fnd::formatDate(when, "yyyy-MM-dd hh-mm-ss"); }

namespace {

std::string trimmedUpper(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string s = text.substr(b, e - b);
  // The cast matters: toupper and isspace are undefined for negative values other than EOF, which
  // a plain char above 0x7F can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

ui::Color colorOfSixDigits(const std::string& s) {
  // Because all six characters are known to be hexadecimal digits from here on, strtol below needs
  // no error check.
  if (s.size() != 6 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return ui::Color::clearColor();
  // "FF8000" splits into FF, 80 and 00, that is 255, 128 and 0, and gives the components 1.0,
  // about 0.502 and 0.0.
  auto part = [&](size_t i) { return std::strtol(s.substr(i, 2).c_str(), nullptr, 16) / 255.0; };
  return ui::Color::colorWithRed(part(0), part(2), part(4), 1.0);
}

}  // namespace

ui::Color QVMComFunUtil::colorWithHexString(const std::string& text) {
  std::string s = trimmedUpper(text);
  // The length is tested with the prefix still on. "#FFF" ends here; "#FFFFF" passes with six
  // characters and is refused by colorOfSixDigits, as five are left.
  if (s.size() < 6) return ui::Color::clearColor();
  // The text is in upper case by now, so "0x" is matched as well.
  if (s.rfind("0X", 0) == 0) s.erase(0, 2);
  if (s.rfind("#", 0) == 0) s.erase(0, 1);
  return colorOfSixDigits(s);
}

ui::Color QVMComFunUtil::colorWithHexString2(const std::string& text) {
  std::string s = trimmedUpper(text);
  if (s.size() < 6) return ui::Color::clearColor();
  // A leading "0X" stays on: "0XFF8000" still has eight characters and becomes the clear colour.
  if (s.rfind("#", 0) == 0) s.erase(0, 1);
  return colorOfSixDigits(s);
}

std::string QVMComFunUtil::ToHex(int value) {
  static const char digits[] = "0123456789ABCDEF";
  // Keeps both indices within the sixteen digits: 300 becomes 255 and gives "FF". 171 is 10 * 16 +
  // 11 and gives "AB".
  value = std::clamp(value, 0, 255);
  return {digits[value / 16], digits[value % 16]};
}

std::string QVMComFunUtil::changeUIColorToRGB(const ui::Color& c) {
  // Components outside 0 to 1 are clamped first, then rounded instead of cut off: 0.5 * 255 =
  // 127.5 becomes 128, written "80".
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return "#" + ToHex(byte(c.red)) + ToHex(byte(c.green)) + ToHex(byte(c.blue));
}

std::string QVMComFunUtil::getP2PCameraStatusString(int status) {
  // Stays in force for any code the switch does not list. A camera that is connected but not yet
  // online still reads as connecting.
  const char* key = "PPPPStatusUnknown";
  switch (status) {
    case CONNECT_STATUS_CONNECTING:
    case CONNECT_STATUS_CONNECTED: key = "PPPPStatusConnecting"; break;
    case CONNECT_STATUS_INITIALING: key = "PPPPStatusInitialing"; break;
    case CONNECT_STATUS_CONNECT_FAILED: key = "PPPPStatusConnectFailed"; break;
    case CONNECT_STATUS_DISCONNECTED: key = "PPPPStatusDisconnected"; break;
    case CONNECT_STATUS_INVALID_ID: key = "PPPPStatusInvalidID"; break;
    case CONNECT_STATUS_DEVICE_NOT_ONLINE: key = "CameraIsNotOnline"; break;
    case CONNECT_STATUS_CONNECT_TIMEOUT: key = "PPPPStatusConnectTimeout"; break;
    case CONNECT_STATUS_INVALID_USER_PWD: key = "PPPPStatusInvalidUserPwd"; break;
    case CONNECT_STATUS_INVALID_APP: key = "PPPPStatusInvalidApp"; break;
    case CONNECT_STATUS_EXCEED_MAX_USER: key = "PPPPStatusExceedMaxUser"; break;
    case CONNECT_STATUS_ONLINE: key = "PPPPStatusOnline"; break;
    default: break;
  }
  return fnd::localized(key);
}

// ---- pictures ----

ui::ImagePtr QVMComFunUtil::getImageFromImage(const ui::ImagePtr& image, ui::Size, ui::Rect rect) {
  return image ? image->cropped(rect) : nullptr;
}

ui::ImagePtr QVMComFunUtil::getUIImage(const uint8_t* rgb, int width, int height) {
  if (!rgb || width <= 0 || height <= 0) return nullptr;
  // Multiplied as size_t, since 30000 x 30000 x 3 would overflow an int. Only the pointer is
  // tested, so the caller must really supply this many bytes.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  return ui::Image::fromRGB24(std::span<const uint8_t>(rgb, bytes), width, height);
}

// ---- small dictionary files ----

namespace {

std::mutex gPlistLock;  // one read-change-write at a time

// The file's object: null when it is missing, nullopt when it is there but unreadable.
std::optional<fnd::Value> readDictionaryFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return fnd::Value();
  // A settings dictionary is small: a larger file is damage, not something to read whole.
  constexpr std::uintmax_t kMaxDictionaryFile = 1 << 20;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxDictionaryFile) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // The project's reader refuses nesting too deep to write back and bytes that are no text.
  auto v = fnd::parse(text.str());
  // Well-formed JSON of another kind, such as a list, also counts as unreadable, which keeps
  // changeDictionaryFile from replacing it.
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

bool writeDictionaryFile(const fs::path& file, const fnd::Value& v) {
  static std::atomic<unsigned> counter{0};
  // A key or value that is no UTF-8 cannot be written as JSON: nothing is written, the file stays.
  std::string text;
  try {
    text = v.dump(2);
  } catch (const std::exception&) {
    return false;
  }
  // The process id and the counter keep the names of simultaneous writes apart. The side file lies
  // in the target's own folder, so the rename stays within one file system.
  const fs::path side = file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  {
    // The enclosing block closes the stream before the rename. The explicit flush brings out a
    // write error, such as a full disk, while it can still be tested.
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(side, ec);
      return false;
    }
  }
  std::error_code ec;
  // The rename replaces an existing file in one step, so a reader finds either the old content or
  // the new, never a half-written file.
  fs::rename(side, file, ec);
  if (ec) fs::remove(side, ec);
  return !ec;
}

// An empty path stands for a refused name. Both callers test for it before they take the lock.
fs::path dictionaryFile(const std::string& fileName) {
  if (!isSingleName(fileName)) {
    QVMComFunUtil::log("dictionary file: \"" + fileName + "\" is no file name of the documents folder");
    return {};
  }
  return fnd::documentsDirectory() / fileName;
}

// Reads the file, lets change() alter the root key's object and writes the file back.
template <class Change>
fnd::Value changeDictionaryFile(const std::string& fileName, Change change) {
  const fs::path file = dictionaryFile(fileName);
  if (file.empty()) return fnd::Value();
  // Held from the read to the write: otherwise two changes could start from the same old object
  // and the later one would undo the earlier.
  std::lock_guard<std::mutex> g(gPlistLock);
  auto read = readDictionaryFile(file);
  if (!read) {
    QVMComFunUtil::log("dictionary file: " + file.string() + " does not hold a dictionary; it is left as it is");
    return fnd::Value();
  }
  // A missing file starts as an empty object, so Modify also creates the file.
  fnd::Value v = read->is_null() ? fnd::Value::object() : *read;
  // root refers into v, so what change does to it is part of the object that is written and
  // returned.
  fnd::Value& root = v[QVMComFunUtil::kPlistRootKey];
  if (root.is_null()) root = fnd::Value::object();
  if (!root.is_object()) {
    QVMComFunUtil::log("dictionary file: " + file.string() + " has no dictionary under its root key; left as it is");
    return fnd::Value();
  }
  change(root);
  // A failed write is only logged. The caller still gets the changed object and cannot tell from
  // it whether the file took the change.
  if (!writeDictionaryFile(file, v)) QVMComFunUtil::log("dictionary file: cannot write " + file.string());
  return v;
}

}  // namespace

bool QVMComFunUtil::createThePlistFile(const std::string& fileName) {
  const fs::path file = dictionaryFile(fileName);
  if (file.empty()) return false;
  std::lock_guard<std::mutex> g(gPlistLock);
  std::error_code ec;
  // Tested under the lock, so a dictionary that Modify writes at the same moment is not replaced
  // by an empty one.
  if (!fs::exists(file, ec))
    if (!writeDictionaryFile(file, fnd::Value{{kPlistRootKey, fnd::Value::object()}}))
      log("dictionary file: cannot write " + file.string());
  return false;
}

fnd::Value QVMComFunUtil::Modify(const std::string& value, const std::string& key, const std::string& fileName) {
  return changeDictionaryFile(fileName, [&](fnd::Value& root) { root[key] = value; });
}

fnd::Value QVMComFunUtil::Delete(const std::string& key, const std::string& fileName) {
  return changeDictionaryFile(fileName, [&](fnd::Value& root) { root.erase(key); });
}

// ---- the Wi-Fi hardware address ----

std::string QVMComFunUtil::getMacAddressOf(const std::string& name) {
  // ifr_name has IFNAMSIZ bytes including the terminating zero, so the name must be shorter than
  // that for the memcpy below. if_nametoindex returns 0 for an interface that does not exist.
  if (name.size() >= IFNAMSIZ || if_nametoindex(name.c_str()) == 0) return "if_nametoindex failure";
  // Nothing is sent over this socket; ioctl merely needs a socket descriptor to ask about an
  // interface.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return "sysctl mgmtInfoBase failure";
  ifreq request{};
  // Copies no terminating zero; the zeroed structure supplies it.
  std::memcpy(request.ifr_name, name.data(), name.size());
  const int r = ioctl(fd, SIOCGIFHWADDR, &request);
  // Closed before the result is examined, so the failure path does not leak the descriptor.
  close(fd);
  if (r != 0) return "sysctl msgBuffer failure";
  // Read as unsigned bytes: where char is signed, a byte such as 0xAB would otherwise be widened
  // to a negative int and print as FFFFFFAB.
  const auto* a = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  // Six pairs of digits, five colons and the terminating zero: 12 + 5 + 1 = 18.
  char text[18];
  std::snprintf(text, sizeof text, "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

// The interface name is fixed; on a system without an "en0" the result is the text "if_nametoindex
// failure".
std::string QVMComFunUtil::getMacAddress() { return getMacAddressOf("en0"); }

// ---- chat-cache folders ----

namespace {

fs::path made(const fs::path& folder) {
  std::error_code ec;
  // create_directories also makes missing parents, so a friend's "image" folder can be asked for
  // before the folders above it exist. The path is returned even if this fails.
  if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
  if (ec) QVMComFunUtil::log("folder: cannot make " + folder.string() + ": " + ec.message());
  return folder;
}

// Goes through userDocPath, so merely asking for this path makes SavechatLog when it is missing,
// also on behalf of the delete methods.
fs::path chatLogFolder() { return fs::path(QVMComFunUtil::userDocPath()) / "chatLog"; }

}  // namespace

std::string QVMComFunUtil::userDocPath() { return made(fnd::documentsDirectory() / "SavechatLog").string(); }

std::string QVMComFunUtil::chatCachePathWithFriendId(const std::string& friendId, int type) {
  if (!isSingleName(friendId)) {
    log("chat cache: \"" + friendId + "\" is no folder name; nothing is kept for it");
    return {};
  }
  fs::path folder = chatLogFolder() / friendId;
  if (type == 2) folder /= "image";
  if (type == 1) folder /= "voice";
  return made(folder).string();
}

bool QVMComFunUtil::deleteWithContentPath(const std::string& path) {
  std::error_code ec;
  // An empty path names nothing, so it counts as already deleted.
  if (path.empty()) return true;
  fs::remove_all(path, ec);
  // remove_all does not treat a missing path as an error, so a second deletion answers true as
  // well. symlink_status looks at a link itself, so a link whose target is gone still counts as
  // being there.
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

bool QVMComFunUtil::deleteFriendChatCacheWithFriendId(const std::string& friendId) {
  // Must precede the join: an empty id would name the chatLog folder itself and ".." its parent,
  // and the recursive deletion would clear them.
  if (!isSingleName(friendId)) return false;
  return deleteWithContentPath((chatLogFolder() / friendId).string());
}

// Takes away chatLog with the folders of all friends and leaves SavechatLog;
// chatCachePathWithFriendId makes what is missing again.
bool QVMComFunUtil::deleteAllFriendChatDoc() { return deleteWithContentPath(chatLogFolder().string()); }

// ---- space ----

namespace {

constexpr double kGiB = 1073741824.0;

bool documentsSpace(double& freeBytes, double& totalBytes) {
  struct statvfs s {};
  if (statvfs(fnd::documentsDirectory().c_str(), &s) != 0) return false;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. 262144 blocks of 4096
  // bytes are 1073741824 bytes, one GiB. Converting before the multiplication avoids integer
  // overflow.
  freeBytes = static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
  totalBytes = static_cast<double>(s.f_blocks) * static_cast<double>(s.f_frsize);
  return true;
}

}  // namespace

double QVMComFunUtil::getSystemFreeSpace() {
  double f = 0, t = 0;
  // A failed query also gives 0, which a caller cannot tell from a full disk.
  return documentsSpace(f, t) ? f / kGiB : 0;
}

double QVMComFunUtil::getSystemTotalSpace() {
  double f = 0, t = 0;
  return documentsSpace(f, t) ? t / kGiB : 0;
}

std::string QVMComFunUtil::getsystempFreeSpace() {
  // The two numbers come from separate queries, so they may belong to slightly different moments.
  return fnd::format("freeSpace=%f G totalSpace=%f G", getSystemFreeSpace(), getSystemTotalSpace());
}

// ---- the download folder ----

std::string QVMComFunUtil::getDefaultDownFileDir() {
  static constexpr const char* kApplicationIdentifier = "smarthome";
  const bool five = ui::Device::currentDevice().systemVersionNumber() == 5.0;
  // The slash binds tighter than the conditional, so the identifier is appended to the library
  // folder only; on 5.0 the caches folder is used as it is.
  const fs::path folder = made(five ? fnd::cachesDirectory() : fnd::libraryDirectory() / kApplicationIdentifier);
  fnd::excludeFromBackup(folder);
  return folder.string();
}
