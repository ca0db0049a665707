#include "automation/ScheduleViewController.h"

#include <iostream>

#include "automation/SceneDeviceTableViewCell.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/gesture_recognizer.h"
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

std::string textOf(const fnd::Value& v) { return v.is_null() ? std::string() : fnd::asString(v); }

}  // namespace

ScheduleViewController::ScheduleViewController() : sections_(sectionTitles()) {}

ScheduleViewController::~ScheduleViewController() { closeOverlays(); }

void ScheduleViewController::setModel(std::shared_ptr<fnd::Record> model) {
  auto schedule = recordAs<ScheduleManagerModel>(model);
  if (model && !schedule) {
    std::cerr << "ScheduleViewController: a record that is no schedule was handed over and ignored\n";
    return;
  }
  model_ = std::move(schedule);
}

void ScheduleViewController::loadView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double W = screen.size.width;
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::colorWithWhite(0.15));

  auto name = std::make_shared<ui::TextField>(ui::Rect(15, 74, W - 110, 36));
  name->setPlaceholder(fnd::localized("enter_name"));
  name->setTextColor(ui::Color::whiteColor());
  root->addSubview(name);
  nameTF_ = name;

  auto save = std::make_shared<ui::Button>(ui::Rect(W - 85, 74, 70, 36));
  save->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  root->addSubview(save);
  saveButton_ = save;

  // A new schedule starts at midnight; the label opens the time picker.
  auto time = std::make_shared<ui::Label>(ui::Rect(15, 118, 70, 32));
  time->setText(kNewTime);
  time->setTextColor(ui::Color::whiteColor());
  time->setUserInteractionEnabled(true);
  root->addSubview(time);
  timeLabel_ = time;

  weekdayRow_ = automation::addWeekdayRow(*root, 158);

  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 200, W, screen.size.height - 200));
  table->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(table);
  tableView_ = table;

  // The chooser buttons lie over the table's top right, hidden until the add button shows them.
  const char* titles[] = {"music", "device", "alarm"};
  std::weak_ptr<ui::Button>* outlets[] = {&musicBtn_, &deviceBtn_, &alarmBtn_};
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<ui::Button>(ui::Rect(W - 130, 64 + 44.0 * i, 120, 40));
    b->setTitle(fnd::localized(titles[i]), ui::ControlStateNormal);
    b->setBackgroundColor(ui::Color::colorWithWhite(0.3));
    b->setHidden(true);
    root->addSubview(b);
    *outlets[i] = b;
  }
  setView(root);
}

void ScheduleViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  auto self = this->self<ScheduleViewController>();
  std::weak_ptr<ScheduleViewController> weak = self;
  setTitle(fnd::localized("new_timer"));
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithBarButtonSystemItem(
      ui::BarButtonItem::SystemItem::Add, ui::bindAction(self, &ScheduleViewController::rightBarButtonClick)));
  if (auto label = timeLabel()) {
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object*) {
      if (auto editor = weak.lock()) editor->chooseTime();
    }));
  }
  for (auto& b : {musicBtn(), deviceBtn(), alarmBtn()}) {
    if (b) b->addTarget(self, &ScheduleViewController::chooseMusicORDevice, ui::ControlEventTouchUpInside);
  }
  if (auto save = saveButton()) {
    save->addTarget(self, &ScheduleViewController::saveButtonClicked, ui::ControlEventTouchUpInside);
  }
  if (auto table = tableView()) {
    table->registerClass(
        [weak] {
          auto cell = SceneDeviceTableViewCell::makePrototype();
          if (auto editor = weak.lock()) {
            cell->deleteBtn()->addTarget(editor, &ScheduleViewController::deletDeviceClicked,
                                         ui::ControlEventTouchUpInside);
          }
          return std::static_pointer_cast<ui::TableViewCell>(cell);
        },
        SceneDeviceTableViewCell::kReuseIdentifier);
    table->setDataSource(self);
    table->setDelegate(self);
  }
  sections_ = automation::EditorSections(sectionTitles());
  musicList_.clear();
  if (auto name = nameTF()) name->setDelegate(self);
  setTag(kWriteTag);
  loadData();
  searchMusicState();
}

void ScheduleViewController::loadData() {
  if (model_) {
    setTitle(textOf(model_->name()));
    if (auto name = nameTF()) name->setText(textOf(model_->name()));
    if (auto l = timeLabel()) l->setText(textOf(model_->time()));
    for (auto& song : automation::loadSongs(model_->music())) sections_.list(kSongs).push_back(song);
    auto loaded = automation::loadActions(model_->devices(), MsgManager::sharedInstance().deviceArray);
    for (auto& a : loaded.devices) sections_.list(kDevices).push_back(a);
    for (auto& a : loaded.sensors) sections_.list(kAlarms).push_back(a);
    deviceArr_ = std::move(loaded.devices);
    alarmArr_ = std::move(loaded.sensors);
  }
  // The weekday buttons are taken once, here: the section headers carry the tags 900 to 902 too.
  weekdays_ = automation::weekdayButtons(*view());
  automation::applyWeeks(weekdays_, model_ ? model_->weeks() : fnd::Value());
  if (auto table = tableView()) {
    table->setRowHeight(50);
    if (!ui::Nib::exists(SettingHeaderView::kNibName)) SettingHeaderView::registerNib();
    table->registerNibForHeaderFooterView(SettingHeaderView::kNibName, "header");
    setExtraCellLineHidden(*table);
  }
  automation::setUpMyButtons(*view(), self<ScheduleViewController>());
}

void ScheduleViewController::searchMusicState() {
  sendDataWithKeyword(KeywordMusic, ActiveQueryState, kDirectionRequest, automation::musicListQuery());
}

void ScheduleViewController::updateViewConstraints() {
  if (!isViewLoaded() || !weekdayRow_.width) return;
  automation::autoArrangeBoxWithConstraints(weekdayRow_.gaps, weekdayRow_.width->constant(),
                                            view()->bounds().size.width);
}

void ScheduleViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  if (auto* window = view()->window()) showHUDWithText(window, "", 3, true);
  closeOverlays();
}

void ScheduleViewController::closeOverlays() {
  if (auto list = chooser_.lock()) list->tapHandle();
  chooser_.reset();
  if (auto picker = timePicker_.lock()) picker->tapHandle();
  timePicker_.reset();
}

void ScheduleViewController::rightBarButtonClick() {
  auto music = musicBtn();
  automation::fadeChooserButtons({musicBtn(), deviceBtn(), alarmBtn()}, music && music->isHidden());
}

void ScheduleViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  SubOfParentViewController::touchesEnded(touches, event);
  auto music = musicBtn();
  if (music && !music->isHidden()) automation::fadeChooserButtons({musicBtn(), deviceBtn(), alarmBtn()}, false);
}

void ScheduleViewController::chooseMusicORDevice(ui::Button* sender) {
  if (!sender) return;
  for (auto& b : {musicBtn(), deviceBtn(), alarmBtn()}) {
    if (b) b->setHidden(true);
  }
  const ChooserKind kind = automation::chooserKindForTitle(sender->currentTitle());
  auto items = automation::chooserItems(kind, musicList_, MsgManager::sharedInstance());
  closeOverlays();
  chooser_ = automation::openChooser(kind, std::move(items), self<ScheduleViewController>());
}

void ScheduleViewController::listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models,
                                                         long modelType) {
  switch (modelType) {
    case 0: automation::appendChosenSongs(sections_.list(kSongs), models); break;
    case 1: automation::appendChosenDevices(sections_.list(kDevices), models); break;
    case 2: automation::appendChosenAlarms(sections_.list(kAlarms), models); break;
    default: return;
  }
  if (auto table = tableView()) table->reloadData();
}

long ScheduleViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<long>(sections_.count());
}

long ScheduleViewController::numberOfRowsInSection(ui::TableView&, long section) { return sections_.rowsIn(section); }

std::shared_ptr<ui::TableViewCell> ScheduleViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                const ui::IndexPath& p) {
  auto cell = t.dequeueReusableCellWithIdentifier(SceneDeviceTableViewCell::kReuseIdentifier, p);
  if (auto row = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(cell)) row->setModel(sections_.at(p));
  if (cell) cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

std::shared_ptr<ui::View> ScheduleViewController::viewForHeaderInSection(ui::TableView& t, long section) {
  std::weak_ptr<ScheduleViewController> weak = self<ScheduleViewController>();
  return sections_.header(t, section, [weak](long s) {
    if (auto editor = weak.lock()) editor->speradTableSection(s);
  });
}

void ScheduleViewController::speradTableSection(long section) {
  if (section < 0 || static_cast<std::size_t>(section) >= sections_.count()) return;
  sections_.toggle(section);
  if (auto table = tableView()) table->reloadSections({section}, ui::TableViewRowAnimation::None);
}

void ScheduleViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  t.deselectRowAtIndexPath(p, true);
  if (p.section == kSongs) return;
  automation::openDeviceScreen(*this, recordAs<SceneDeviceModel>(sections_.at(p)));
}

void ScheduleViewController::deletDeviceClicked(ui::Button* sender) {
  if (auto table = tableView()) automation::deleteRowOf(sender, *table, sections_);
}

void ScheduleViewController::clickOfMyButton(MyButton& button) { button.setSelected(!button.isSelected()); }

void ScheduleViewController::chooseTime() {
  auto label = timeLabel();
  if (!label) return;
  closeOverlays();
  std::weak_ptr<ScheduleViewController> weak = self<ScheduleViewController>();
  timePicker_ = automation::openTimePicker(label->text(), label->tag(), [weak](long, const std::string& time) {
    auto editor = weak.lock();
    if (!editor) return;
    if (auto l = editor->timeLabel()) l->setText(time);
  });
}

fnd::Value ScheduleViewController::currentState() const {
  if (!model_) return fnd::Value(0);
  for (const auto& timer : MsgManager::sharedInstance().timerArray) {
    if (timer && automation::isSameId(timer->timer_id(), model_->timer_id()) && !timer->state().is_null()) {
      return timer->state();
    }
  }
  return model_->state().is_null() ? fnd::Value(0) : model_->state();
}

fnd::Value ScheduleViewController::getMsgDataWithActive(int64_t) {
  fnd::Value actions = fnd::Value::array();
  if (model_) {
    automation::appendDiff(actions, sections_.list(kDevices), deviceArr_);
    automation::appendDiff(actions, sections_.list(kAlarms), alarmArr_);
  } else {
    automation::appendAsHeld(actions, sections_.list(kDevices));
    automation::appendAsHeld(actions, sections_.list(kAlarms));
  }
  auto name = nameTF();
  auto time = timeLabel();
  return fnd::Value{{"time", time ? time->text() : std::string()},
                    {"name", name ? name->text() : std::string()},
                    {"weeks", automation::weeksOf(weekdays_)},
                    {"timer_id", model_ ? model_->timer_id() : fnd::Value(0)},
                    {"state", currentState()},
                    {"music", automation::songObjects(sections_.list(kSongs))},
                    {"devices", std::move(actions)}};
}

void ScheduleViewController::saveButtonClicked(ui::Button*) {
  auto name = nameTF();
  if (!name || name->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  const int64_t active = opration() != 0 ? ActiveAdd : ActiveModify;
  if (!sendDataWithKeyword(KeywordTimer, active, kDirectionRequest, getMsgDataWithActive(active))) return;
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Saveing"), 0, true);
}

void ScheduleViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  handToStore(*reply, StoreRule::OkOnly);
  automation::actOnEditorReply(
      *this, automation::readEditorReply(*reply, KeywordTimer, ClientMac(), {ActiveAdd, ActiveModify}), musicList_);
}

bool ScheduleViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
