/*
 * Collects a new alarm device from the user and stores it on the host with one security add. The
 * seven kinds form a single-choice list whose state is shared by seletCellClicked, which sets it,
 * the cells, which draw it, and saveBtnClicked, which sends it. Marking type A opens the pairing
 * controls; connectAlarm asks for a code and starts a time-out, and dataFromServer writes a learnt
 * code into the field the save later reads. An add's answer takes its own path through
 * takeSaveAnswer and saveAnswered, which closes the form on success.
 */
#include "automation/SafeViewController.h"

#include "automation/AlarmListTableViewCell.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "platform/foundation/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/UIWindow+YzdHUD.h"
#include "shell/UITableView+line.h"

namespace {

// Seven rows of 38 make a table 266 high, from 120 to 386, which leaves 6 points above the type
// row at 392; a taller row or an eighth kind would run into it.
constexpr double kRowHeight = 38;
// Where the controls below the type row start: the type row's bottom plus viewToAdd's constant.
constexpr double kTypeRowTop = 392, kTypeRowHeight = 30;

// The code a pairing reply carries: a non-empty text, or a number as its digits. Anything else
// (missing, null, an object, an array, an empty text) is no code.
std::optional<std::string> learntCode(const fnd::Value& reply) {
  const fnd::Value& code = fnd::lookup(fnd::lookup(reply, "MsgData"), "alarm_code");
  if (code.is_string()) {
    if (code.get_ref<const std::string&>().empty()) return std::nullopt;
    return code.get<std::string>();
  }
  if (code.is_number()) return fnd::asString(code);
  return std::nullopt;
}

}  // namespace

// The position in this list is the row number, and saveBtnClicked uses the same number to look up
// kKindTypes; the two must keep the same order and length.
const char* const SafeViewController::kKindTitleKeys[kKindCount] = {
    "magnetic", "smoke_sense", "gas_flu", "infrared_shooting", "rain_feel", "fingerprint_lock", "others"};

SafeViewController::~SafeViewController() { timer_.cancel(); }

void SafeViewController::loadView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double w = screen.size.width;
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::colorWithWhite(0.15));

  auto name = std::make_shared<ui::TextField>(ui::Rect(15, 74, w - 30, 36));
  name->setPlaceholder(fnd::localized("enter_name"));
  name->setTextColor(ui::Color::whiteColor());
  root->addSubview(name);
  nameTF_ = name;

  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 120, w, kRowHeight * kKindCount));
  table->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(table);
  tableView_ = table;

  auto typeButton = [&](const char* title, double x) {
    auto b = std::make_shared<ui::Button>(ui::Rect(x, kTypeRowTop, 50, kTypeRowHeight));
    b->setTitle(title, ui::ControlStateNormal);
    b->setBackgroundColor(ui::Color::colorWithWhite(0.3));
    root->addSubview(b);
    return b;
  };
  auto a = typeButton("A", 15);
  auto b = typeButton("B", 75);
  ATypeButton_ = a;
  BTypeButton_ = b;

  auto pair = std::make_shared<ui::Button>(ui::Rect(165, kTypeRowTop, w - 180, kTypeRowHeight));
  pair->setTitle(fnd::localized("alarm_pair"), ui::ControlStateNormal);
  pair->setBackgroundColor(ui::Color::colorWithWhite(0.3));
  pair->setHidden(true);
  root->addSubview(pair);
  connectAlarmBtn_ = pair;

  // This field spans 428 to 458, and the view below starts at 422 plus the constant of viewToAdd,
  // so the constant used with pairing needs to be 36 or more to clear it.
  auto code = std::make_shared<ui::TextField>(ui::Rect(15, kTypeRowTop + kTypeRowHeight + 6, w - 30, 30));
  code->setPlaceholder(fnd::localized("alarm_code"));
  code->setTextColor(ui::Color::whiteColor());
  code->setHidden(true);
  root->addSubview(code);
  deviceSignTF_ = code;

  // The flags and the save button move down to make room for the pairing controls.
  auto lower = std::make_shared<ui::View>(ui::Rect(0, kTypeRowTop + kTypeRowHeight + kRoomWithoutPairing, w, 74));
  root->addSubview(lower);
  auto flag = [&](const char* key, double x) {
    auto f = std::make_shared<ui::Button>(ui::Rect(x, 0, 140, 30));
    f->setTitle(fnd::localized(key), ui::ControlStateNormal);
    f->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    lower->addSubview(f);
    return f;
  };
  noticeBtn_ = flag("siren", 15);
  messageBtn_ = flag("alarm_message", 165);
  auto save = std::make_shared<ui::Button>(ui::Rect(15, 38, w - 30, 36));
  save->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  save->setBackgroundColor(ui::Color::colorWithWhite(0.3));
  lower->addSubview(save);
  saveButton_ = save;

  auto room = std::make_shared<ui::LayoutConstraint>(lower, ui::LayoutAttribute::Top, kRoomWithoutPairing);
  std::weak_ptr<ui::View> weakLower = lower;
  // A new constant moves the lower view through this handler, which rewrites only the y of its
  // frame: a constant of 50 puts it at 472.
  room->setOnChange([weakLower](double constant) {
    if (auto v = weakLower.lock()) {
      ui::Rect f = v->frame();
      f.origin.y = kTypeRowTop + kTypeRowHeight + constant;
      v->setFrame(f);
    }
  });
  root->addConstraint(room);
  viewToAdd_ = room;
  setView(root);
}

void SafeViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  auto self = this->self<SafeViewController>();
  // The titles and marks have to exist before the table gets its data source, because
  // cellForRowAtIndexPath indexes both arrays without asking their size.
  loadData();
  setTag(kWriteTag);
  if (auto name = nameTF()) name->setDelegate(self);
  setTitle(fnd::localized("new_alarm"));

  for (auto& b : {ATypeButton(), BTypeButton()}) {
    if (b) b->addTarget(self, &SafeViewController::deviceTypeChoose, ui::ControlEventTouchUpInside);
  }
  for (auto& b : {noticeBtn(), messageBtn()}) {
    if (b) b->addTarget(self, &SafeViewController::alarmTypeChoose, ui::ControlEventTouchUpInside);
  }
  if (auto b = connectAlarmBtn()) b->addTarget(self, &SafeViewController::connectAlarm, ui::ControlEventTouchUpInside);
  if (auto b = saveButton()) b->addTarget(self, &SafeViewController::saveBtnClicked, ui::ControlEventTouchUpInside);
  if (auto table = tableView()) {
    table->setRowHeight(kRowHeight);
    table->setBounces(false);
    std::weak_ptr<SafeViewController> weak = self;
    // The target is added where a cell is made, not where it is filled, so a reused cell does not
    // gather a second one. The factory belongs to the table inside this form's view, hence the
    // weak pointer.
    table->registerClass(
        [weak] {
          auto cell = AlarmListTableViewCell::makePrototype();
          auto row = std::static_pointer_cast<AlarmListTableViewCell>(cell);
          if (auto form = weak.lock()) {
            row->selectBtn()->addTarget(form, &SafeViewController::seletCellClicked, ui::ControlEventTouchUpInside);
          }
          return cell;
        },
        AlarmListTableViewCell::kReuseIdentifier);
    setExtraCellLineHidden(*table);
    table->setDataSource(self);
    table->setDelegate(self);
  }
}

void SafeViewController::loadData() {
  titleArr_.clear();
  for (const char* key : kKindTitleKeys) titleArr_.push_back(fnd::localized(key));
  dataSource_.assign(kKindCount, 0);
}

void SafeViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  // This has to happen while the view is still in a window: dismissHud reaches the HUD through it
  // and does nothing without one.
  dismissHud();
  // A time-out of a form that has left would put its cross over the next screen.
  stopTimer();
}

void SafeViewController::stopTimer() {
  timer_.cancel();
  timer_ = fnd::TimerHandle();
}

void SafeViewController::dismissHud() {
  if (auto* window = view()->window()) showHUDWithText(window, "", 3, true);
}

long SafeViewController::numberOfRowsInSection(ui::TableView&, long) { return kKindCount; }

std::shared_ptr<ui::TableViewCell> SafeViewController::cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  auto cell = t.dequeueReusableCellWithIdentifier(AlarmListTableViewCell::kReuseIdentifier, p);
  auto row = std::dynamic_pointer_cast<AlarmListTableViewCell>(cell);
  if (!row || p.row < 0 || p.row >= kKindCount) return cell;
  if (auto title = row->titleLable()) {
    title->setText(titleArr_[static_cast<std::size_t>(p.row)]);
    title->setTextColor(ui::Color::whiteColor());
  }
  // A reused cell may still show another row's mark, so the mark is set both ways from dataSource_
  // at each fill.
  if (auto select = row->selectBtn()) select->setSelected(dataSource_[static_cast<std::size_t>(p.row)] == 1);
  row->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

void SafeViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  // A kind is marked with the row's select button only.
  t.deselectRowAtIndexPath(p, true);
}

void SafeViewController::seletCellClicked(ui::Button* sender) {
  auto table = tableView();
  if (!sender || !table) return;
  const ui::TableViewCell* cell = ui::TableViewCell::cellContaining(sender);
  if (!cell) return;
  auto path = table->indexPathForCell(cell);
  if (!path || path->row < 0 || path->row >= kKindCount) return;
  const long row = path->row;
  // Set, not toggled: a second tap on the marked row leaves it marked, and a choice can be moved
  // but not withdrawn.
  sender->setSelected(true);
  dataSource_[static_cast<std::size_t>(row)] = 1;
  // lastStr_ tells whether a kind was chosen at all, which lastIndex_ cannot. With row 2 marked
  // and row 5 tapped, entry 2 goes to 0, entry 5 is already 1, and lastIndex_ becomes 5.
  if (lastStr_ && lastIndex_ != row) {
    dataSource_[static_cast<std::size_t>(lastIndex_)] = 0;
    // The earlier row may have no cell on screen; its entry in dataSource_ is cleared already, so
    // it is drawn unmarked when it comes back.
    if (auto before = std::dynamic_pointer_cast<AlarmListTableViewCell>(table->cellForRowAtIndexPath({0, lastIndex_}))) {
      if (auto b = before->selectBtn()) b->setSelected(false);
    }
  }
  lastIndex_ = row;
  lastStr_ = titleArr_[static_cast<std::size_t>(row)];
}

void SafeViewController::deviceTypeChoose(ui::Button* sender) {
  if (!sender) return;
  // The tapped button toggles and the other one is cleared. A then B leaves B marked and hides the
  // pairing controls; A twice leaves neither marked, and lastBtn_ still names A, so a third tap
  // marks it again.
  sender->setSelected(!sender->isSelected());
  auto last = lastBtn_.lock();
  if (last.get() != sender) {
    if (last && last->isSelected()) last->setSelected(false);
    lastBtn_ = sender->self<ui::Button>();
  }
  auto a = ATypeButton();
  const bool typeA = a.get() == sender && sender->isSelected();
  if (auto room = viewToAdd()) room->setConstant(typeA ? kRoomForPairing : kRoomWithoutPairing);
  if (auto b = connectAlarmBtn()) b->setHidden(!typeA);
  if (auto f = deviceSignTF()) f->setHidden(!typeA);
}

void SafeViewController::alarmTypeChoose(ui::Button* sender) {
  if (sender) sender->setSelected(!sender->isSelected());
}

void SafeViewController::connectAlarm(ui::Button*) {
  sendDataWithKeyword(KeywordSecurity, kActivePairing, kDirectionRequest,
                      fnd::Value{{"alarm_code", ""},
                                 {"alarm_id", 0},
                                 {"state", 0},
                                 {"type", 0},
                                 {"siren", 0},
                                 {"message", 0},
                                 {"relayed_id", 0}});
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Connecting_device"), 0, true);
  // A second tap first cancels the running time-out. Otherwise the new handle would replace the
  // old one, and the earlier time-out could no longer be stopped by the form.
  stopTimer();
  std::weak_ptr<SafeViewController> weak = self<SafeViewController>();
  timer_ = fnd::MainQueue::main().postAfter(
      std::chrono::duration_cast<fnd::Duration>(std::chrono::duration<double>(kPairingTimeout)), [weak] {
    if (auto form = weak.lock()) form->showStateView();
  });
}

void SafeViewController::showStateView() {
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Connect_device_timeout"), 2, true);
}

void SafeViewController::saveBtnClicked(ui::Button*) {
  auto name = nameTF();
  auto code = deviceSignTF();
  // Type A counts while its button is marked: a code field that the user hid again is not sent.
  auto a = ATypeButton();
  const bool typeA = a && a->isSelected();
  // The checks run in the order name, code, kind, and the first that fails shows its alert and
  // ends the save with nothing sent.
  if (!name || name->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  if (typeA && (!code || code->text().empty())) {
    showAlertWith(fnd::localized("tips"), fnd::localized("connect_alarm"));
    return;
  }
  // This check also guards lastIndex_, which is a chosen kind only once lastStr_ is set.
  if (!lastStr_) {
    showAlertWith(fnd::localized("tips"), fnd::localized("select_type"));
    return;
  }
  fnd::Value msg{{"alarm_code", typeA ? code->text() : std::string("-1")},
                 {"name", name->text()},
                 {"siren", noticeBtn() && noticeBtn()->isSelected() ? 1 : 0},
                 {"state", 0},
                 {"relayed_id", 0},
                 {"message", messageBtn() && messageBtn()->isSelected() ? 1 : 0},
                 {"type", kKindTypes[lastIndex_]},
                 {"alarm_id", 0}};
  // The busy HUD goes up only for a request that was sent, because it is the answer that takes it
  // down.
  if (!sendSaveRequest(save_, KeywordSecurity, ActiveAdd, kDirectionRequest, msg)) return;
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Saveing"), 0, true);
}

void SafeViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  // The store is handed every parsed message, failures and other phones' included; the filters
  // after it only concern this form.
  handToStore(*reply, StoreRule::EveryMessage);
  if (keywordOf(*reply) != KeywordSecurity || !isFromThisPhone(*reply, ClientMac())) return;
  const int64_t active = activeOf(*reply);
  // An add answered to this phone but not to this form's save (one sent from a form already left,
  // or none sent yet) neither closes the form nor drops its busy HUD.
  if (active == ActiveAdd) {
    takeSaveAnswer(save_, *reply);
    return;
  }
  dismissHud();
  // A refused pairing has lost its busy HUD by now, but its timer runs on and reports the
  // time-out.
  if (resultOf(*reply) != ResultOk) return;
  if (active == kActivePairing) {
    // A reply without a usable code is a failed pairing: the time-out runs on and tells the user.
    auto learnt = learntCode(*reply);
    if (!learnt) return;
    if (auto field = deviceSignTF()) field->setText(*learnt);
    if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Connect_device_success"), 1, true);
    stopTimer();
  }
}

// A failed add takes the HUD down and leaves the form open with its input, so the user can save
// again.
void SafeViewController::saveAnswered(const fnd::Value& reply, bool) {
  dismissHud();
  if (resultOf(reply) != ResultOk) return;
  showAlertWith(fnd::localized("tips"), fnd::localized("Add_success"));
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool SafeViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
