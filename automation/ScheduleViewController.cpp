/*
 * Fills the shared weekday editor with a schedule's fields and turns them back into one request.
 * After loading, the edited values live in the screen itself: the name field, the time label, the
 * weekday buttons and the sections. getMsgDataWithActive reads them from there, while model_ still
 * supplies the id and serves as the fallback for the on/off state.
 */
#include "automation/ScheduleViewController.h"

#include "automation/SceneDeviceTableViewCell.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/window.h"

using automation::textOf;

ScheduleViewController::ScheduleViewController()
    : WeekdayEditorScreen({.keyword = KeywordTimer,
                    .recordKey = "timer_id",
                    .successTexts = automation::SuccessTexts::AddAndModify,
                    .writeTag = kWriteTag,
                    .cellIdentifier = SceneDeviceTableViewCell::kReuseIdentifier,
                    .alarmSection = true}) {}

void ScheduleViewController::setModel(std::shared_ptr<fnd::Record> model) {
  automation::takeModel(model, model_, "ScheduleViewController", "schedule");
}

void ScheduleViewController::loadView() {
  const double W = ui::Screen::mainScreen().bounds().size.width;
  // On a 320-point screen the first frame runs from 15 to 225 and the second from 235 to 305,
  // which leaves a gap of 10 and a right margin of 15.
  auto root = makeEditorView(ui::Rect(15, 74, W - 110, 36), ui::Rect(W - 85, 74, 70, 36));

  // A new schedule starts at midnight; the label opens the time picker.
  auto time = std::make_shared<ui::Label>(ui::Rect(15, 118, 70, 32));
  time->setText(kNewTime);
  time->setTextColor(ui::Color::whiteColor());
  time->setUserInteractionEnabled(true);
  root->addSubview(time);
  timeLabel_ = time;

  addWeekdayRow(*root);
  finishEditorView(root, 200);
}

void ScheduleViewController::viewDidLoad() {
  auto self = this->self<ScheduleViewController>();
  loadEditor(ui::bindAction(self, &ScheduleViewController::saveButtonClicked),
             ui::bindAction(self, &ScheduleViewController::deletDeviceClicked));
  // The label keeps the tap handler and belongs to this screen's view, so a strong capture would
  // keep the screen alive through its own label.
  std::weak_ptr<ScheduleViewController> weak = self;
  if (auto label = timeLabel()) {
    automation::onTap(*label, [weak] {
      if (auto editor = weak.lock()) editor->chooseTime();
    });
  }
}

void ScheduleViewController::loadData() {
  setTitle(model_ ? textOf(model_->name()) : fnd::localized("new_timer"));
  if (model_) {
    if (auto name = nameTF()) name->setText(textOf(model_->name()));
    if (auto l = timeLabel()) l->setText(textOf(model_->time()));
    // The split depends on deviceArray as it stands now: a stored action whose device is not in it
    // at this moment is listed with the sensors.
    takeLoaded(automation::loadSongs(model_->music()),
               automation::loadActions(model_->devices(), MsgManager::sharedInstance().deviceArray));
  }
  // The weekday buttons are taken once, here: the section headers carry the tags 900 to 902 too.
  loadWeekdays(model_ ? model_->weeks() : fnd::Value());
}

void ScheduleViewController::chooseTime() {
  auto label = timeLabel();
  if (!label) return;
  std::weak_ptr<ScheduleViewController> weak = self<ScheduleViewController>();
  // The picker may answer after the screen has gone, hence the weak capture. The label is the only
  // place the chosen time is kept until the save reads its text.
  openTimePickerFor(*label, [weak](long, const std::string& time) {
    auto editor = weak.lock();
    if (!editor) return;
    if (auto l = editor->timeLabel()) l->setText(time);
  });
}

// The list in MsgManager wins over model_, which may be older: if the record was opened with state
// 1 and the home now has 0 for that id, 0 is sent. An entry with a null state is passed over, and
// a new schedule gets 0.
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
  // Called once and kept in a local because it also writes codes into the actions, so building
  // this data is more than a read.
  fnd::Value actions = actionsToSave(model_ != nullptr);
  auto name = nameTF();
  auto time = timeLabel();
  return fnd::Value{{"time", time ? time->text() : std::string()},
                    {"name", name ? name->text() : std::string()},
                    {"weeks", automation::weeksOf(weekdays())},
                    {"timer_id", model_ ? model_->timer_id() : fnd::Value(0)},
                    {"state", currentState()},
                    {"music", automation::songObjects(sections().list(kSongs))},
                    {"devices", std::move(actions)}};
}

// opration picks the request while model_ picks the timer_id, so the two must agree: an add goes
// with no model and id 0, a change with the model and its own id.
void ScheduleViewController::saveButtonClicked(ui::Button*) { sendSave(opration() != 0 ? ActiveAdd : ActiveModify); }
