#pragma once
// The log screen ("Remote" in "MainStoryboard_iPhone"): asks the host for its operation log or its
// alarm log and shows the text that comes back in a scrolling label. The opener sets the title;
// the screen picks the log by it (the localised "log_query" or "defand_log_query"). It holds the
// cloud link itself, taking the delegate role once, when it loads.
#include <memory>
#include <string>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/screen_inputs.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class RemoteViewController : public ui::ViewController, public singelSocketDelegate, public ScreenInputs {
 public:
  static constexpr const char* kStoryboardIdentifier = "Remote";
  static constexpr int64_t kOperationLogTag = 10;
  static constexpr int64_t kAlarmLogTag = 11;
  // The label's font on screens up to this height, and the storyboard's otherwise.
  static constexpr double kShortScreenHeight = 600;
  static constexpr double kShortScreenFontSize = 13;
  static constexpr double kStoryboardFontSize = 15;

  // The settings row's title; kept, never read (the screen goes by its own title).
  void setButtonTitle(std::string title) override { buttonTitle_ = std::move(title); }
  const std::string& buttonTitle() const { return buttonTitle_; }

  void loadView() override;
  void viewDidLoad() override;
  void updateViewConstraints() override;

  void buttonClick(ui::Button* sender);
  void backToFormerViewController();
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

  // Sizes the label to its whole text and the scroll view's content to the label.
  void updateConstraints();
  // The height of the label's text wrapped at the root view's width.
  double heightOfLabel(const ui::Label& label);

  // The write tag of the query: 10 operation log, 11 alarm log, 0 neither.
  int64_t tag() const { return tag_; }
  std::shared_ptr<ui::Label> explainLab() const { return explainLab_.lock(); }
  std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
  std::shared_ptr<ui::Button> topButton() const { return topButton_.lock(); }
  std::shared_ptr<ui::ScrollView> textScrollView() const { return textScrollView_.lock(); }
  const std::shared_ptr<SingelSocket>& singelSocket() const { return singelSocket_; }

 private:
  void loadData();
  void query(int64_t keyword, int64_t tag);

  std::weak_ptr<ui::Label> explainLab_;
  std::weak_ptr<ui::View> contentView_;
  std::weak_ptr<ui::Button> topButton_;
  std::weak_ptr<ui::ScrollView> textScrollView_;
  std::shared_ptr<SingelSocket> singelSocket_;
  int64_t tag_ = 0;
  std::string buttonTitle_;
};
