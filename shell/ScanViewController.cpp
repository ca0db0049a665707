/*
 * Runs a camera capture under a sweeping line and turns the first metadata delivery into one
 * delegate call. viewDidLoad builds the frame, the line and its timer once, while viewWillAppear
 * builds a new chain of device, input, output, session and preview. A delivery sets finished_,
 * which blocks both later deliveries and later captures, then stops everything, reports and pops.
 */
#include "shell/ScanViewController.h"

#include <chrono>
#include <cstdio>

#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

ui::Rect screenBounds() { return ui::Screen::mainScreen().bounds(); }

}  // namespace

ScanViewController::~ScanViewController() {
  timer_.cancel();
  if (session) session->stopRunning();
}

// On a 568-point screen this is (568 - 280) / 2 = 144, so the band runs from 144 to 424.
double ScanViewController::bandTop() const { return (screenBounds().size.height - kBandHeight) / 2; }

void ScanViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  const double W = screenBounds().size.width, H = screenBounds().size.height;
  view()->setBackgroundColor(ui::Color::clearColor());

  // At 300 points high, the frame picture reaches 10 points past the band above and below.
  auto frame = std::make_shared<ui::ImageView>(ui::Rect(10, (H - 300) / 2, W - 20, 300));
  frame->setImage(ui::Image::imageNamed("pick_bg"));
  view()->addSubview(frame);

  upOrdown = false;
  num = 0;
  line = std::make_shared<ui::ImageView>(ui::Rect(50, bandTop(), W - 100, 2));
  line->setImage(ui::Image::imageNamed("line"));
  view()->addSubview(line);

  // The timer holds the scanner weakly: a closed scanner is released, and its timer then stops.
  std::weak_ptr<ScanViewController> weak = self<ScanViewController>();
  timer_ = fnd::MainQueue::main().repeat(std::chrono::milliseconds(20), [weak] {
    if (auto s = weak.lock()) s->animation1();
  });
}

void ScanViewController::animation1() {
  const double W = screenBounds().size.width;
  if (!upOrdown) {
    ++num;
    line->setFrame(ui::Rect(50, bandTop() + 2 * num, W - 100, 2));
    if (2 * num == kBandHeight) upOrdown = true;
  } else {
    --num;
    line->setFrame(ui::Rect(50, bandTop() + 2 * num, W - 100, 2));
    if (num == 0) upOrdown = false;
  }
}

void ScanViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (!finished_) setupCamera();
}

void ScanViewController::setupCamera() {
  // A new capture for every appearance; the previous one stops and its preview goes first.
  if (session) session->stopRunning();
  if (preview) preview->removeFromSuperlayer();

  device = svc::CaptureDevice::defaultDeviceWithMediaType(svc::kMediaTypeVideo);
  std::string error;
  input = svc::CaptureDeviceInput::deviceInputWithDevice(device, &error);
  if (!input) std::fprintf(stderr, "ScanViewController: no camera input (%s)\n", error.c_str());

  output = std::make_shared<svc::MetadataOutput>();
  // Deliveries are asked for on the main queue, where the callback can change views and finished_
  // without a lock.
  output->setMetadataObjectsDelegate(self<ScanViewController>(), &fnd::MainQueue::main());

  session = std::make_shared<svc::CaptureSession>();
  session->setSessionPreset(svc::kCaptureSessionPresetHigh);
  if (session->canAddInput(input)) session->addInput(input);
  if (session->canAddOutput(output)) session->addOutput(output);
  output->setMetadataObjectTypes({svc::kMetadataObjectTypeQRCode});

  const double W = screenBounds().size.width;
  preview = svc::VideoPreviewLayer::layerWithSession(session);
  preview->setVideoGravity(svc::LayerVideoGravity::ResizeAspectFill);
  preview->setFrame(ui::Rect(20, bandTop(), W - 40, kBandHeight));
  // Index 0 puts the preview beneath the frame and the line, which viewDidLoad has already added.
  view()->layer().insertSublayer(preview, 0);

  session->startRunning();
}

// May run more than once for one scanner: on the delivery, again when the pop makes the view
// disappear, and the destructor stops both once more. The timer is started only in viewDidLoad, so
// the line does not move again after this.
void ScanViewController::stopCapture() {
  if (session) session->stopRunning();
  timer_.cancel();
}

void ScanViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Leaving the stack (the back button, or the pop after a result): the capture and the line
  // stop, so nothing keeps the closed scanner running.
  auto* nav = navigationController();
  bool inStack = false;
  // The whole stack is searched, not just its top, so a scanner merely covered by another screen
  // keeps running. Having no navigation controller counts as having left.
  if (nav) {
    for (const auto& vc : nav->viewControllers()) inStack = inStack || vc.get() == this;
  }
  if (!inStack) stopCapture();
}

void ScanViewController::didOutputMetadataObjects(svc::MetadataOutput&,
                                                  const std::vector<svc::MetadataObject>& metadataObjects,
                                                  svc::CaptureConnection*) {
  if (finished_) return;  // one result per scanner
  // Set before the delegate is called, so a delivery arriving during that call is ignored. An
  // empty delivery uses up the single result too and reports none.
  finished_ = true;
  std::optional<std::string> stringValue;
  if (!metadataObjects.empty()) stringValue = metadataObjects.front().stringValue;
  stopCapture();
  auto keep = self<ScanViewController>();  // the pop below may release the scanner
  if (delegate) delegate->didReciveScanResult(stringValue);
  // The delegate may have navigated already; popping without this check could then remove some
  // other screen.
  if (auto* nav = navigationController(); nav && nav->topViewController().get() == this) {
    nav->popViewControllerAnimated(true);
  }
}
