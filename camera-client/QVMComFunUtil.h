// The camera layer's utilities: the per-camera folder in the documents folder (and its twin in
// the caches folder), the saved snapshot and backup exclusion; device and screen names, the
// preferred language, text checks, colours from hexadecimal text, status texts, small dictionary
// files, chat-cache folders, the Wi-Fi hardware address and free space. No state but the cached
// documents path; every method may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

class QVMComFunUtil {
 public:
  // The documents folder joined with name (the documents path is looked up once).
  static std::string pathForDocumentsResource(const std::string& name);
  // documents/<did>: made when missing and marked as excluded from backup. A DID that is not a
  // single folder name ("", ".", "..", or holding '/') names no folder: "" (logged).
  static std::string getDefaultFolderInDocumentForDid(const std::string& did);
  static std::string getDefaultFolderInLibraryCacheForDid(const std::string& did);
  // "snapshot.jpg" of the camera's folder; null when there is none (the folder is not made).
  static ui::ImagePtr GetCameraSnapshotImage(const std::string& did);
  // Both mark the item excluded from backup (the platform keeps one marking).
  static bool addSkipBackupAttributeToItemAtURL(const std::string& path);
  static bool addSkipBackupAttributeToItemAtURL_iOS5_1(const std::string& path);
  // The documents and caches folders, marked as excluded from backup.
  static std::string getTheSystemDocumentDirPath();
  static std::string getTheSystemLibraryCacheDirPath();

  // ---- device and screen ----
  // The hardware's machine name (uname) as a display name; an unknown name comes back as it is.
  static std::string deviceString();
  static std::string deviceStringForMachine(const std::string& machine);
  // The machine name in the longer table of display names; none for a name not in it.
  static std::optional<std::string> getCurrentDeviceTypeString();
  static std::optional<std::string> deviceTypeStringForMachine(const std::string& machine);
  static std::string machineName();
  // 1 to 5 by the main screen: a tablet 5 with a scale, else 4; a phone 1 without a scale or at
  // 480 pixels high or less, 3 above 960, else 2.
  static int currentResolution();
  static int resolutionFor(bool tablet, double scale, double heightInPoints);
  static bool isRunningOniPhone5();
  static bool isRunningOniPhone();
  static bool isIPad();
  static bool is43Version();

  // ---- texts and values ----
  // The first preferred language (LANG): "zh-Hans" 0, "zh-Hant" 1, "en" 2, "fa" 3, "pt" 4,
  // "ja" 5, "ko" 6, "ru" 7, "de" 8, any other 9.
  static int getCurrentLanguageType();
  static int languageTypeFor(const std::string& lang);
  // The localised name of month 1 to 12; none for other numbers.
  static std::optional<std::string> getTheEnglisMonthString(int month);
  static bool validateEmailWithString(const std::string& text);
  // The comma-separated parts that are e-mail addresses, in order.
  static std::vector<std::string> validateEmailsWithString(const std::string& text);
  // Ten digits, written with nothing but digits, parentheses, hyphens and dots.
  static bool validateSimplePhoneWithString(const std::string& text);
  // 6 to 32 characters with at least one letter and one digit.
  static bool isPasswordValid(const std::string& text);
  static bool isLength8More(const std::string& text);
  static bool containsChar(const std::string& text);
  static bool containsUpperAndLowerCase(const std::string& text);
  static bool containsDigit(const std::string& text);
  static bool containsSpecialChars(const std::string& text);
  // Only Latin letters, digits and the special characters but the backslash (not empty).
  static bool isValidPasswordChars(const std::string& text);
  // Holds "&", a backslash, "'" or a double quote / "&" or "'".
  static bool isStringContainSpecailChar(const std::string& text);
  static bool isStringContainSpecailChar2(const std::string& text);
  // "yyyy-MM-dd HH:mm:ss" and a zone ("GMT", "GMT+08:00", "+0800"); none when it does not read.
  static std::optional<fnd::SystemTime> stringToNSDate(const std::string& text);
  // "yyyy-MM-dd hh-mm-ss", local time on the 12-hour clock.
  static std::string dateToNSString(fnd::SystemTime when);
  // Six hexadecimal digits RRGGBB (trimmed, any case; a leading "0X" and then "#" dropped) as an
  // opaque colour; anything else is the clear colour. The second form drops only a leading "#".
  static ui::Color colorWithHexString(const std::string& text);
  static ui::Color colorWithHexString2(const std::string& text);
  // "#RRGGBB" of the colour's components.
  static std::string changeUIColorToRGB(const ui::Color& color);
  // Two upper-case hexadecimal digits of 0 to 255.
  static std::string ToHex(int value);
  // The localised text of a connection status.
  static std::string getP2PCameraStatusString(int status);

  // ---- pictures ----
  static ui::ImagePtr getImageFromImage(const ui::ImagePtr& image, ui::Size subImageSize, ui::Rect subImageRect);
  // A picture of packed RGB24 bytes (width x height x 3, copied); null for no bytes.
  static ui::ImagePtr getUIImage(const uint8_t* rgb, int width, int height);

  // ---- small dictionary files and chat folders ----
  // Files in the documents folder holding one JSON object: kPlistRootKey and, under it, an object
  // of texts. Written whole to a side file that then takes the file's place.
  static constexpr const char* kPlistRootKey = "QVMRoot";
  // Writes the file with an empty dictionary when it is not there; false in any case.
  static bool createThePlistFile(const std::string& fileName);
  // Sets (or removes) a key under the root key and writes the file; returns the file's whole
  // object. A file that is there but not such an object is left as it is: null is returned.
  static fnd::Value Modify(const std::string& value, const std::string& key, const std::string& fileName);
  static fnd::Value Delete(const std::string& key, const std::string& fileName);
  // The Wi-Fi interface's hardware address "%.2X:...", or the reason it could not be read.
  static std::string getMacAddress();
  static std::string getMacAddressOf(const std::string& interfaceName);
  // documents/SavechatLog, made when missing.
  static std::string userDocPath();
  // SavechatLog/chatLog/<friend id>/ (and "image/" for type 2, "voice/" for type 1), made when
  // missing. A friend id that is not a single folder name names no folder: "".
  static std::string chatCachePathWithFriendId(const std::string& friendId, int type);
  static bool deleteFriendChatCacheWithFriendId(const std::string& friendId);
  static bool deleteAllFriendChatDoc();
  // True when nothing is at the path afterwards.
  static bool deleteWithContentPath(const std::string& path);
  // Free and total size of the documents file system in GiB.
  static std::string getsystempFreeSpace();
  static double getSystemFreeSpace();
  static double getSystemTotalSpace();
  // Library/<application identifier> (the caches folder on system 5.0), made when missing and
  // excluded from backup.
  static std::string getDefaultDownFileDir();

  // Where the camera layer's diagnostic lines go (standard error by default).
  static void setLog(std::function<void(const std::string&)> log);
  static void log(const std::string& line);

 private:
  static bool markExcludedByVersion(const std::string& path);
};
