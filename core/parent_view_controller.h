// ParentViewController: the base screen of the screens that talk to the cloud. It holds the link
// from the moment its view loads, takes the link's delegate role when it loads and again each time
// it is shown (so it gets the replies back when a screen it pushed is closed), sends requests
// with its write tag, and shows one-button alerts.
//
// A screen that saves acts on the answer to its last save in saveAnswered: at once when the answer
// is handed to it while it is on top of its navigation, or, when it was covered by a screen it
// opened (which may hold the link and get the frame), once it is on top again, in viewDidAppear.
//
// SubOfParentViewController: the base of the add/modify forms; it adds `opration` (1 add, 0 edit)
// and a back button that pops the form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/save_confirmation.h"
#include "core/screen_inputs.h"
#include "platform/ui/view_controller.h"

class ParentViewController : public ui::ViewController, public singelSocketDelegate {
 public:
  std::shared_ptr<SingelSocket> singelSocket;

  // The screen's write tag; 0 unless the subclass sets its own when its view loads.
  int64_t tag() const { return builder_.tag(); }
  void setTag(int64_t tag) { builder_.setTag(tag); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Acts on the answer to the last save that came while this screen was covered.
  void viewDidAppear(bool animated) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

  // Builds the request with the phone's ClientMac and writes it with the screen's tag. A request
  // that cannot be written (a value JSON cannot carry), or that the link drops at once (it waits
  // to reconnect), is not sent; false then. One the link keeps for the connect under way and
  // drops later calls onDropped; onCarried learns the connection that carried it
  // (CloudRequestBuilder::send).
  bool sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active,
                           const fnd::Value& direction, const fnd::Value& msgData,
                           std::function<void()> onDropped = {},
                           std::function<void(uint64_t)> onCarried = {});
  // Sends a save of a home record the same way, waiting for its answer in the link
  // (SaveConfirmation::send): false when it was not sent; a kept write the link drops later ends
  // the save's wait.
  bool sendSaveRequest(SaveConfirmation& save, int64_t keyword, int64_t active, const fnd::Value& direction,
                       const fnd::Value& msgData);
  // Replies: subclasses override; the base does nothing.
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  // For dataFromServer: when the frame handed out is the answer to this screen's last save on
  // `save`, acts on `reply` through saveAnswered if the screen is on top of its navigation, or leaves
  // it for viewDidAppear if a screen it opened covers it; true then. False for any other frame.
  bool takeSaveAnswer(SaveConfirmation& save, const fnd::Value& reply);
  // The answer to the screen's last save. covered: it came while the screen was covered, and the
  // screen is on top again now (its busy HUD went when it was covered: a refusal shows nothing).
  virtual void saveAnswered(const fnd::Value& reply, bool covered);
  // No screen of this screen's navigation lies above it.
  bool isOnTop() const;
  // A one-button alert: the title, the message and the localised "determine".
  void showAlertWith(const std::string& title, const std::string& message);

 protected:
  CloudRequestBuilder& requestBuilder() { return builder_; }

 private:
  CloudRequestBuilder builder_;
  SaveConfirmation* lastSave_ = nullptr;  // what the last save waits on (a member of this screen)
};

class SubOfParentViewController : public ParentViewController, public ScreenInputs {
 public:
  // 1: the form adds a new record; 0: it edits the record handed to it (also when nobody set it).
  int64_t opration() const { return opration_; }
  void setOpration(int64_t opration) override { opration_ = opration; }

  void viewDidLoad() override;
  void backToFormerViewController();

 private:
  int64_t opration_ = 0;
};
