// The QR scanner: a full-screen reader that hands the text of the first QR code it sees to its
// delegate and closes itself. A form creates it in code, sets `delegate` and pushes it without
// animation, once the camera permission is neither restricted nor denied.
//
// One result per scanner: after the first delivery the capture stops and later deliveries are
// ignored. Leaving it with the back button stops the capture and the line's timer too, so a
// closed scanner is released.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/main_queue.h"
#include "platform/services/capture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

class ScanCodeDelegate {
 public:
  virtual ~ScanCodeDelegate() = default;
  // The code's text, or none when the delivery held no code.
  virtual void didReciveScanResult(const std::optional<std::string>& result) = 0;
};

class ScanViewController : public ui::ViewController, public svc::MetadataOutputObjectsDelegate {
 public:
  // The capture, as set up by the last appearance.
  std::shared_ptr<svc::CaptureDevice> device;
  std::shared_ptr<svc::CaptureDeviceInput> input;
  std::shared_ptr<svc::MetadataOutput> output;
  std::shared_ptr<svc::CaptureSession> session;
  std::shared_ptr<svc::VideoPreviewLayer> preview;
  std::shared_ptr<ui::ImageView> line;
  // Held strongly: the form that opened the scanner.
  std::shared_ptr<ScanCodeDelegate> delegate;

  // The line's sweep: moving up, and its step count (0 to 140).
  bool upOrdown = false;
  int num = 0;

  ~ScanViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void didOutputMetadataObjects(svc::MetadataOutput& output,
                                const std::vector<svc::MetadataObject>& metadataObjects,
                                svc::CaptureConnection* connection) override;

  // One step of the line, every 0.02 s.
  void animation1();
  bool timerRunning() const { return timer_.pending(); }
  bool finished() const { return finished_; }

  // The band the line sweeps: from y0 = (H - 280) / 2, 280 points high.
  static constexpr double kBandHeight = 280;

 private:
  void setupCamera();
  void stopCapture();
  double bandTop() const;

  fnd::TimerHandle timer_;
  bool finished_ = false;
};
