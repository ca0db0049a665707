/*
 * Fills an editor form from one stored security mode and gathers the form back into a single
 * message when it is saved. loadView adds the time labels and the two flag buttons to the frame
 * the base screen makes, viewDidLoad wires the labels, and loadData copies model_ into the
 * controls. From then on the controls and the base screen's sections hold the edits:
 * getMsgDataWithActive reads them there and takes from model_ only what the form cannot change.
 * The time labels double as storage, since their text is what gets sent.
 */
#include "automation/SafeModViewController.h"

#include <iostream>

#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/window.h"

using automation::textOf;

SafeModViewController::SafeModViewController()
    : WeekdayEditorScreen({.keyword = KeywordSecurity,
                    .recordKey = "alarm_id",
                    .successTexts = automation::SuccessTexts::ModifyOnly,
                    .writeTag = kWriteTag,
                    .cellIdentifier = kCellIdentifier,
                    .alarmSection = false}) {}

void SafeModViewController::setModel(std::shared_ptr<fnd::Record> model) {
  automation::takeModel(model, model_, "SafeModViewController", "security mode");
}

void SafeModViewController::loadView() {
  const double W = ui::Screen::mainScreen().bounds().size.width;
  auto root = makeEditorView(ui::Rect(15, 74, W - 110, 36), ui::Rect(W - 85, 74, 70, 36));

  // The daily period: start and end time, each opening the time picker.
  auto start = std::make_shared<ui::Label>(ui::Rect(15, 118, 70, 32));
  // The two consecutive tags, 1000 and 1001, go with a label into the time picker and come back to
  // getTime, which picks the label by them.
  start->setTag(kStartLabelTag);
  auto end = std::make_shared<ui::Label>(ui::Rect(100, 118, 70, 32));
  end->setTag(kStartLabelTag + 1);
  for (auto& l : {start, end}) {
    l->setTextColor(ui::Color::whiteColor());
    // Labels ignore touches by default, so without this the taps set up in viewDidLoad would never
    // fire.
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

  addWeekdayRow(*root);
  finishEditorView(root, 200);
}

void SafeModViewController::viewDidLoad() {
  auto self = this->self<SafeModViewController>();
  loadEditor(ui::bindAction(self, &SafeModViewController::saveBtnClick),
             ui::bindAction(self, &SafeModViewController::deletButtonClick));
  std::weak_ptr<SafeModViewController> weak = self;
  for (auto& label : {startLabel(), endLabel()}) {
    if (!label) continue;
    // The handler is kept for the label it is attached to, so a strong pointer to the label or the
    // screen could form a cycle.
    std::weak_ptr<ui::Label> weakLabel = label;
    automation::onTap(*label, [weak, weakLabel] {
      auto editor = weak.lock();
      auto l = weakLabel.lock();
      if (editor && l) editor->chooseTime(l.get());
    });
  }
}

void SafeModViewController::loadData() {
  // Without a mode the title is empty, the fields keep what loadView gave them, and the weekdays
  // are loaded from a null value.
  setTitle(model_ ? textOf(model_->name()) : std::string());
  if (model_) {
    if (auto name = nameTF()) name->setText(textOf(model_->name()));
    if (auto l = startLabel()) l->setText(textOf(model_->time_start()));
    if (auto l = endLabel()) l->setText(textOf(model_->time_end()));
    // Every stored action is a device action.
    takeLoaded(automation::loadSongs(model_->music()),
               {automation::loadActionsById(model_->devices(), MsgManager::sharedInstance().deviceArray), {}});
  }
  // The weekday buttons are taken once, here: the section headers carry the tags 900 and 901 too.
  loadWeekdays(model_ ? model_->weeks() : fnd::Value());
  if (auto b = noticeBtn()) b->setSelected(model_ && fnd::asBool(model_->siren()));
  if (auto b = messageBtn()) b->setSelected(model_ && fnd::asBool(model_->message()));
}

void SafeModViewController::outputBtnClick(ui::Button* sender) {
  if (sender) sender->setSelected(!sender->isSelected());
}

void SafeModViewController::chooseTime(ui::Label* label) {
  if (!label) return;
  // The picker may outlast the editor; a time confirmed after the editor is gone is then dropped.
  std::weak_ptr<SafeModViewController> weak = self<SafeModViewController>();
  openTimePickerFor(*label, [weak](long tag, const std::string& time) {
    if (auto editor = weak.lock()) editor->getTime(tag, time);
  });
}

// Every tag other than 1000 falls to the end label, so a third time label would need a case of its
// own.
void SafeModViewController::getTime(long tag, const std::string& time) {
  // The confirm button carries the tag of the label it was opened from.
  auto label = tag == kStartLabelTag ? startLabel() : endLabel();
  if (label) label->setText(time);
}

// Every save here is a modify, so the requested action is ignored. A control that is gone sends an
// empty text or 0 rather than stopping the save, while alarm_id, state and type are passed on from
// model_ as they came.
fnd::Value SafeModViewController::getMsgDataWithActive(int64_t) {
  if (!model_) return fnd::Value();
  fnd::Value actions = actionsToSave(true);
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
                    {"weeks", automation::weeksOf(weekdays())},
                    {"music", automation::songObjects(sections().list(kSongs))},
                    {"devices", std::move(actions)}};
}

void SafeModViewController::saveBtnClick(ui::Button*) {
  if (!model_) {
    // Nothing names the mode to change: there is nothing to send.
    std::cerr << "SafeModViewController: no security mode to save\n";
    return;
  }
  sendSave(ActiveModify);
}
