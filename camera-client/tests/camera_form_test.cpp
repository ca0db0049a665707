// The camera entry form through the probe against the home-host simulator: what it sends, the
// DID's 20 characters (typed, pasted, scanned), the scanner permission, and the host's replies.
#include <gtest/gtest.h>

#include "camera-client/MonitoringViewController.h"
#include "camera-client/register_screens.h"
#include "platform/foundation/localization.h"
#include "platform/services/capture.h"
#include "platform/ui/storyboard.h"
#include "testkit/host/signed_in_phone.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;

class CameraFormIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Storyboard::resetRegistry();
    registerCameraClientScreens();
    phone = SignedInPhone::signIn(host);
    ASSERT_TRUE(phone);
    root = std::make_shared<ui::ViewController>();
    probe.show(root);
  }
  void TearDown() override {
    svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Authorized);
    probe.setRoot(nullptr);
    phone.reset();
    ui::Storyboard::resetRegistry();
  }
  std::shared_ptr<MonitoringViewController> open(int64_t opration, std::shared_ptr<IpcamerModel> model = nullptr,
                                                 int64_t index = 0) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)->instantiateViewControllerWithIdentifier("Monitoring");
    auto inputs = std::dynamic_pointer_cast<ScreenInputs>(screen);
    inputs->setOpration(opration);
    if (model) inputs->setModel(model);
    if (model) inputs->setIndex(index);
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    seen = host.requests().size();
    return std::dynamic_pointer_cast<MonitoringViewController>(screen);
  }
  Value nextCameraRequest() {
    fnd::MainQueue::main().runUntil([&] { return host.requests().size() > seen; }, std::chrono::milliseconds(2000));
    auto all = host.requests();
    while (seen < all.size()) {
      if (all[seen]["Keyword"] == 4864) return all[seen++];
      ++seen;
    }
    return Value();
  }
  void fill(MonitoringViewController& f, const std::string& did) {
    f.didTF()->setText(did);
    f.userNameTF()->setText("admin");
    f.passwordTF()->setText(" ");
    f.nameTF()->setText("Porch");
  }
  void settle() { fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(150)); }

  testkit::HostSimulator host;
  testkit::UiProbe probe;
  std::shared_ptr<SignedInPhone> phone;
  std::shared_ptr<ui::ViewController> root;
  std::size_t seen = 0;
};

TEST_F(CameraFormIntegration, AddSendsTheFieldsAsTypedWithIdOneAndClosesOnTheHostsReply) {
  auto form = open(1);
  EXPECT_EQ(form->title(), fnd::localized("add_camera"));
  ASSERT_TRUE(probe.tap(form->saveButtonView()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("fillin_infor"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  // Any one field left empty is refused the same way.
  for (ui::TextField* empty : {form->didTF(), form->userNameTF(), form->passwordTF(), form->nameTF()}) {
    fill(*form, "VIEW-000003-KLMNO");
    empty->setText("");
    ASSERT_TRUE(probe.tap(form->saveButtonView()));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("fillin_infor"));
    ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  }
  EXPECT_TRUE(nextCameraRequest().is_null());
  fill(*form, "VIEW-000003-KLMNO");
  ASSERT_TRUE(probe.tap(form->saveButtonView()));
  Value add = nextCameraRequest();
  EXPECT_EQ(add["Active"], 14);
  EXPECT_EQ(add["MsgData"].dump(), R"({"did":"VIEW-000003-KLMNO","user":"admin","password":" ","alias":"Porch","id":1})");
  fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  probe.advance(0.4);
  EXPECT_EQ(probe.topScreen(), root);
  // The host gave the new entry the next free number.
  EXPECT_EQ(host.home()["ipcamers"].back()["id"], 3);
}

TEST_F(CameraFormIntegration, ModifySendsTheRowNumberPlusOneAndRepliesDecide) {
  auto camera = MsgManager::sharedInstance().ipcamerArray.at(1);
  auto form = open(0, camera, 2);
  EXPECT_EQ(form->didTF()->text(), "VIEW-000002-FGHIJ");
  EXPECT_EQ(form->title(), fnd::localized("modify_camera"));
  // A refusal and an offline host's answer leave the form open.
  host.refuseNext(4864, 16, 0);
  ASSERT_TRUE(probe.tap(form->saveButtonView()));
  EXPECT_EQ(nextCameraRequest()["MsgData"]["id"], 3);
  settle();
  EXPECT_EQ(probe.topScreen(), form);
  host.setHostOnline(false);
  ASSERT_TRUE(probe.tap(form->saveButtonView()));
  settle();
  EXPECT_EQ(probe.topScreen(), form);
  host.setHostOnline(true);
  // Damaged replies change nothing.
  host.push(Value{{"Keyword", 4864}, {"Active", 16}, {"Result", 1}, {"MsgData", "x"}, {"Mac", "other"}});
  host.push(Value{{"Keyword", 4864}, {"Active", 16}, {"Result", 1}, {"MsgData", {{"did", 5}}}, {"Mac", "other"}});
  // The form hands the store only Result 1: an add with Result 2 stays out (the store itself would
  // take any positive Result). Another phone's add behind them marks that they have come.
  host.push(Value{{"Keyword", 4864}, {"Active", 14}, {"Result", 2}, {"MsgData", {{"did", "VIEW-000009-SHED"}}}, {"Mac", "other"}});
  host.push(Value{{"Keyword", 4864}, {"Active", 14}, {"Result", 1}, {"MsgData", {{"did", "MARK-1"}}}, {"Mac", "other"}});
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return MsgManager::sharedInstance().ipcamerArray.size() > 2; }));
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(MsgManager::sharedInstance().ipcamerArray.size(), 3u);
  EXPECT_EQ(MsgManager::sharedInstance().ipcamerArray.back()->did(), "MARK-1");
  // An own reply of another Active (the camera list's delete) is no answer to this form's save.
  ASSERT_TRUE(phone);
  host.push(Value{{"Keyword", 4864}, {"Active", 15}, {"Result", 1}, {"MsgData", {{"did", "none"}}}, {"Mac", ClientMac()}});
  settle();
  probe.advance(0.4);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(probe.topScreen(), form);
}

// Each outcome of a save, added and modified: only a positive Result shows the success text, closes
// the form and changes the camera on the host and in the store; a refusal (0, -1) or an offline
// host's answer (-99) shows nothing and leaves the form as typed.
TEST_F(CameraFormIntegration, OnlyAPositiveResultClosesTheForm) {
  auto& store = MsgManager::sharedInstance();
  for (bool add : {true, false}) {
    for (int64_t result : {1, 0, -1, -99}) {
      SCOPED_TRACE(std::string(add ? "add" : "modify") + ", Result " + std::to_string(result));
      auto form = add ? open(1) : open(0, store.ipcamerArray.at(1), 1);
      ASSERT_TRUE(form);
      const std::string alias = "Typed " + std::to_string(result);
      if (add) fill(*form, "VIEW-000007-QRSTU");
      form->nameTF()->setText(alias);
      const Value held = host.home()["ipcamers"];
      const std::size_t stored = store.ipcamerArray.size();
      if (result == -99) {
        host.setHostOnline(false);
      } else if (result <= 0) {
        host.refuseNext(4864, add ? 14 : 16, result);
      }
      const uint64_t before = SingelSocket::sharedInstance()->statistics().framesDelivered;
      ASSERT_TRUE(probe.tap(form->saveButtonView()));
      ASSERT_FALSE(nextCameraRequest().is_null());
      if (result > 0) {
        ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; }));
      } else {
        // The answer is one frame, handled once it is counted.
        ASSERT_TRUE(fnd::MainQueue::main().runUntil(
            [&] { return SingelSocket::sharedInstance()->statistics().framesDelivered > before; }));
      }
      probe.runUntilIdle();
      host.setHostOnline(true);
      if (result > 0) {
        EXPECT_EQ(probe.alertMessage(), fnd::localized(add ? "Add_success" : "Modify_success"));
        ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
        probe.advance(0.4);
        EXPECT_EQ(probe.topScreen(), root);
        EXPECT_EQ(store.ipcamerArray.size(), stored + (add ? 1 : 0));
        EXPECT_EQ(host.home()["ipcamers"][add ? held.size() : 1]["alias"], alias);
      } else {
        probe.advance(0.4);
        EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
        EXPECT_EQ(probe.topScreen(), form);
        EXPECT_EQ(form->nameTF()->text(), alias);
        EXPECT_EQ(store.ipcamerArray.size(), stored);
        EXPECT_EQ(host.home()["ipcamers"], held);
      }
      while (probe.alertCount() > 0 && probe.tapAlertButtonAtIndex(0)) {}  // so that a failing row spoils no other
      probe.navigation()->popToRootViewControllerAnimated(false);
      probe.runUntilIdle();
    }
  }
}

// The form takes only the answer to its own save. Camera 1 is saved, its answer held back; the
// person goes back, opens camera 2 and types; the late answer for camera 1 leaves camera 2's form
// as typed. Its own save answered -99, with a confirmation for camera 1 delivered first: it stays.
// Its own confirmation closes it.
TEST_F(CameraFormIntegration, ALateAnswerToAnotherFormsSaveClosesNothing) {
  auto& store = MsgManager::sharedInstance();
  // A marker behind the replies: another phone's camera reaches the store.
  auto passMarker = [&] {
    const std::size_t cameras = store.ipcamerArray.size();
    host.push(Value{{"Keyword", 4864}, {"Active", 14}, {"Result", 1}, {"Mac", "other"},
                    {"MsgData", {{"did", "MARK-" + std::to_string(cameras)}, {"alias", "Marker"}}}});
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return store.ipcamerArray.size() == cameras + 1; }));
    probe.advance(0.5);
  };
  auto first = store.ipcamerArray.at(0);
  auto second = store.ipcamerArray.at(1);
  {
    auto form = open(0, first, 0);
    form->nameTF()->setText("Gate");
    host.holdReplies();
    ASSERT_TRUE(probe.tap(form->saveButtonView()));
    ASSERT_EQ(nextCameraRequest()["MsgData"]["did"], "VIEW-000001-ABCDE");
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.runUntilIdle();
  }
  auto form = open(0, second, 1);
  ASSERT_TRUE(probe.type(form->nameTF(), " typed"));
  const std::string typed = form->nameTF()->text();
  host.releaseReplies();
  passMarker();
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(form->nameTF()->text(), typed);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(host.home()["ipcamers"][1]["alias"], "Bedroom");

  host.holdReplies();
  host.refuseNext(4864, 16, -99);
  ASSERT_TRUE(probe.tap(form->saveButtonView()));
  ASSERT_EQ(nextCameraRequest()["MsgData"]["did"], "VIEW-000002-FGHIJ");
  host.push(Value{{"Keyword", 4864}, {"Active", 16}, {"Result", 1}, {"Mac", ClientMac()},
                  {"MsgData", {{"did", "VIEW-000001-ABCDE"}, {"alias", "Gate"}}}});
  host.releaseReplies(/*reversed=*/true);
  passMarker();
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(form->nameTF()->text(), typed);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(host.home()["ipcamers"][1]["alias"], "Bedroom");

  ASSERT_TRUE(probe.tap(form->saveButtonView()));
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  EXPECT_EQ(host.home()["ipcamers"][1]["alias"], typed);
}

// Only a positive Result closes the form as saved: a refusal (0, -1) or an offline host's answer
// (-99) to its own add or modify leaves it open with what was typed and no text, and the host and
// the store keep the camera entries they had.
TEST_F(CameraFormIntegration, RefusedAndOfflineSavesLeaveTheFormAsTyped) {
  auto& store = MsgManager::sharedInstance();
  auto device = store.deviceArray.front();
  int64_t mark = 1000;
  for (const bool add : {true, false}) {
    for (int64_t result : {int64_t{0}, int64_t{-1}, int64_t{-99}}) {
      SCOPED_TRACE(std::string(add ? "add" : "modify") + ", answered " + std::to_string(result));
      auto form = add ? open(1) : open(0, store.ipcamerArray.at(1), 1);
      ASSERT_NE(form, nullptr);
      if (add) fill(*form, "VIEW-000009-TYPED");
      ASSERT_TRUE(probe.type(form->nameTF(), " typed"));
      const std::string typed = form->nameTF()->text();
      const Value cameras = host.home()["ipcamers"];
      const std::size_t stored = store.ipcamerArray.size();
      const Value storedAlias = store.ipcamerArray.at(1)->alias();
      if (result == -99) {
        host.setHostOnline(false);
      } else {
        host.refuseNext(4864, add ? 14 : 16, result);
      }
      ASSERT_TRUE(probe.tap(form->saveButtonView()));
      ASSERT_EQ(nextCameraRequest()["Active"], add ? 14 : 16);
      // A marker behind the answer: a state report reaches the store once all before it has.
      const Value state(++mark);
      host.push(Value{{"Keyword", 12544}, {"Active", 0}, {"Result", 1}, {"Mac", "x"},
                      {"MsgData", {{"device_id", device->device_id()}, {"device_state", state}}}});
      ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return fnd::isEqual(device->device_state(), state); }));
      host.setHostOnline(true);
      probe.advance(0.5);
      EXPECT_EQ(probe.topScreen(), form);
      EXPECT_EQ(form->nameTF()->text(), typed);
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      EXPECT_EQ(host.home()["ipcamers"], cameras);
      EXPECT_EQ(store.ipcamerArray.size(), stored);
      EXPECT_EQ(store.ipcamerArray.at(1)->alias(), storedAlias);
      probe.navigation()->popToRootViewControllerAnimated(false);
      probe.runUntilIdle();
    }
  }
}

TEST_F(CameraFormIntegration, TheDidKeepsTwentyCharactersWholeAndScanningNeedsPermission) {
  auto form = open(1);
  ASSERT_TRUE(probe.type(form->didTF(), std::string(25, 'A')));
  EXPECT_EQ(form->didTF()->text(), std::string(20, 'A'));
  form->didTF()->setText("");
  ASSERT_TRUE(probe.type(form->didTF(), "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"));  // 22 two-byte characters
  EXPECT_EQ(form->didTF()->text(), std::string("ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"));
  form->didReciveScanResult(std::string(20, 'B'));
  EXPECT_EQ(form->didTF()->text(), std::string(20, 'B'));
  form->didReciveScanResult(std::string(21, 'C'));
  EXPECT_EQ(form->didTF()->text(), std::string(20, 'C'));
  form->didReciveScanResult(std::nullopt);
  EXPECT_EQ(form->didTF()->text(), "");
  EXPECT_EQ(form->didTF()->rightView().get(), form->qrButton());
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Denied);
  form->scanBegin(form->qrButton());
  EXPECT_EQ(probe.alertMessage(), fnd::localized("camera_tips"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  EXPECT_EQ(probe.topScreen(), form);
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Authorized);
  form->scanBegin(form->qrButton());
  probe.runUntilIdle();
  EXPECT_TRUE(probe.top<ScanViewController>());
}
