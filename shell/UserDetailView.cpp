/*
 * Fills the card with label and value rows taken from one of two records. Each setter stores its
 * record, notes it in shown_, clears the old subviews and lets loadUIWithIndex build the new ones.
 * The previous record of the other kind stays stored, so shown_ alone tells which one is on
 * display. Closing only hides the card, and the setters leave the hidden state alone, so a caller
 * that shows another record has to unhide it.
 */
#include "shell/UserDetailView.h"

#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace {
double screenWidth() { return ui::Screen::mainScreen().bounds().size.width; }
double screenHeight() { return ui::Screen::mainScreen().bounds().size.height; }
}  // namespace

UserDetailView::UserDetailView()
    : ui::View(ui::Rect(0, screenHeight() - 244, screenWidth(), kHeight)) {
  setBackgroundColor(ui::Color::colorWithRed(0.941, 0.9597, 1.0));
}

void UserDetailView::removeAllSubviews() {
  // Held by value, so taking the views out of their parent cannot disturb the loop.
  const auto subviews = this->subviews();
  for (const auto& v : subviews) v->removeFromSuperview();
}

void UserDetailView::setUserModel(std::shared_ptr<UserMsgData> user) {
  // The second test matters after a camera was shown in between: the user is still stored then,
  // but its rows are gone and must be rebuilt. The comparison is by pointer, so a record edited in
  // place does not refresh the card. A null leaves the present rows.
  if (!user || (user == userModel_ && shown_ == user.get())) return;
  userModel_ = std::move(user);
  shown_ = userModel_.get();
  removeAllSubviews();
  const UserMsgData& u = *userModel_;
  const fnd::Value& type = u.user_type();
  // Only a number or a string is converted; a null or an object as type gives the four-row form.
  const bool superUser = (type.is_number() || type.is_string()) && fnd::asInt64(type) == 1;
  if (superUser) {
    loadUIWithIndex(3,
                    {fnd::localized("user_name2"), fnd::localized("user_password2"),
                     fnd::localized("advanced_user")},
                    {fnd::asString(u.user_name()), fnd::asString(u.user_pwd()), fnd::localized("yes")});
  } else {
    loadUIWithIndex(4,
                    {fnd::localized("user_name2"), fnd::localized("user_password2"),
                     fnd::localized("two_level_password2"), fnd::localized("advanced_user")},
                    {fnd::asString(u.user_name()), fnd::asString(u.user_pwd()),
                     fnd::asString(u.user_sec_pwd()), fnd::localized("no")});
  }
}

void UserDetailView::setCameraModel(std::shared_ptr<IpcamerModel> camera) {
  if (!camera || (camera == cameraModel_ && shown_ == camera.get())) return;
  cameraModel_ = std::move(camera);
  shown_ = cameraModel_.get();
  removeAllSubviews();
  const IpcamerModel& c = *cameraModel_;
  loadUIWithIndex(4,
                  {fnd::localized("user_name2"), fnd::localized("user_password2"), "DID：",
                   fnd::localized("alias")},
                  {fnd::asString(c.user()), fnd::asString(c.password()), fnd::asString(c.did()),
                   fnd::asString(c.alias())});
}

void UserDetailView::loadUIWithIndex(std::size_t count, const std::vector<std::string>& labels,
                                     const std::vector<std::string>& values) {
  // Returns before the division below; no close button is added either.
  if (count == 0) return;
  const double width = screenWidth();
  // Three rows are 60 high each, four are 45.
  const double h = kHeight / static_cast<double>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double y = static_cast<double>(i) * h;
    auto label = std::make_shared<ui::Label>(ui::Rect(10, y, 100, h));
    // A list shorter than count gives empty labels instead of a read past its end.
    label->setText(i < labels.size() ? labels[i] : std::string());
    addSubview(label);
    auto value = std::make_shared<ui::Label>(ui::Rect(110, y, width - 110, h));
    value->setText(i < values.size() ? values[i] : std::string());
    addSubview(value);
    if (i + 1 < count) {
      // The line takes the last point of its row: with four rows the first one lies at y 44.
      auto line = std::make_shared<ui::View>(ui::Rect(0, y + h - 1, width, 1));
      line->setBackgroundColor(ui::Color::grayColor());
      line->setUserInteractionEnabled(false);
      addSubview(line);
    }
  }
  // Added last so that it lies above the first row's value label, which reaches the right edge and
  // would otherwise cover it.
  auto close = std::make_shared<ui::Button>(ui::Rect(width - 40, 20, 20, 20));
  close->setImage(ui::Image::imageNamed("search_clear_normal"), ui::ControlStateNormal);
  close->setImage(ui::Image::imageNamed("search_clear_pressed"), ui::ControlStateHighlighted);
  close->addTarget(self<UserDetailView>(), &UserDetailView::viewRemoveFromVC, ui::ControlEventTouchUpInside);
  addSubview(close);
}

void UserDetailView::viewRemoveFromVC(ui::Button*) { setHidden(true); }
