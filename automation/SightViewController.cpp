#include "automation/SightViewController.h"

#include <iostream>

#include "automation/SceneDeviceTableViewCell.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "core/screen_inputs.h"
#include "platform/foundation/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/SettingHeaderView.h"
#include "shell/UITableView+line.h"
#include "shell/UIWindow+YzdHUD.h"

using automation::ChooserKind;

namespace {

std::vector<std::string> sectionTitles() {
  return {fnd::localized("music"), fnd::localized("device"), fnd::localized("Security")};
}

}  // namespace

SightViewController::SightViewController() : sections_(sectionTitles()) {}

SightViewController::~SightViewController() { closeOverlays(); }

void SightViewController::setModel(std::shared_ptr<fnd::Record> model) {
  auto scene = recordAs<SceneManagerModel>(model);
  if (model && !scene) {
    std::cerr << "SightViewController: a record that is no scene was handed over and ignored\n";
    return;
  }
  model_ = std::move(scene);
}

void SightViewController::loadView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::colorWithWhite(0.15));

  auto name = std::make_shared<ui::TextField>(ui::Rect(15, 74, 210, 36));
  name->setPlaceholder(fnd::localized("enter_name"));
  name->setTextColor(ui::Color::whiteColor());
  root->addSubview(name);
  nameTF_ = name;

  auto save = std::make_shared<ui::Button>(ui::Rect(235, 74, 70, 36));
  save->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  root->addSubview(save);
  saveButton_ = save;

  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 120, screen.size.width, screen.size.height - 120));
  table->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(table);
  tableView_ = table;

  // The chooser buttons lie over the table's top right, hidden until the add button shows them.
  const char* titles[] = {"music", "device", "alarm"};
  std::weak_ptr<ui::Button>* outlets[] = {&musicButton_, &deviceButton_, &alarmButton_};
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<ui::Button>(ui::Rect(screen.size.width - 130, 64 + 44.0 * i, 120, 40));
    b->setTitle(fnd::localized(titles[i]), ui::ControlStateNormal);
    b->setBackgroundColor(ui::Color::colorWithWhite(0.3));
    b->setHidden(true);
    root->addSubview(b);
    *outlets[i] = b;
  }
  setView(root);
}

void SightViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  auto self = this->self<SightViewController>();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithBarButtonSystemItem(
      ui::BarButtonItem::SystemItem::Add, ui::bindAction(self, &SightViewController::rightBarButtonClick)));
  for (auto& b : {musicButton(), deviceButton(), alarmButton()}) {
    if (b) b->addTarget(self, &SightViewController::chooseMusicORDevice, ui::ControlEventTouchUpInside);
  }
  if (auto save = saveButton()) save->addTarget(self, &SightViewController::saveBtnClick, ui::ControlEventTouchUpInside);

  setTag(kWriteTag);
  if (auto name = nameTF()) name->setDelegate(self);
  if (auto table = tableView()) {
    table->setRowHeight(50);
    table->setBounces(false);
    std::weak_ptr<SightViewController> weak = self;
    table->registerClass(
        [weak] {
          auto cell = SceneDeviceTableViewCell::makePrototype();
          if (auto editor = weak.lock()) {
            cell->deleteBtn()->addTarget(editor, &SightViewController::deletDeviceClick,
                                         ui::ControlEventTouchUpInside);
          }
          return std::static_pointer_cast<ui::TableViewCell>(cell);
        },
        SceneDeviceTableViewCell::kReuseIdentifier);
    table->setDataSource(self);
    table->setDelegate(self);
  }
  setAutomaticallyAdjustsScrollViewInsets(false);
  setTitle(fnd::localized(opration() != 0 ? "new_sence" : "modify_sence"));

  sections_ = automation::EditorSections(sectionTitles());
  musicList_.clear();
  loadData();
  searchMusicState();
}

void SightViewController::loadData() {
  if (model_) {
    if (auto name = nameTF()) name->setText(model_->name().is_null() ? std::string() : fnd::asString(model_->name()));
    for (auto& song : automation::loadSongs(model_->sceneMusic())) sections_.list(kSongs).push_back(song);
    auto loaded = automation::loadActions(model_->sceneDevice(), MsgManager::sharedInstance().deviceArray);
    for (auto& a : loaded.devices) sections_.list(kDevices).push_back(a);
    for (auto& a : loaded.sensors) sections_.list(kAlarms).push_back(a);
    deviceArr_ = std::move(loaded.devices);
    alarmArr_ = std::move(loaded.sensors);
  }
  if (auto table = tableView()) {
    if (!ui::Nib::exists(SettingHeaderView::kNibName)) SettingHeaderView::registerNib();
    table->registerNibForHeaderFooterView(SettingHeaderView::kNibName, "header");
    setExtraCellLineHidden(*table);
  }
}

void SightViewController::searchMusicState() {
  sendDataWithKeyword(KeywordMusic, ActiveQueryState, kDirectionRequest, automation::musicListQuery());
}

void SightViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  if (auto* window = view()->window()) showHUDWithText(window, "", 3, true);
  // An editor leaving the screen (also when the link's loss takes the user back to sign-in) takes
  // its chooser with it: it would cover the next screen and choose into an editor that is gone.
  closeOverlays();
}

void SightViewController::closeOverlays() {
  if (auto list = chooser_.lock()) list->tapHandle();
  chooser_.reset();
}

void SightViewController::setChooserButtonsShown(bool shown) {
  automation::fadeChooserButtons({musicButton(), deviceButton(), alarmButton()}, shown);
}

void SightViewController::rightBarButtonClick() {
  auto music = musicButton();
  setChooserButtonsShown(music && music->isHidden());
}

void SightViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  SubOfParentViewController::touchesEnded(touches, event);
  auto music = musicButton();
  if (music && !music->isHidden()) setChooserButtonsShown(false);
}

void SightViewController::chooseMusicORDevice(ui::Button* sender) {
  if (!sender) return;
  for (auto& b : {musicButton(), deviceButton(), alarmButton()}) {
    if (b) b->setHidden(true);
  }
  const ChooserKind kind = automation::chooserKindForTitle(sender->currentTitle());
  auto items = automation::chooserItems(kind, musicList_, MsgManager::sharedInstance());
  closeOverlays();
  chooser_ = automation::openChooser(kind, std::move(items), self<SightViewController>());
}

void SightViewController::listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models,
                                                      long modelType) {
  switch (modelType) {
    case 0: automation::appendChosenSongs(sections_.list(kSongs), models); break;
    case 1: automation::appendChosenDevices(sections_.list(kDevices), models); break;
    case 2: automation::appendChosenAlarms(sections_.list(kAlarms), models); break;
    default: break;
  }
  if (auto table = tableView()) table->reloadData();
}

long SightViewController::numberOfSectionsInTableView(ui::TableView&) { return static_cast<long>(sections_.count()); }

long SightViewController::numberOfRowsInSection(ui::TableView&, long section) { return sections_.rowsIn(section); }

std::shared_ptr<ui::TableViewCell> SightViewController::cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  auto cell = t.dequeueReusableCellWithIdentifier(SceneDeviceTableViewCell::kReuseIdentifier, p);
  if (auto row = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(cell)) row->setModel(sections_.at(p));
  if (cell) cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

std::shared_ptr<ui::View> SightViewController::viewForHeaderInSection(ui::TableView& t, long section) {
  std::weak_ptr<SightViewController> weak = self<SightViewController>();
  return sections_.header(t, section, [weak](long s) {
    if (auto editor = weak.lock()) editor->speradTableSection(s);
  });
}

void SightViewController::speradTableSection(long section) {
  if (section < 0 || static_cast<std::size_t>(section) >= sections_.count()) return;
  sections_.toggle(section);
  if (auto table = tableView()) table->reloadSections({section}, ui::TableViewRowAnimation::None);
}

void SightViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  t.deselectRowAtIndexPath(p, true);
  if (p.section == kSongs) return;
  automation::openDeviceScreen(*this, recordAs<SceneDeviceModel>(sections_.at(p)));
}

void SightViewController::deletDeviceClick(ui::Button* sender) {
  if (auto table = tableView()) automation::deleteRowOf(sender, *table, sections_);
}

fnd::Value SightViewController::getMsgDataWithActive(int64_t) {
  fnd::Value actions = fnd::Value::array();
  if (model_) {
    automation::appendDiff(actions, sections_.list(kDevices), deviceArr_);
    automation::appendDiff(actions, sections_.list(kAlarms), alarmArr_);
  } else {
    automation::appendAsHeld(actions, sections_.list(kDevices));
    automation::appendAsHeld(actions, sections_.list(kAlarms));
  }
  auto name = nameTF();
  return fnd::Value{{"scene_id", model_ ? model_->scene_id() : fnd::Value(0)},
                    {"name", name ? name->text() : std::string()},
                    {"sceneDevice", std::move(actions)},
                    {"sceneMusic", automation::songObjects(sections_.list(kSongs))}};
}

void SightViewController::saveBtnClick(ui::Button*) {
  auto name = nameTF();
  if (!name || name->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  const int64_t active = opration() != 0 ? ActiveAdd : ActiveModify;
  if (!sendDataWithKeyword(KeywordScene, active, kDirectionRequest, getMsgDataWithActive(active))) return;
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Saveing"), 0, true);
}

void SightViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  handToStore(*reply, StoreRule::OkOnly);
  automation::actOnEditorReply(
      *this, automation::readEditorReply(*reply, KeywordScene, ClientMac(), {ActiveAdd, ActiveModify}), musicList_);
}

bool SightViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
