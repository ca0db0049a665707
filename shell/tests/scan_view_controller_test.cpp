// The QR scanner as a person uses it: a form pushes it, the camera (a picture source) sees a code,
// the text reaches the form and the scanner closes.
#include <gtest/gtest.h>

#include "platform/services/capture.h"
#include "shell/ScanViewController.h"
#include "testkit/services/qr_pictures.h"
#include "testkit/ui/ui_probe.h"

namespace {

class Form : public ui::ViewController, public ScanCodeDelegate {
 public:
  // An entry of std::nullopt records a delivery without a code, so the tests can tell "called with
  // nothing" from "not called", which leaves the vector empty.
  std::vector<std::optional<std::string>> results;
  void didReciveScanResult(const std::optional<std::string>& result) override { results.push_back(result); }
};

class Scanner : public ::testing::Test {
 protected:
  // The picture source goes in before a scanner is opened, because a scanner opened without one
  // gets a null input, as the last test shows.
  void SetUp() override {
    camera = svc::CaptureDevice::installPictureSource();
    probe.show(form);
  }
  void TearDown() override { svc::CaptureDevice::removePictureSource(); }

  std::shared_ptr<ScanViewController> open() {
    auto scanner = std::make_shared<ScanViewController>();
    scanner->delegate = form;
    probe.navigation()->pushViewController(scanner, false);
    probe.runUntilIdle();
    return scanner;
  }
  // A failed ASSERT_TRUE leaves just this helper, not the calling test, which then goes on without
  // a frame.
  void see(const ui::ImagePtr& picture) {
    ASSERT_TRUE(picture);
    camera->captureFrame(picture);
    probe.runUntilIdle();
  }

  testkit::UiProbe probe;
  std::shared_ptr<Form> form = std::make_shared<Form>();
  std::shared_ptr<svc::CaptureDevice> camera;
};

TEST_F(Scanner, TheFirstCodesTextReachesTheFormUnchangedAndTheScannerCloses) {
  const std::string thousand(1000, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HOST0001", "HOST0001"},
      {thousand, thousand},
      {"智能家居", "智能家居"},
      {"café", "café"},
      {"&", "&"},
      {"caf\xE9", "café"},  // Latin-1 bytes arrive as UTF-8
  };
  for (const auto& [written, read] : cases) {
    // The form is shared by the cases, so earlier results are dropped to let the count of 1 below
    // speak for this case alone.
    form->results.clear();
    // The pointer open() returns is a temporary, so the test holds no strong reference; keeping
    // one would make the expired() check below fail.
    std::weak_ptr<ScanViewController> weak = open();
    ASSERT_EQ(probe.stackDepth(), 2u);
    // size() counts bytes, so the 1000-byte text passes 3 and the short ones pass 4.
    see(testkit::qrPicture(written, written.size() > 200 ? 3 : 4));
    ASSERT_EQ(form->results.size(), 1u) << written;
    EXPECT_EQ(form->results[0], read);
    probe.advance(0.35);
    EXPECT_EQ(probe.stackDepth(), 1u);
    EXPECT_TRUE(weak.expired()) << "a closed scanner is released";
  }
}

TEST_F(Scanner, OtherCodesAndEmptyFramesReportNothing) {
  auto scanner = open();
  see(testkit::ean13Picture("400638133393"));
  see(testkit::blankFrame(640, 480));
  // Neither picture may lead even to a std::nullopt entry: a blank frame differs from the empty
  // delivery below, which does report and close.
  EXPECT_TRUE(form->results.empty());
  EXPECT_EQ(probe.stackDepth(), 2u);
  EXPECT_TRUE(scanner->session->isRunning());
  // A delivery with no objects reports none and still closes the scanner.
  scanner->didOutputMetadataObjects(*scanner->output, {}, nullptr);
  probe.advance(0.35);
  ASSERT_EQ(form->results.size(), 1u);
  EXPECT_EQ(form->results[0], std::nullopt);
  EXPECT_EQ(probe.stackDepth(), 1u);
  EXPECT_FALSE(scanner->session->isRunning());
  EXPECT_FALSE(scanner->timerRunning());
}

TEST_F(Scanner, OneResultPerScannerWhateverElseArrives) {
  auto scanner = open();
  // Both frames are captured before the loop is run to idle, so the second must not add a result
  // after the first.
  camera->captureFrame(testkit::qrPicture("FIRST"));
  camera->captureFrame(testkit::qrPicture("SECOND"));
  probe.runUntilIdle();
  // A late delivery (already on its way) is ignored too: it would pop the form.
  scanner->didOutputMetadataObjects(*scanner->output, {{svc::kMetadataObjectTypeQRCode, "THIRD"}}, nullptr);
  probe.advance(1);
  EXPECT_EQ(form->results, (std::vector<std::optional<std::string>>{"FIRST"}));
  EXPECT_EQ(probe.stackDepth(), 1u);
  EXPECT_EQ(probe.topScreen(), form);
}

TEST_F(Scanner, TheLineSweepsTheBandDownAndBack) {
  auto scanner = open();
  // y0 is 144. The line starts there, is at 284 after 1.4 and at 424 after 2.8, then needs another
  // 2.8 to be back at 144.
  const double y0 = (568 - 280) / 2.0;
  EXPECT_EQ(scanner->line->frame(), ui::Rect(50, y0, 320 - 100, 2));
  probe.advance(1.4);
  EXPECT_DOUBLE_EQ(scanner->line->frame().origin.y, y0 + 140);
  probe.advance(1.4);
  EXPECT_DOUBLE_EQ(scanner->line->frame().origin.y, y0 + 280);
  EXPECT_TRUE(scanner->upOrdown);
  probe.advance(2.8);
  EXPECT_DOUBLE_EQ(scanner->line->frame().origin.y, y0);
  EXPECT_FALSE(scanner->upOrdown);
  // The preview sits under everything, over the band.
  ASSERT_FALSE(scanner->view()->layer().sublayers().empty());
  EXPECT_EQ(scanner->view()->layer().sublayers().front(), scanner->preview);
  EXPECT_EQ(scanner->preview->frame(), ui::Rect(20, y0, 280, 280));
  EXPECT_EQ(scanner->preview->videoGravity(), svc::LayerVideoGravity::ResizeAspectFill);
  EXPECT_EQ(scanner->session->sessionPreset(), svc::kCaptureSessionPresetHigh);
}

TEST_F(Scanner, LeavingWithoutACodeStopsEverythingAndReleasesIt) {
  std::weak_ptr<ScanViewController> weak;
  std::shared_ptr<svc::CaptureSession> session;
  {
    auto scanner = open();
    weak = scanner;
    // The session is held on its own so that its state can still be read once the scanner is gone;
    // the block's end drops the test's strong reference to the scanner.
    session = scanner->session;
  }
  ASSERT_TRUE(session->isRunning());
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.35);
  EXPECT_EQ(probe.stackDepth(), 1u);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(session->isRunning());
  // The picture source is still installed here, and time moves on afterwards, so a late result
  // would have its chance to show up.
  see(testkit::qrPicture("HOST0001"));
  probe.advance(3);
  EXPECT_TRUE(form->results.empty());

  // Leaving stops the camera and the line itself, not only the release: a scanner something still
  // holds (here the test) sees nothing once it has left the stack.
  auto held = open();
  ASSERT_TRUE(held->session->isRunning());
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.35);
  EXPECT_EQ(probe.stackDepth(), 1u);
  EXPECT_FALSE(held->session->isRunning());
  EXPECT_FALSE(held->timerRunning());
  see(testkit::qrPicture("HOST0001"));
  probe.advance(3);
  EXPECT_TRUE(form->results.empty());
}

TEST_F(Scanner, WithoutACameraTheScannerStillOpensAndCanBeLeft) {
  // This undoes what SetUp installed, and it has to happen before open() for the scanner to find
  // no camera.
  svc::CaptureDevice::removePictureSource();
  auto scanner = open();
  EXPECT_EQ(scanner->input, nullptr);
  EXPECT_TRUE(scanner->session->inputs().empty());
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.35);
  EXPECT_EQ(probe.stackDepth(), 1u);
}

}  // namespace
