/*
 * Moves one scene between its record and the shared editor. setModel() fills model_, loadData()
 * copies its name, songs and actions into the screen, and getMsgDataWithActive() gathers the
 * edited values for the save. The value of opration picks the title and the save's Active code,
 * while model_ decides separately whether stored values are loaded and which scene_id is sent.
 */
#include "automation/SightViewController.h"

#include "automation/SceneDeviceTableViewCell.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"

SightViewController::SightViewController()
    : EditorScreen({.keyword = KeywordScene,
                    .recordKey = "scene_id",
                    .successTexts = automation::SuccessTexts::AddAndModify,
                    .writeTag = kWriteTag,
                    .cellIdentifier = SceneDeviceTableViewCell::kReuseIdentifier,
                    .alarmSection = true}) {}

void SightViewController::setModel(std::shared_ptr<fnd::Record> model) {
  automation::takeModel(model, model_, "SightViewController", "scene");
}

void SightViewController::loadView() {
  auto root = makeEditorView(ui::Rect(15, 74, 210, 36), ui::Rect(235, 74, 70, 36));
  finishEditorView(root, 120);
}

void SightViewController::viewDidLoad() {
  auto self = this->self<SightViewController>();
  loadEditor(ui::bindAction(self, &SightViewController::saveBtnClick),
             ui::bindAction(self, &SightViewController::deletDeviceClick));
  // The scene's table does not bounce, and the bars leave its insets alone.
  if (auto table = tableView()) table->setBounces(false);
  setAutomaticallyAdjustsScrollViewInsets(false);
}

void SightViewController::loadData() {
  setTitle(fnd::localized(opration() != 0 ? "new_sence" : "modify_sence"));
  // A new scene has no model: it gets its title above, and its fields stay as the view was built.
  if (!model_) return;
  if (auto name = nameTF()) name->setText(automation::textOf(model_->name()));
  takeLoaded(automation::loadSongs(model_->sceneMusic()),
             automation::loadActions(model_->sceneDevice(), MsgManager::sharedInstance().deviceArray));
}

fnd::Value SightViewController::getMsgDataWithActive(int64_t) {
  fnd::Value actions = actionsToSave(model_ != nullptr);
  auto name = nameTF();
  // Without a model the id goes out as the number 0, not as null, and a missing name field gives
  // an empty name.
  return fnd::Value{{"scene_id", model_ ? model_->scene_id() : fnd::Value(0)},
                    {"name", name ? name->text() : std::string()},
                    {"sceneDevice", std::move(actions)},
                    {"sceneMusic", automation::songObjects(sections().list(kSongs))}};
}

void SightViewController::saveBtnClick(ui::Button*) { sendSave(opration() != 0 ? ActiveAdd : ActiveModify); }
