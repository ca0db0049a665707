// Snapshots: the camera's JPEG becomes the 160 x 120 head picture and "snapshot.jpg" in the
// camera's folder, then goes to the delegates.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMComFunUtil.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-client/picture_bounds.h"
#include "platform/foundation/notification_center.h"

namespace fs = std::filesystem;

ui::ImagePtr QVMCamera::imageWithImage(const ui::ImagePtr& image, ui::Size size) {
  if (!image) return nullptr;
  auto drawn = image->drawnInSize(size);
  if (!drawn) return nullptr;
  std::vector<uint8_t> jpeg = drawn->jpegData(0.0001);
  return ui::Image::imageWithData(jpeg);
}

void QVMCamera::saveSnapshot(const ui::ImagePtr& image, const std::string& did) {
  if (!image) return;
  const std::string folder = QVMComFunUtil::getDefaultFolderInDocumentForDid(did);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    QVMComFunUtil::log("snapshot of " + did + " not saved: no camera folder");
    return;
  }
  std::vector<uint8_t> jpeg = image->jpegData(1.0);
  if (jpeg.empty()) return;
  // Written beside the old picture and renamed over it, so a reader never sees half a file.
  const fs::path target = fs::path(folder) / "snapshot.jpg";
  const fs::path temporary = fs::path(folder) / "snapshot.jpg.tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      QVMComFunUtil::log("snapshot of " + did + " not saved: cannot write " + temporary.string());
      return;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    QVMComFunUtil::log("snapshot of " + did + " not saved: cannot replace " + target.string());
  }
}

void QVMCamera::dealTheCallbackSnapPictureResponse(const char* data, uint32_t size) {
  // Too short to be a picture.
  if (size <= 19 || !data) return;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  // Only the 160 x 120 head picture is kept: the reply is decoded at the decoder's smallest scale
  // that still gives that much, its size read from its header first. A picture that even so
  // would be larger than any camera sends, or that does not decode whole, leaves the head picture
  // and the saved one as they were (this runs on the command thread, under the camera's lock).
  if (auto picture = ui::Image::imageWithDataScaled(std::span<const uint8_t>(bytes, size), {160, 120},
                                                    camera_picture::kMaxPixels)) {
    if (auto small = imageWithImage(picture, {160, 120})) {
      m_imgForDeviceHead = small;
      saveSnapshot(small, m_sDID_);
    }
  }
  const std::string did = m_sDID_;
  const int length = static_cast<int>(size);
  camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didSucceedSnapshotNotifyData,
                        [&](auto& d) { d.didSucceedSnapshotNotify(did, bytes, length, this); });
  camera_delegate::call(m_snapPictureDelegate, QVMSnapPictureProtocol::Method::QVMSnapPictureProtocol_didSucceedSnapshotNotify,
                        [&](auto& d) { d.QVMSnapPictureProtocol_didSucceedSnapshotNotify(did, bytes, length, this); });
  fnd::NotificationCenter::defaultCenter().post(kQVMNotificationSucceedGetOneSnapImage, this,
                                                fnd::Value{{"uid", did}});
}
