// UserDetailView: the card a settings detail list shows under the list for one user or one camera
// entry: a label and a value per row, and a close button that hides the card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

class UserDetailView : public ui::View {
 public:
  static constexpr double kHeight = 180;

  // The card's place: the full width, 180 high, its top 244 points above the screen's bottom.
  UserDetailView();

  const std::shared_ptr<UserMsgData>& userModel() const { return userModel_; }
  const std::shared_ptr<IpcamerModel>& cameraModel() const { return cameraModel_; }
  // Rebuild the rows for a user (a super user, user_type 1, shows three rows; any other user
  // four, with the second password) or a camera entry. The object the card holds rebuilds nothing.
  void setUserModel(std::shared_ptr<UserMsgData> user);
  void setCameraModel(std::shared_ptr<IpcamerModel> camera);

  // n rows of label and value, with a grey line under every row but the last, and the close
  // button.
  void loadUIWithIndex(std::size_t count, const std::vector<std::string>& labels,
                       const std::vector<std::string>& values);
  void viewRemoveFromVC(ui::Button* sender);

 private:
  void removeAllSubviews();
  std::shared_ptr<UserMsgData> userModel_;
  std::shared_ptr<IpcamerModel> cameraModel_;
  // Which of the two the rows show.
  const void* shown_ = nullptr;
};
