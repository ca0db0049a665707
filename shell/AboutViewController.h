// AboutViewController: the application's version and an about text, and a short written suggestion
// the signed-in user sends to the service (at most 128 UTF-16 units). Sending shows nothing and
// waits for nothing; the text view empties for the next suggestion.
#pragma once

#include <memory>
#include <string>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

// The version the about screen shows, a constant of the build.
std::string applicationShortVersion();

class AboutViewController : public ui::ViewController,
                            public singelSocketDelegate,
                            public ui::TextViewDelegate {
 public:
  static constexpr const char* kIdentifier = "About";
  static constexpr int64_t kWriteTag = 12;
  static constexpr std::size_t kMaxSuggestionUnits = 128;

  ui::Label* versionLabel() const { return versionLabel_.get(); }
  ui::Label* aboutLab() const { return aboutLab_.get(); }
  ui::TextView* tipTextView() const { return tipTextView_.get(); }
  ui::Button* submitBtn() const { return submitBtn_.get(); }
  ui::Label* placeHolder() const { return placeHolder_.get(); }
  int64_t tag() const { return builder_.tag(); }
  std::shared_ptr<SingelSocket> singelSocket;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

  void submitButtonHandle(ui::Button* sender);
  bool shouldChangeTextInRange(ui::TextView& view, ui::Range range, const std::string& replacement) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void keyboardWillShow(const fnd::Notification& note);
  void keyboardWillHide(const fnd::Notification& note);
  void backToFormerViewController();
  void showAlertWith(const std::string& title, const std::string& message);

 private:
  std::shared_ptr<ui::Label> versionLabel_;
  std::shared_ptr<ui::Label> aboutLab_;
  std::shared_ptr<ui::TextView> tipTextView_;
  std::shared_ptr<ui::Button> submitBtn_;
  std::shared_ptr<ui::Label> placeHolder_;
  CloudRequestBuilder builder_{kWriteTag};
  fnd::ObserverToken keyboardShow_;
  fnd::ObserverToken keyboardHide_;
};
