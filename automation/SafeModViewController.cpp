#include "automation/SafeModViewController.h"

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

std::vector<std::string> sectionTitles() { return {fnd::localized("music"), fnd::localized("device")}; }

std::string textOf(const fnd::Value& v) { return v.is_null() ? std::string() : fnd::asString(v); }

}  // namespace

SafeModViewController::SafeModViewController() : sections_(sectionTitles()) {}

SafeModViewController::~SafeModViewController() { closeOverlays(); }

void SafeModViewController::setModel(std::shared_ptr<fnd::Record> model) {
  auto mode = recordAs<SafeManagerModel>(model);
  if (model && !mode) {
    std::cerr << "SafeModViewController: a record that is no security mode was handed over and ignored\n";
    return;
  }
  model_ = std::move(mode);
}

void SafeModViewController::loadView() {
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

  // The daily period: start and end time, each opening the time picker.
  auto start = std::make_shared<ui::Label>(ui::Rect(15, 118, 70, 32));
  start->setTag(kStartLabelTag);
  auto end = std::make_shared<ui::Label>(ui::Rect(100, 118, 70, 32));
  end->setTag(kStartLabelTag + 1);
  for (auto& l : {start, end}) {
    l->setTextColor(ui::Color::whiteColor());
    l->setUserInteractionEnabled(true);
    root->addSubview(l);
  }
  startLabel_ = start;
  endLabel_ = end;

  // The siren and message flags.
  auto notice = std::make_shared<MyButton>(ui::Rect(W - 140, 118, 60, 32));
  notice->setTitle(fnd::localized("siren"), ui::ControlStateNormal);
  auto message = std::make_shared<MyButton>(ui::Rect(W - 75, 118, 60, 32));
  message->setTitle(fnd::localized("message_notice"), ui::ControlStateNormal);
  for (auto& b : {notice, message}) {
    b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    root->addSubview(b);
  }
  noticeBtn_ = notice;
  messageBtn_ = message;

  weekdayRow_ = automation::addWeekdayRow(*root, 158);

  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 200, W, screen.size.height - 200));
  table->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(table);
  tableView_ = table;

  // The chooser buttons lie over the table's top right, hidden until the add button shows them.
  const char* titles[] = {"music", "device"};
  std::weak_ptr<ui::Button>* outlets[] = {&musicBtn_, &deviceBtn_};
  for (int i = 0; i < 2; ++i) {
    auto b = std::make_shared<ui::Button>(ui::Rect(W - 130, 64 + 44.0 * i, 120, 40));
    b->setTitle(fnd::localized(titles[i]), ui::ControlStateNormal);
    b->setBackgroundColor(ui::Color::colorWithWhite(0.3));
    b->setHidden(true);
    root->addSubview(b);
    *outlets[i] = b;
  }
  setView(root);
}

void SafeModViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  auto self = this->self<SafeModViewController>();
  std::weak_ptr<SafeModViewController> weak = self;
  setTitle(model_ ? textOf(model_->name()) : std::string());
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithBarButtonSystemItem(
      ui::BarButtonItem::SystemItem::Add, ui::bindAction(self, &SafeModViewController::rightBarButtonClick)));
  for (auto& label : {startLabel(), endLabel()}) {
    if (!label) continue;
    std::weak_ptr<ui::Label> weakLabel = label;
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, weakLabel](ui::Object*) {
      auto editor = weak.lock();
      auto l = weakLabel.lock();
      if (editor && l) editor->chooseTime(l.get());
    }));
  }
  if (auto name = nameTF()) name->setDelegate(self);
  for (auto& b : {musicBtn(), deviceBtn()}) {
    if (b) b->addTarget(self, &SafeModViewController::chooseMusicORDevice, ui::ControlEventTouchUpInside);
  }
  if (auto save = saveButton()) save->addTarget(self, &SafeModViewController::saveBtnClick, ui::ControlEventTouchUpInside);

  if (auto table = tableView()) {
    table->setRowHeight(50);
    table->registerClass(
        [weak] {
          auto cell = SceneDeviceTableViewCell::makePrototype(kCellIdentifier);
          if (auto editor = weak.lock()) {
            cell->deleteBtn()->addTarget(editor, &SafeModViewController::deletButtonClick, ui::ControlEventTouchUpInside);
          }
          return std::static_pointer_cast<ui::TableViewCell>(cell);
        },
        kCellIdentifier);
    table->setDataSource(self);
    table->setDelegate(self);
  }
  sections_ = automation::EditorSections(sectionTitles());
  musicList_.clear();
  setTag(kWriteTag);
  loadData();
  searchMusicState();
}

void SafeModViewController::loadData() {
  if (model_) {
    setTitle(textOf(model_->name()));
    if (auto name = nameTF()) name->setText(textOf(model_->name()));
    if (auto l = startLabel()) l->setText(textOf(model_->time_start()));
    if (auto l = endLabel()) l->setText(textOf(model_->time_end()));
    for (auto& song : automation::loadSongs(model_->music())) sections_.list(kSongs).push_back(song);
    deviceArr_ = automation::loadActionsById(model_->devices(), MsgManager::sharedInstance().deviceArray);
    for (auto& a : deviceArr_) sections_.list(kDevices).push_back(a);
  }
  // The weekday buttons are taken once, here: the section headers carry the tags 900 and 901 too.
  weekdays_ = automation::weekdayButtons(*view());
  automation::applyWeeks(weekdays_, model_ ? model_->weeks() : fnd::Value());
  if (auto b = noticeBtn()) b->setSelected(model_ && fnd::asBool(model_->siren()));
  if (auto b = messageBtn()) b->setSelected(model_ && fnd::asBool(model_->message()));
  if (auto table = tableView()) {
    table->setRowHeight(50);
    if (!ui::Nib::exists(SettingHeaderView::kNibName)) SettingHeaderView::registerNib();
    table->registerNibForHeaderFooterView(SettingHeaderView::kNibName, "header");
    setExtraCellLineHidden(*table);
  }
  automation::setUpMyButtons(*view(), self<SafeModViewController>());
}

void SafeModViewController::searchMusicState() {
  sendDataWithKeyword(KeywordMusic, ActiveQueryState, kDirectionRequest, automation::musicListQuery());
}

void SafeModViewController::updateViewConstraints() {
  if (!isViewLoaded() || !weekdayRow_.width) return;
  automation::autoArrangeBoxWithConstraints(weekdayRow_.gaps, weekdayRow_.width->constant(),
                                            view()->bounds().size.width);
}

void SafeModViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  if (auto* window = view()->window()) showHUDWithText(window, "", 3, true);
  closeOverlays();
}

void SafeModViewController::closeOverlays() {
  if (auto list = chooser_.lock()) list->tapHandle();
  chooser_.reset();
  if (auto picker = timePicker_.lock()) picker->tapHandle();
  timePicker_.reset();
}

void SafeModViewController::rightBarButtonClick() {
  auto music = musicBtn();
  automation::fadeChooserButtons({musicBtn(), deviceBtn()}, music && music->isHidden());
}

void SafeModViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  SubOfParentViewController::touchesEnded(touches, event);
  auto music = musicBtn();
  if (music && !music->isHidden()) automation::fadeChooserButtons({musicBtn(), deviceBtn()}, false);
}

void SafeModViewController::chooseMusicORDevice(ui::Button* sender) {
  if (!sender) return;
  for (auto& b : {musicBtn(), deviceBtn()}) {
    if (b) b->setHidden(true);
  }
  // Only songs and devices here: a button of any other title opens an empty chooser.
  const ChooserKind kind = automation::chooserKindForTitle(sender->currentTitle());
  std::vector<automation::Item> items;
  if (kind != ChooserKind::Alarms) items = automation::chooserItems(kind, musicList_, MsgManager::sharedInstance());
  closeOverlays();
  chooser_ = automation::openChooser(kind, std::move(items), self<SafeModViewController>());
}

void SafeModViewController::listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models,
                                                        long modelType) {
  switch (modelType) {
    case 0: automation::appendChosenSongs(sections_.list(kSongs), models); break;
    case 1: automation::appendChosenDevices(sections_.list(kDevices), models); break;
    default: return;
  }
  if (auto table = tableView()) table->reloadData();
}

long SafeModViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<long>(sections_.count());
}

long SafeModViewController::numberOfRowsInSection(ui::TableView&, long section) { return sections_.rowsIn(section); }

std::shared_ptr<ui::TableViewCell> SafeModViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                               const ui::IndexPath& p) {
  auto cell = t.dequeueReusableCellWithIdentifier(kCellIdentifier, p);
  if (auto row = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(cell)) row->setModel(sections_.at(p));
  if (cell) cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

std::shared_ptr<ui::View> SafeModViewController::viewForHeaderInSection(ui::TableView& t, long section) {
  std::weak_ptr<SafeModViewController> weak = self<SafeModViewController>();
  return sections_.header(t, section, [weak](long s) {
    if (auto editor = weak.lock()) editor->speradTableSection(s);
  });
}

void SafeModViewController::speradTableSection(long section) {
  if (section < 0 || static_cast<std::size_t>(section) >= sections_.count()) return;
  sections_.toggle(section);
  if (auto table = tableView()) table->reloadSections({section}, ui::TableViewRowAnimation::None);
}

void SafeModViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  t.deselectRowAtIndexPath(p, true);
  if (p.section != kDevices) return;
  automation::openDeviceScreen(*this, recordAs<SceneDeviceModel>(sections_.at(p)));
}

void SafeModViewController::deletButtonClick(ui::Button* sender) {
  if (auto table = tableView()) automation::deleteRowOf(sender, *table, sections_);
}

void SafeModViewController::clickOfMyButton(MyButton& button) { button.setSelected(!button.isSelected()); }

void SafeModViewController::outputBtnClick(ui::Button* sender) {
  if (sender) sender->setSelected(!sender->isSelected());
}

void SafeModViewController::chooseTime(ui::Label* label) {
  if (!label) return;
  closeOverlays();
  std::weak_ptr<SafeModViewController> weak = self<SafeModViewController>();
  timePicker_ = automation::openTimePicker(label->text(), label->tag(), [weak](long tag, const std::string& time) {
    if (auto editor = weak.lock()) editor->getTime(tag, time);
  });
}

void SafeModViewController::getTime(long tag, const std::string& time) {
  // The confirm button carries the tag of the label it was opened from.
  auto label = tag == kStartLabelTag ? startLabel() : endLabel();
  if (label) label->setText(time);
}

fnd::Value SafeModViewController::getMsgDataWithActive(int64_t) {
  if (!model_) return fnd::Value();
  fnd::Value actions = fnd::Value::array();
  automation::appendDiff(actions, sections_.list(kDevices), deviceArr_);
  auto name = nameTF();
  auto start = startLabel();
  auto end = endLabel();
  auto notice = noticeBtn();
  auto message = messageBtn();
  return fnd::Value{{"name", name ? name->text() : std::string()},
                    {"time_start", start ? start->text() : std::string()},
                    {"time_end", end ? end->text() : std::string()},
                    {"alarm_id", model_->alarm_id()},
                    {"state", model_->state()},
                    {"type", model_->type()},
                    {"siren", notice && notice->isSelected() ? 1 : 0},
                    {"message", message && message->isSelected() ? 1 : 0},
                    {"relayed_id", 0},
                    {"weeks", automation::weeksOf(weekdays_)},
                    {"music", automation::songObjects(sections_.list(kSongs))},
                    {"devices", std::move(actions)}};
}

void SafeModViewController::saveBtnClick(ui::Button*) {
  if (!model_) {
    // Nothing names the mode to change: there is nothing to send.
    std::cerr << "SafeModViewController: no security mode to save\n";
    return;
  }
  auto name = nameTF();
  if (!name || name->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  if (!sendDataWithKeyword(KeywordSecurity, ActiveModify, kDirectionRequest, getMsgDataWithActive(ActiveModify))) return;
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Saveing"), 0, true);
}

void SafeModViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  handToStore(*reply, StoreRule::OkOnly);
  automation::actOnEditorReply(*this, automation::readEditorReply(*reply, KeywordSecurity, ClientMac(), {ActiveModify}),
                               musicList_, automation::SuccessTexts::ModifyOnly);
}

bool SafeModViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
