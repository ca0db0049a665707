/*
 * Puts alerts up and takes them down through one list, the application's alerts_: being in it is
 * what visible means, and it holds a share of ownership. Taps by title are turned into an index,
 * and tapButtonAtIndex() checks it, removes the alert and hands the index to the class's own
 * buttonTapped(). Alert views and sheets pass it to a weakly held delegate, controllers to the
 * action's handler. The dismiss methods only remove, so they report no tap.
 */
#include "platform/ui/alert.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace ui {

bool Alert::isVisible() const {
  const auto& a = Application::sharedApplication().alerts_;
  return std::any_of(a.begin(), a.end(), [this](auto& p) { return p.get() == this; });
}

void Alert::showAlert() {
  // Keeps an alert in the list at most once. shared_from_this() below needs the alert to be owned
  // by a shared_ptr already.
  if (isVisible()) return;
  Application::sharedApplication().alerts_.push_back(shared_from_this());
}

void Alert::dismissAlert() {
  auto& a = Application::sharedApplication().alerts_;
  // Does nothing when the alert is not up. Otherwise it may release the last reference, so a
  // caller that uses the object afterwards must hold its own.
  a.erase(std::remove_if(a.begin(), a.end(), [this](auto& p) { return p.get() == this; }), a.end());
}

bool Alert::tapButtonAtIndex(std::size_t index) {
  // The range check must come before isButtonEnabled(), which in AlertController indexes actions_
  // unchecked.
  if (!isVisible() || index >= buttonTitles().size() || !isButtonEnabled(index)) return false;
  // Holds the alert through buttonTapped(), as the list may have had the only other reference.
  auto keep = shared_from_this();
  dismissAlert();
  buttonTapped(index);
  return true;
}

bool Alert::tapButtonWithTitle(const std::string& title) {
  const auto titles = buttonTitles();
  auto it = std::find(titles.begin(), titles.end(), title);
  // Only the first match is tried: if that button is disabled the result is false, even when a
  // later one has the same title.
  return it != titles.end() && tapButtonAtIndex(static_cast<std::size_t>(it - titles.begin()));
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)),
      hasCancel_(!cancelButtonTitle.empty()) {
  // Cancel "No" with others "Yes" and "Later" gives 0, 1, 2; without a cancel title "Yes" is 0.
  if (hasCancel_) buttons_.push_back(std::move(cancelButtonTitle));
  for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

void AlertView::dismissWithClickedButtonIndex(long, bool) { dismissAlert(); }

void AlertController::dismissViewControllerAnimated(bool, std::function<void()> completion) {
  dismissAlert();
  // Runs before this method returns, and also when the alert was not up.
  if (completion) completion();
}

std::string AlertView::buttonTitleAtIndex(long index) const {
  return index >= 0 && index < numberOfButtons() ? buttons_[std::size_t(index)] : std::string();
}

void AlertView::buttonTapped(std::size_t index) {
  // If the delegate is gone the tap goes unreported, though the alert is already down.
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, static_cast<long>(index));
}

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancel,
                         std::string destructive, std::vector<std::string> others)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
  if (!destructive.empty()) {
    destructiveIndex_ = 0;
    buttons_.push_back(std::move(destructive));
  }
  for (auto& t : others) buttons_.push_back(std::move(t));
  if (!cancel.empty()) {
    // The size before the push is the index cancel will get: after "Delete", "Copy" and "Move" it
    // is 3.
    cancelIndex_ = static_cast<long>(buttons_.size());
    buttons_.push_back(std::move(cancel));
  }
}

void ActionSheet::showInView(View*) { showAlert(); }

void ActionSheet::dismissWithClickedButtonIndex(long, bool) { dismissAlert(); }

std::string ActionSheet::buttonTitleAtIndex(long index) const {
  return index >= 0 && index < long(buttons_.size()) ? buttons_[std::size_t(index)] : std::string();
}

void ActionSheet::buttonTapped(std::size_t index) {
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, static_cast<long>(index));
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure) {
  // An action sheet ignores the request, and configure is not called.
  if (style_ != Style::Alert) return;
  auto f = std::make_shared<TextField>(Rect(0, 0, 240, 24));
  if (configure) configure(*f);
  fields_.push_back(std::move(f));
}

std::vector<std::string> AlertController::buttonTitles() const {
  std::vector<std::string> t;
  for (auto& a : actions_) t.push_back(a.title());
  return t;
}

void AlertController::buttonTapped(std::size_t index) {
  // The fields give up the keyboard with the alert.
  for (auto& f : fields_) f->resignFirstResponder();
  auto& action = actions_[index];
  if (action.handler_) {
    // Calls a copy, so the function being run does not live in the actions_ entry.
    auto handler = action.handler_;
    handler(action);
  }
}

}  // namespace ui
