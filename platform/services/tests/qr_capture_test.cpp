// The QR capture: ZBar decoding of pictures made with a real QR encoder, and the capture session
// that feeds it, on virtual time (the global queue then runs on the main queue's thread).
#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/services/capture.h"
#include "platform/services/qr_decoder.h"
#include "testkit/services/qr_pictures.h"

namespace {

using svc::QrDecoder;

TEST(QrDecoder, TextsArriveAsTheyWereWritten) {
  const std::string thousand = [] {
    std::string s;
    // Cycles through the 90 characters from '!' to 'z', all printable ASCII, so the long text
    // stays valid UTF-8.
    for (int i = 0; i < 1000; ++i) s.push_back(char('!' + i % 90));
    return s;
  }();
  const std::vector<std::string> texts = {
      "HOST0001", thousand, "智能家居主机", "café", "&", "a&b&c", " leading and trailing ",
  };
  QrDecoder decoder;
  for (const auto& text : texts) {
    auto picture = testkit::qrPicture(text, text.size() > 200 ? 3 : 4);
    ASSERT_TRUE(picture) << text;
    // Comparing the whole list also fails if one code is reported twice.
    EXPECT_EQ(decoder.scan(*picture), std::vector<std::string>{text}) << text;
  }
}

TEST(QrDecoder, BytesThatAreNotUtf8AreReadAsLatin1) {
  QrDecoder decoder;
  // 0xE9 opens a three-byte UTF-8 sequence but a space follows, so the whole text is read as
  // Latin-1. 0xE9 then becomes C3 A9 and 0xA9 becomes C2 A9.
  auto picture = testkit::qrPicture("caf\xE9 \xA9", 4);
  ASSERT_TRUE(picture);
  EXPECT_EQ(decoder.scan(*picture), std::vector<std::string>{"café ©"});
  // 0xFF never occurs in UTF-8. Its top two bits give C3 and its low six give BF, which is "ÿ".
  EXPECT_EQ(svc::textFromCodeBytes("\xFF"), "ÿ");
  EXPECT_EQ(svc::textFromCodeBytes("plain"), "plain");
}

TEST(QrDecoder, OnlyQrCodesAreReported) {
  QrDecoder decoder;
  // This picture holds a real barcode of another kind, so an empty result shows that the scanner's
  // symbology settings work, which the blank frames cannot show.
  EXPECT_TRUE(decoder.scan(*testkit::ean13Picture("400638133393")).empty());
  EXPECT_TRUE(decoder.scan(*testkit::blankFrame(640, 480)).empty());
  EXPECT_TRUE(decoder.scan(*testkit::blankFrame(1, 1, 0)).empty());
  // A code on a camera-sized frame is still found.
  auto framed = testkit::onFrame(*testkit::qrPicture("HOST0001", 3), 1280, 720);
  EXPECT_EQ(decoder.scan(*framed), std::vector<std::string>{"HOST0001"});
}

TEST(QrDecoder, PlanesOfTheWrongSizeGiveNothing) {
  QrDecoder decoder;
  auto picture = testkit::qrPicture("HOST0001", 4);
  auto luma = svc::lumaOf(*picture);
  const int w = picture->width(), h = picture->height();
  // The untouched plane must decode first; otherwise the empty results below would prove nothing.
  EXPECT_EQ(decoder.scanLuma(luma, w, h), std::vector<std::string>{"HOST0001"});
  EXPECT_TRUE(decoder.scanLuma(std::span(luma).first(luma.size() - 1), w, h).empty());  // truncated
  EXPECT_TRUE(decoder.scanLuma(luma, w, h + 1).empty());                                // oversized claim
  EXPECT_TRUE(decoder.scanLuma(luma, 0, h).empty());
  // Two negative sides multiply back to the right size, so only the sign check can turn this one
  // away.
  EXPECT_TRUE(decoder.scanLuma(luma, -w, -h).empty());
  EXPECT_TRUE(decoder.scanLuma({}, 0, 0).empty());
  // A torn picture: the lower half of the code replaced by noise-free white.
  std::vector<uint8_t> torn = luma;
  // The plane keeps its full size, so it passes the size check and the scanner itself must find
  // nothing. Rows run top to bottom, so the second half of the bytes is the lower half of the
  // picture.
  std::fill(torn.begin() + torn.size() / 2, torn.end(), 255);
  EXPECT_TRUE(decoder.scanLuma(torn, w, h).empty());
}

// Keeps each delivery as its own entry, so tests can tell two deliveries of one code from one
// delivery of two.
class Recorder : public svc::MetadataOutputObjectsDelegate {
 public:
  std::vector<std::vector<svc::MetadataObject>> deliveries;
  void didOutputMetadataObjects(svc::MetadataOutput&, const std::vector<svc::MetadataObject>& objects,
                                svc::CaptureConnection*) override {
    deliveries.push_back(objects);
  }
};

// Builds a complete capture chain for each test: an installed picture source, its input, an output
// set to QR codes and a session joining them. The session is left stopped, so a test that expects
// codes must start it.
class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    device = svc::CaptureDevice::installPictureSource();
    input = svc::CaptureDeviceInput::deviceInputWithDevice(device);
    output = std::make_shared<svc::MetadataOutput>();
    output->setMetadataObjectsDelegate(recorder, nullptr);
    session = std::make_shared<svc::CaptureSession>();
    session->setSessionPreset(svc::kCaptureSessionPresetHigh);
    ASSERT_TRUE(session->canAddInput(input));
    session->addInput(input);
    ASSERT_TRUE(session->canAddOutput(output));
    session->addOutput(output);
    output->setMetadataObjectTypes({svc::kMetadataObjectTypeQRCode});
  }
  // The source and the permission are set through static functions and outlive the fixture, so
  // both are put back for the next test.
  void TearDown() override {
    svc::CaptureDevice::removePictureSource();
    svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Authorized);
  }
  std::vector<std::string> texts(std::size_t delivery) const {
    std::vector<std::string> out;
    for (const auto& o : recorder->deliveries.at(delivery)) {
      EXPECT_EQ(o.type, svc::kMetadataObjectTypeQRCode);
      out.push_back(o.stringValue.value_or("<none>"));
    }
    return out;
  }
  void idle() { fnd::MainQueue::main().runUntilIdle(); }

  // Declared first, so virtual time is in place before the other members are built and is removed
  // only after they are destroyed.
  fnd::VirtualTime time;
  // The output holds its delegate weakly, so this member is what keeps the recorder alive during a
  // test.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<svc::CaptureDevice> device;
  std::shared_ptr<svc::CaptureDeviceInput> input;
  std::shared_ptr<svc::MetadataOutput> output;
  std::shared_ptr<svc::CaptureSession> session;
};

TEST_F(Capture, TheDeviceExistsOnlyOnceASourceIsInstalled) {
  EXPECT_EQ(svc::CaptureDevice::defaultDeviceWithMediaType(svc::kMediaTypeVideo), device);
  EXPECT_EQ(svc::CaptureDevice::defaultDeviceWithMediaType(svc::kMediaTypeAudio), nullptr);
  svc::CaptureDevice::removePictureSource();
  EXPECT_EQ(svc::CaptureDevice::defaultDeviceWithMediaType(svc::kMediaTypeVideo), nullptr);
  std::string error;
  EXPECT_EQ(svc::CaptureDeviceInput::deviceInputWithDevice(nullptr, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // One input per session; an output once.
  EXPECT_FALSE(session->canAddInput(input));
  // SetUp has already added this input and output, so offering them again must be refused.
  EXPECT_FALSE(session->canAddOutput(output));
  EXPECT_FALSE(session->canAddInput(nullptr));

  EXPECT_EQ(svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo),
            svc::AuthorizationStatus::Authorized);
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Denied);
  EXPECT_EQ(svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo),
            svc::AuthorizationStatus::Denied);
}

TEST_F(Capture, CodesReachTheDelegateOnlyWhileTheSessionRuns) {
  // The session takes no frame while stopped, and starting it later must not bring this one back:
  // the first delivery below is "HOST0001".
  device->captureFrame(testkit::qrPicture("before"));  // not running: dropped
  idle();
  EXPECT_TRUE(recorder->deliveries.empty());

  session->startRunning();
  device->captureFrame(testkit::qrPicture("HOST0001"));
  EXPECT_TRUE(recorder->deliveries.empty());  // decoded on the global queue, delivered later
  idle();
  ASSERT_EQ(recorder->deliveries.size(), 1u);
  EXPECT_EQ(texts(0), std::vector<std::string>{"HOST0001"});

  // Frames without a code, damaged or empty frames report nothing.
  device->captureFrame(testkit::blankFrame(320, 240));
  device->captureFrame(nullptr);
  device->captureFrame(std::make_shared<ui::Image>(0, 0, std::vector<uint8_t>{}));
  idle();
  // Still one: a frame without codes causes no delivery at all, not an empty one.
  EXPECT_EQ(recorder->deliveries.size(), 1u);

  // Stopped while a frame is being decoded: its codes are dropped.
  device->captureFrame(testkit::qrPicture("late"));
  // Stopping comes before the queue is run, so the frame was accepted while running but its result
  // arrives at a stopped session.
  session->stopRunning();
  idle();
  EXPECT_EQ(recorder->deliveries.size(), 1u);
}

// Three frames are offered before any work is done. One is being decoded and there is a single
// waiting place, so the session falls behind by at most one frame.
TEST_F(Capture, ANewerFrameReplacesTheOneWaiting) {
  session->startRunning();
  device->captureFrame(testkit::qrPicture("first"));   // in flight
  device->captureFrame(testkit::qrPicture("second"));  // waits
  device->captureFrame(testkit::qrPicture("third"));   // replaces "second"
  idle();
  ASSERT_EQ(recorder->deliveries.size(), 2u);
  EXPECT_EQ(texts(0), std::vector<std::string>{"first"});
  EXPECT_EQ(texts(1), std::vector<std::string>{"third"});
  // "first" and "third" make two decoded frames; "second" is counted as replaced and never
  // decoded.
  EXPECT_EQ(session->counters().decoded, 2u);
  EXPECT_EQ(session->counters().replaced, 1u);
}

TEST_F(Capture, NothingIsReportedWithoutTheQrTypeOrToAReleasedDelegate) {
  output->setMetadataObjectTypes({"org.gs1.EAN-13"});  // not available: left out
  // The unavailable type is filtered out when set, leaving an empty list, and an empty list means
  // no codes are reported.
  EXPECT_TRUE(output->metadataObjectTypes().empty());
  session->startRunning();
  device->captureFrame(testkit::qrPicture("HOST0001"));
  idle();
  EXPECT_TRUE(recorder->deliveries.empty());

  output->setMetadataObjectTypes({svc::kMetadataObjectTypeQRCode});
  device->captureFrame(testkit::qrPicture("HOST0001"));
  // Released after the frame is taken but before its result is delivered, so delivery meets an
  // expired delegate. With the recorder gone there is nothing left to assert; the rest of the test
  // passes by running to its end.
  recorder.reset();  // the delegate is held weakly
  idle();
  // A released session takes no more frames and leaves nothing behind.
  device->captureFrame(testkit::qrPicture("HOST0001"));
  // The session goes while its frame is still pending, so the queued work has to cope with its
  // absence.
  session.reset();
  idle();
  // The device outlives the session, and offering it a frame with no session left must have no
  // effect.
  device->captureFrame(testkit::qrPicture("HOST0001"));
  idle();
}

}  // namespace
