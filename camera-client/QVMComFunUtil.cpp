/*
 * Turns a camera's DID into a folder below the documents or caches folder, makes it on demand and
 * marks it as excluded from backup. Both folder getters go through cameraFolder, which refuses
 * names that would lead out of the base, and then through markExcludedByVersion. Diagnostic lines
 * go through log, whose sink is shared by the whole process and has its own mutex.
 */
#include "camera-client/QVMComFunUtil.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/files.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

std::mutex gLogLock;
std::function<void(const std::string&)> gLog;

bool isFolderName(const std::string& did) {
  return !did.empty() && did != "." && did != ".." && did.find('/') == std::string::npos &&
         did.find('\0') == std::string::npos;
}

std::string cameraFolder(const fs::path& base, const std::string& did) {
  if (!isFolderName(did)) {
    QVMComFunUtil::log("camera folder: \"" + did + "\" is no folder name; nothing is kept for it");
    return {};
  }
  fs::path folder = base / did;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
  // Tested again after the creation: a folder that another thread made in between counts as
  // success, a plain file of that name as failure.
  if (!fs::is_directory(folder, ec)) {
    QVMComFunUtil::log("camera folder: cannot make " + folder.string() + (ec ? ": " + ec.message() : ""));
    // The path comes back even when the folder could not be made, so a non-empty result does not
    // prove that it exists.
    return folder.string();
  }
  return folder.string();
}

}  // namespace

void QVMComFunUtil::setLog(std::function<void(const std::string&)> log) {
  std::lock_guard<std::mutex> g(gLogLock);
  gLog = std::move(log);
}

void QVMComFunUtil::log(const std::string& line) {
  // The sink runs with the lock held. It must not call log or setLog, since the mutex is not
  // recursive.
  std::lock_guard<std::mutex> g(gLogLock);
  if (gLog) {
    gLog(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string QVMComFunUtil::pathForDocumentsResource(const std::string& name) {
  static const fs::path documents = fnd::documentsDirectory();
  return (documents / name).string();
}

bool QVMComFunUtil::addSkipBackupAttributeToItemAtURL(const std::string& path) {
  return fnd::excludeFromBackup(path);
}

bool QVMComFunUtil::addSkipBackupAttributeToItemAtURL_iOS5_1(const std::string& path) {
  return fnd::excludeFromBackup(path);
}

bool QVMComFunUtil::markExcludedByVersion(const std::string& path) {
  const double version = ui::Device::currentDevice().systemVersionNumber();
  // Both branches end in the same platform call. Below 5.0 nothing is marked and the answer is
  // false.
  if (version > 5.0 && version < 5.1) return addSkipBackupAttributeToItemAtURL(path);
  if (version >= 5.0) return addSkipBackupAttributeToItemAtURL_iOS5_1(path);
  return false;
}

std::string QVMComFunUtil::getDefaultFolderInDocumentForDid(const std::string& did) {
  std::string folder = cameraFolder(fnd::documentsDirectory(), did);
  if (!folder.empty()) markExcludedByVersion(folder);
  return folder;
}

std::string QVMComFunUtil::getDefaultFolderInLibraryCacheForDid(const std::string& did) {
  std::string folder = cameraFolder(fnd::cachesDirectory(), did);
  if (!folder.empty()) markExcludedByVersion(folder);
  return folder;
}

ui::ImagePtr QVMComFunUtil::GetCameraSnapshotImage(const std::string& did) {
  if (!isFolderName(did)) return nullptr;
  return ui::Image::imageWithContentsOfFile(fnd::documentsDirectory() / did / "snapshot.jpg");
}

std::string QVMComFunUtil::getTheSystemDocumentDirPath() {
  std::string path = fnd::documentsDirectory().string();
  markExcludedByVersion(path);
  return path;
}

std::string QVMComFunUtil::getTheSystemLibraryCacheDirPath() {
  std::string path = fnd::cachesDirectory().string();
  markExcludedByVersion(path);
  return path;
}
