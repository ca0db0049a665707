#pragma once
// The list rows of automation records.
//
// SceneTableViewCell ("SceneCell"): a scene or a door-access device, with an icon, its name and a
// right-hand action button (run the scene, open the door) whose action the owning screen adds.
// Names arrive percent-escaped from the host and show decoded; a name whose escapes do not give
// valid UTF-8 shows no text.
//
// The rows are prototypes of the screens that list them: makePrototype() builds one with its
// outlets, for TableView::registerClass under kReuseIdentifier. The rows send nothing themselves.
#include <memory>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class SceneTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "SceneCell";

  explicit SceneTableViewCell(std::string reuseIdentifier = kReuseIdentifier)
      : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
  // A 320 x 50 row with its outlets, as the storyboard prototype is.
  static std::shared_ptr<ui::TableViewCell> makePrototype();

  // A scene: icon "ic_scene", the decoded name.
  void setModel(std::shared_ptr<SceneModel> model);
  const std::shared_ptr<SceneModel>& model() const { return model_; }
  // A door-access device: icon "ic_menjin" while its state is not 0, else "ic_menjin_gray"; the
  // decoded device_name.
  void setDeviceModel(std::shared_ptr<DeviceModel> device);
  const std::shared_ptr<DeviceModel>& deviceModel() const { return deviceModel_; }

  std::shared_ptr<ui::ImageView> headImageView() const { return headImageView_.lock(); }
  void setHeadImageView(const std::shared_ptr<ui::ImageView>& v) { headImageView_ = v; }
  std::shared_ptr<ui::Label> sceneName() const { return sceneName_.lock(); }
  void setSceneName(const std::shared_ptr<ui::Label>& l) { sceneName_ = l; }
  std::shared_ptr<ui::Button> sceneRightBtn() const { return sceneRightBtn_.lock(); }
  void setSceneRightBtn(const std::shared_ptr<ui::Button>& b) { sceneRightBtn_ = b; }

 private:
  std::weak_ptr<ui::ImageView> headImageView_;
  std::weak_ptr<ui::Label> sceneName_;
  std::weak_ptr<ui::Button> sceneRightBtn_;
  std::shared_ptr<SceneModel> model_;
  std::shared_ptr<DeviceModel> deviceModel_;
};
