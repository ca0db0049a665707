// The camera layer's file helpers: the per-camera folder in the documents folder (and its twin
// in the caches folder), the saved snapshot, and backup exclusion.
#pragma once

#include <functional>
#include <string>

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

  // Where the camera layer's diagnostic lines go (standard error by default).
  static void setLog(std::function<void(const std::string&)> log);
  static void log(const std::string& line);

 private:
  static bool markExcludedByVersion(const std::string& path);
};
