// Capture: the phone's camera as the QR scanners use it. A session takes pictures from a capture
// device through a device input and hands them to its metadata outputs, whose delegate hears the
// codes found, on the queue it chose.
//
// Here the camera is a picture source: the default video device exists only once a source has
// been installed (installPictureSource()), and whoever holds it feeds pictures with
// captureFrame(). Camera authorisation is Authorized unless a test sets another status.
//
// Decoding runs on the default global queue, one frame at a time per session: a frame that comes
// while another is being decoded waits, and a newer frame replaces a waiting one (a camera's
// pictures are only worth their latest). Codes reach the delegate's queue, and the delegate is
// called there only while the session is running, so nothing arrives after stopRunning().
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/ui/image.h"
#include "platform/ui/layer.h"

namespace svc {

inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";
inline constexpr const char* kMetadataObjectTypeQRCode = "org.iso.QRCode";
inline constexpr const char* kCaptureSessionPresetHigh = "CaptureSessionPresetHigh";

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class CaptureSession;

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
 public:
  // The user's answer for the media type (only video is asked for).
  static AuthorizationStatus authorizationStatusForMediaType(std::string_view mediaType);
  // Tests: the status every later question gets (Authorized until set).
  static void setAuthorizationStatus(AuthorizationStatus status);

  // The default device of the media type: the installed picture source for video, else none.
  static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(std::string_view mediaType);
  // Installs a picture source as the default video device (replacing any earlier one) and returns
  // it; removePictureSource() leaves the phone without a camera again.
  static std::shared_ptr<CaptureDevice> installPictureSource();
  static void removePictureSource();

  // Hands a picture to every running session that reads this device. Any thread; a null or empty
  // picture is dropped.
  void captureFrame(const ui::ImagePtr& picture);

  const std::string& localizedName() const { return name_; }
  std::string_view mediaType() const { return kMediaTypeVideo; }

  CaptureDevice() = default;

 private:
  friend class CaptureSession;
  void attach(const std::shared_ptr<CaptureSession>& session);
  void detach(const CaptureSession* session);

  std::string name_ = "Back Camera";
  std::mutex mutex_;
  std::vector<std::weak_ptr<CaptureSession>> sessions_;
};

class CaptureInput {
 public:
  virtual ~CaptureInput() = default;
};

class CaptureDeviceInput : public CaptureInput {
 public:
  // An input for the device; none for a null device, with the reason in *error when asked.
  static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(
      const std::shared_ptr<CaptureDevice>& device, std::string* error = nullptr);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}

 private:
  std::shared_ptr<CaptureDevice> device_;
};

class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;
};

// A code found in a picture: its type and its text (none when the code carries no text).
struct MetadataObject {
  std::string type;
  std::optional<std::string> stringValue;
};

// Stands for the link between an input and an output; sessions hand over none here.
class CaptureConnection;

class MetadataOutput;

class MetadataOutputObjectsDelegate {
 public:
  virtual ~MetadataOutputObjectsDelegate() = default;
  virtual void didOutputMetadataObjects(MetadataOutput& output,
                                        const std::vector<MetadataObject>& metadataObjects,
                                        CaptureConnection* connection) = 0;
};

class MetadataOutput : public CaptureOutput {
 public:
  // The delegate (held weakly) and the queue it is called on (the main queue when null).
  void setMetadataObjectsDelegate(std::weak_ptr<MetadataOutputObjectsDelegate> delegate,
                                  fnd::DispatchQueue* queue);
  std::shared_ptr<MetadataOutputObjectsDelegate> metadataObjectsDelegate() const;
  fnd::DispatchQueue* metadataObjectsCallbackQueue() const { return queue_; }

  // The types this output can report: QR codes.
  std::vector<std::string> availableMetadataObjectTypes() const;
  // Types it cannot report are left out (and logged). Nothing is reported until a type is set.
  void setMetadataObjectTypes(const std::vector<std::string>& types);
  const std::vector<std::string>& metadataObjectTypes() const { return types_; }
  bool reports(std::string_view type) const;

 private:
  std::weak_ptr<MetadataOutputObjectsDelegate> delegate_;
  fnd::DispatchQueue* queue_ = nullptr;
  std::vector<std::string> types_;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  CaptureSession();
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  const std::string& sessionPreset() const { return preset_; }
  void setSessionPreset(std::string preset) { preset_ = std::move(preset); }

  // An input is accepted once, and only one input per session; an output once.
  bool canAddInput(const std::shared_ptr<CaptureInput>& input) const;
  void addInput(const std::shared_ptr<CaptureInput>& input);
  bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
  void addOutput(const std::shared_ptr<CaptureOutput>& output);
  const std::vector<std::shared_ptr<CaptureInput>>& inputs() const { return inputs_; }
  const std::vector<std::shared_ptr<CaptureOutput>>& outputs() const { return outputs_; }

  // Main queue. Starting attaches the session to its input's device; stopping detaches it, and
  // codes of frames still being decoded are dropped.
  void startRunning();
  void stopRunning();
  bool isRunning() const;

  // Frames handed over by the device (any thread).
  void receiveFrame(const ui::ImagePtr& picture);

  // Frames decoded so far and frames replaced while waiting (diagnostics, tests).
  struct Counters {
    std::size_t decoded = 0;
    std::size_t replaced = 0;
  };
  Counters counters() const;

 private:
  struct Pipeline;
  void deliver(const std::vector<MetadataObject>& objects);

  std::string preset_;
  std::vector<std::shared_ptr<CaptureInput>> inputs_;
  std::vector<std::shared_ptr<CaptureOutput>> outputs_;
  std::shared_ptr<CaptureDevice> attachedDevice_;
  std::shared_ptr<Pipeline> pipeline_;
};

enum class LayerVideoGravity { Resize, ResizeAspect, ResizeAspectFill };

// The layer that shows what the session's camera sees.
class VideoPreviewLayer : public ui::Layer {
 public:
  static std::shared_ptr<VideoPreviewLayer> layerWithSession(std::shared_ptr<CaptureSession> session);
  const std::shared_ptr<CaptureSession>& session() const { return session_; }
  LayerVideoGravity videoGravity() const { return gravity_; }
  void setVideoGravity(LayerVideoGravity g) { gravity_ = g; }

 private:
  std::shared_ptr<CaptureSession> session_;
  LayerVideoGravity gravity_ = LayerVideoGravity::ResizeAspect;
};

}  // namespace svc
