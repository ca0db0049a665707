#pragma once
// Alerts and action sheets. They do not block: show() puts them up and returns; they stay up
// (held by the application) until one of their buttons is tapped or whoever put them up takes them
// down (they do not go by themselves with the screen that showed them), and they never run
// appearance callbacks of screens. A tap takes the alert
// down first and then tells its delegate or runs the action's handler.
//
// Button indices: an alert view numbers its cancel button 0 (when it has one), then the other
// buttons in order; an action sheet numbers its destructive button first (when it has one), then
// the other buttons, and its cancel button last. An alert controller lists its actions in the order
// they were added.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/object.h"
#include "platform/ui/text_field.h"

namespace ui {

class View;

class Alert : public Object, public std::enable_shared_from_this<Alert> {
 public:
  virtual std::string title() const = 0;
  virtual std::string message() const = 0;
  virtual std::vector<std::string> buttonTitles() const = 0;
  virtual std::vector<std::shared_ptr<TextField>> textFields() const { return {}; }
  virtual bool isActionSheet() const { return false; }
  // Taps the button of that index (as listed by buttonTitles()); false when there is none or the
  // alert is not up.
  bool tapButtonAtIndex(std::size_t index);
  // Taps the first button with that title.
  bool tapButtonWithTitle(const std::string& title);
  bool isVisible() const;

 protected:
  void showAlert();
  void dismissAlert();
  virtual void buttonTapped(std::size_t index) = 0;
  virtual bool isButtonEnabled(std::size_t) const { return true; }
};

class AlertView;
class ActionSheet;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void clickedButtonAtIndex(AlertView&, long /*buttonIndex*/) {}
};

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void clickedButtonAtIndex(ActionSheet&, long /*buttonIndex*/) {}
};

class AlertView : public Alert {
 public:
  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
            std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

  void show() { showAlert(); }
  // Takes the alert down without telling the delegate of a tap.
  void dismissWithClickedButtonIndex(long index, bool animated);

  std::string title() const override { return title_; }
  std::string message() const override { return message_; }
  std::vector<std::string> buttonTitles() const override { return buttons_; }
  long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
  // -1 when the alert has no cancel button.
  long cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
  std::string buttonTitleAtIndex(long index) const;
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }

 protected:
  void buttonTapped(std::size_t index) override;

 private:
  std::string title_, message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  bool hasCancel_;
  std::vector<std::string> buttons_;
  long tag_ = 0;
};

class ActionSheet : public Alert {
 public:
  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
              std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);

  void showInView(View* view);
  // Takes the sheet down without telling the delegate of a tap (a screen leaving with its sheet up).
  void dismissWithClickedButtonIndex(long index, bool animated);

  std::string title() const override { return title_; }
  std::string message() const override { return {}; }
  std::vector<std::string> buttonTitles() const override { return buttons_; }
  bool isActionSheet() const override { return true; }
  long cancelButtonIndex() const { return cancelIndex_; }
  long destructiveButtonIndex() const { return destructiveIndex_; }
  std::string buttonTitleAtIndex(long index) const;
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }

 protected:
  void buttonTapped(std::size_t index) override;

 private:
  std::string title_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::vector<std::string> buttons_;
  long cancelIndex_ = -1, destructiveIndex_ = -1;
  long tag_ = 0;
};

class AlertAction {
 public:
  enum class Style { Default, Cancel, Destructive };
  AlertAction(std::string title, Style style, std::function<void(AlertAction&)> handler)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
  const std::string& title() const { return title_; }
  Style style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }

 private:
  friend class AlertController;
  std::string title_;
  Style style_;
  std::function<void(AlertAction&)> handler_;
  bool enabled_ = true;
};

class AlertController : public Alert {
 public:
  enum class Style { ActionSheet, Alert };
  AlertController(std::string title, std::string message, Style style)
      : title_(std::move(title)), message_(std::move(message)), style_(style) {}

  void addAction(AlertAction action) { actions_.push_back(std::move(action)); }
  const std::vector<AlertAction>& actions() const { return actions_; }
  // Adds a text field (alert style only) and lets the caller configure it.
  void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure);
  Style preferredStyle() const { return style_; }
  // Puts it up (ViewController::presentViewController calls this).
  void show() { showAlert(); }
  // Takes it down without running any of its actions (the screen that put it up is leaving).
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);

  std::string title() const override { return title_; }
  std::string message() const override { return message_; }
  std::vector<std::string> buttonTitles() const override;
  std::vector<std::shared_ptr<TextField>> textFields() const override { return fields_; }
  bool isActionSheet() const override { return style_ == Style::ActionSheet; }

 protected:
  void buttonTapped(std::size_t index) override;
  bool isButtonEnabled(std::size_t index) const override { return actions_[index].isEnabled(); }

 private:
  std::string title_, message_;
  Style style_;
  std::vector<AlertAction> actions_;
  std::vector<std::shared_ptr<TextField>> fields_;
};

}  // namespace ui
