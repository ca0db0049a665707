/*
 * Runs one table screen that serves seven kinds of record and turns taps into host requests,
 * pushed screens or a detail card. viewDidLoad maps selectedRow to a tag once, so selectedRow has
 * to be set before the view loads. The tag then picks the request family, id key, delete fields
 * and cell text, while selectedRow itself picks the editor identifier. refill fills dataArr_ from
 * MsgManager or sends a list request through builder_. Answers pass the filters in dataFromServer,
 * and loadDataSourceWith then edits dataArr_ and reloads the table.
 */
#include "shell/SettingDetailTableViewController.h"

#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "core/screen_inputs.h"
#include "platform/foundation/localization.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/SettingDetailTableViewCell.h"
#include "shell/UITableView+line.h"

using fnd::Value;

namespace {

// Indexed by selectedRow, so the order has to match kTags in tagForRow: row 2 is "Monitoring" here
// and kCamerasTag there.
constexpr const char* kEditors[] = {"User", "Area", "Monitoring", "Remote", "Sight", "Schedule", "Safe"};

// The panel kinds of the add bar, top down, and the editor each opens. The second title is the
// localised "remote"; the others stand as they are.
struct PanelKind {
  // For a localised kind this is the key handed to fnd::localized, not the text on the button.
  const char* title;
  bool localised;
  const char* editor;
};
// creatButtonView reads entries 0 to kBarButtons - 1, so the table and that constant have to
// change together. The shown titles must differ from one another, because jumpToRemoteControlVC
// finds the kind by title and takes the first match.
constexpr PanelKind kPanelKinds[] = {
    {"七路情景", false, "RemConViewController"},
    {"remote", true, "RemoterViewController"},
    {"互控开关", false, "HKS"},
    {"四路情景", false, "Four"},
    {"两路情景", false, "Two"},
};

// Used both to label a button and to recognise it when tapped, so the two texts agree for
// localised kinds too.
std::string panelKindTitle(const PanelKind& kind) {
  return kind.localised ? fnd::localized(kind.title) : std::string(kind.title);
}

// Ids match by value and kind; a missing id names no record.
bool sameId(const Value& a, const Value& b) { return !a.is_null() && !b.is_null() && fnd::isEqual(a, b); }

// The key that names a record of each list, as the host matches it.
const char* idKeyFor(int64_t tag) {
  // The key is read from the record and from the reply alike. Users are matched by user_name,
  // although their records also carry a user_id.
  switch (tag) {
    case SettingDetailTableViewController::kUsersTag: return "user_name";
    case SettingDetailTableViewController::kRoomsTag: return "room_id";
    case SettingDetailTableViewController::kCamerasTag: return "did";
    case SettingDetailTableViewController::kTimersTag: return "timer_id";
    case SettingDetailTableViewController::kSecurityTag: return "alarm_id";
    case SettingDetailTableViewController::kScenesTag: return "scene_id";
    case SettingDetailTableViewController::kPanelsTag: return "remoteId";
    default: return nullptr;
  }
}

// Removes the first record whose id equals the reply's; true when one went.
bool removeFirst(std::vector<std::shared_ptr<fnd::Record>>& list, const char* key, const Value& data) {
  const Value& id = fnd::lookup(data, key);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (sameId((*it)->valueForKey(key), id)) {
      // The erase invalidates the iterator, so the search ends here; a later record with the same
      // id would stay.
      list.erase(it);
      return true;
    }
  }
  return false;
}

// The iterator holds only until the list next changes, so callers use it at once, to overwrite the
// record or to compare with end().
std::vector<std::shared_ptr<fnd::Record>>::iterator findById(
    std::vector<std::shared_ptr<fnd::Record>>& list, const char* key, const Value& id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (sameId((*it)->valueForKey(key), id)) return it;
  }
  return list.end();
}

template <class T>
std::shared_ptr<T> recordFrom(const Value& dictionary) {
  auto record = std::make_shared<T>();
  record->setValuesForKeysWithDictionary(dictionary);
  return record;
}

// Copies the pointers, not the records: a room row is the same object the store holds, yet erasing
// it from the result leaves the store's array as it was.
template <class T>
std::vector<std::shared_ptr<fnd::Record>> asRecords(const std::vector<std::shared_ptr<T>>& list) {
  return {list.begin(), list.end()};
}

// The request that deletes a record: the values the host needs, as the record holds them (null
// where it lacks one), with the fixed 0 of a room's camera and a camera's entry number.
Value deleteDataFor(int64_t tag, const fnd::Record& r) {
  auto v = [&](const char* key) { return r.valueForKey(key); };
  switch (tag) {
    case SettingDetailTableViewController::kUsersTag:
      return Value{{"user_id", v("user_id")}, {"user_name", v("user_name")}, {"user_pwd", v("user_pwd")},
                   {"user_sec_pwd", v("user_sec_pwd")}, {"user_type", v("user_type")}};
    case SettingDetailTableViewController::kRoomsTag:
      return Value{{"room_id", v("room_id")}, {"room_name", v("room_name")}, {"camer_id", 0}};
    case SettingDetailTableViewController::kCamerasTag:
      return Value{{"did", v("did")}, {"user", v("user")}, {"password", v("password")},
                   {"alias", v("alias")}, {"id", 0}};
    case SettingDetailTableViewController::kPanelsTag:
      return Value{{"remoteId", v("remoteId")}};
    case SettingDetailTableViewController::kScenesTag:
      return Value{{"scene_id", v("scene_id")}, {"name", v("name")}, {"sceneDevice", v("sceneDevice")},
                   {"sceneMusic", v("sceneMusic")}};
    case SettingDetailTableViewController::kTimersTag:
      return Value{{"time", v("time")}, {"name", v("name")}, {"timer_id", v("timer_id")}};
    case SettingDetailTableViewController::kSecurityTag:
      return Value{{"alarm_id", v("alarm_id")}, {"name", v("name")}};
    // deleButtonClick does not get this far for such a tag, since idKeyFor gives it no key.
    default: return Value();
  }
}

// A panel counts as a scene panel under either of two type values. The answer only chooses the
// row's icon.
bool isScenePanel(const fnd::Record& panel) {
  const std::string type = fnd::asString(panel.valueForKey("type"));
  return type == "scene" || type == "105";
}

}  // namespace

// The tags do not follow the row order, hence the table: row 3 gives kPanelsTag (9) and row 6
// gives kSecurityTag (6). Row -1 or 7 gives 0, for which refill loads nothing and the list stays
// empty.
int64_t SettingDetailTableViewController::tagForRow(int64_t row) {
  constexpr int64_t kTags[] = {kUsersTag, kRoomsTag, kCamerasTag, kPanelsTag, kScenesTag, kTimersTag, kSecurityTag};
  return row >= 0 && row < 7 ? kTags[row] : 0;
}

// Requests go out with this value and loadDataSourceWith checks replies against it, so a list
// accepts only the family it asked for.
int64_t SettingDetailTableViewController::keywordForTag(int64_t tag) {
  switch (tag) {
    case kUsersTag: return KeywordUser;
    case kRoomsTag: return KeywordRoom;
    case kCamerasTag: return KeywordCamera;
    case kTimersTag: return KeywordTimer;
    case kSecurityTag: return KeywordSecurity;
    case kScenesTag: return KeywordScene;
    case kPanelsTag: return KeywordPanel;
    default: return -1;
  }
}

void SettingDetailTableViewController::viewDidLoad() {
  ui::TableViewController::viewDidLoad();
  viewCtlArr_.assign(std::begin(kEditors), std::end(kEditors));
  dataArr_.clear();
  // tag() reads this value back from the builder. Changing selectedRow afterwards would change the
  // editors but not the list kind.
  builder_.setTag(tagForRow(selectedRow));
  auto me = self<SettingDetailTableViewController>();
  // Row 0, the users list, gets no add button.
  if (selectedRow != 0) {
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithBarButtonSystemItem(
        ui::BarButtonItem::SystemItem::Add,
        ui::bindAction(me, &SettingDetailTableViewController::rightBarButtonClick)));
  }
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain,
      ui::bindAction(me, &SettingDetailTableViewController::backToFormerViewController)));
  // Has to be set before viewWillAppear, which hands it to takeCloudLink and lets refill send
  // through it.
  singelSocket = SingelSocket::sharedInstance();
  auto table = tableView();
  setExtraCellLineHidden(*table);
  // The table keeps the factory below, and a strong pointer inside it would let the screen's own
  // table keep the screen alive.
  std::weak_ptr<SettingDetailTableViewController> weak = me;
  table->registerClass(
      [weak]() -> std::shared_ptr<ui::TableViewCell> {
        auto cell = std::make_shared<SettingDetailTableViewCell>();
        if (auto screen = weak.lock()) {
          // Wired when a cell is made, not when a row is shown, so a reused cell does not have its
          // target added again.
          cell->deletButton()->addTarget(screen, &SettingDetailTableViewController::deleButtonClick,
                                         ui::ControlEventTouchUpInside);
        }
        return cell;
      },
      SettingDetailTableViewCell::kReuseIdentifier);
}

void SettingDetailTableViewController::viewWillAppear(bool animated) {
  ui::TableViewController::viewWillAppear(animated);
  // The link is taken before refill sends its request, so that the screen is in place when the
  // reply comes.
  takeCloudLink(singelSocket, self<SettingDetailTableViewController>());
  // An editor pushed over a shown bar leaves it behind; it goes now, so the flag and the bar agree.
  removeButtonView();
  refill();
}

// Starts the list afresh on each appearance, which also picks up what an editor changed in the
// meantime. Rooms and cameras are complete at once; for the other kinds only a request leaves here
// and loadDataSourceWith adds the rows later.
void SettingDetailTableViewController::refill() {
  dataArr_.clear();
  auto& store = MsgManager::sharedInstance();
  const Value empty = Value::object();
  switch (tag()) {
    case kUsersTag: {
      Value data = Value::object();
      for (const char* key : {"user_id", "user_name", "user_pwd"}) {
        // With no userModel in the store the three values go out as null, and the request is still
        // sent.
        data[key] = store.userModel ? store.userModel->valueForKey(key) : Value();
      }
      builder_.send(*singelSocket, KeywordUser, ActiveList, kDirectionRequest, data);
      break;
    }
    case kRoomsTag: dataArr_ = asRecords(store.roomArray); break;
    case kCamerasTag: dataArr_ = asRecords(store.ipcamerArray); break;
    case kPanelsTag:
    case kScenesTag:
    case kTimersTag:
    case kSecurityTag:
      builder_.send(*singelSocket, keywordForTag(tag()), ActiveList, kDirectionRequest, empty);
      break;
    default: break;
  }
  // The lists asked of the host show empty until their replies come, never rows of before.
  reload();
}

void SettingDetailTableViewController::reload() {
  if (isViewLoaded()) tableView()->reloadData();
}

void SettingDetailTableViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  // Failed replies are dropped whole; every other one reaches the store whoever caused it (the
  // store takes nothing from a negative one).
  if (!handToStore(*reply, StoreRule::NotFailed)) return;
  // Only a positive Result changes the list: a refused delete (-1) left the record at the host,
  // and an offline host's answer (-99) echoes the request, so a delete keeps its row and a list
  // query brings no row of nothing.
  if (resultOf(*reply) <= 0) return;
  // A change made by another phone has reached the store by now but does not edit dataArr_; the
  // next refill brings it in.
  if (!isFromThisPhone(*reply, builder_.mac())) return;
  loadDataSourceWith(tag(), *reply);
}

void SettingDetailTableViewController::loadDataSourceWith(int64_t tag, const Value& reply) {
  // Only the list's own family: a late reply of a list left behind, or a contact reply, never puts
  // records of another kind into this one.
  if (!isReplyTo(reply, keywordForTag(tag))) return;
  const int64_t active = activeOf(reply);
  const Value& data = fnd::lookup(reply, "MsgData");
  const char* key = idKeyFor(tag);
  // A branch that breaks reaches the reload at the end, while one that returns leaves the table as
  // it is drawn.
  switch (tag) {
    case kUsersTag:
      if (active == ActiveList) {
        // The reply holds the whole list, so it replaces dataArr_ instead of being merged into it.
        dataArr_ = asRecords(recordsFromArray<UserMsgData>(data));
      } else if (active == ActiveDelete) {
        // The host has deleted the user this phone asked about.
        if (!removeFirst(dataArr_, key, data)) return;
      } else {
        return;
      }
      break;
    case kScenesTag:
      if (active == ActiveList) {
        if (!data.is_object()) return;
        auto scene = recordFrom<SceneManagerModel>(data);
        // A scene already listed is replaced in its row, and a new one goes to the end. With ids 1
        // and 2 listed, a reply for 1 overwrites the first row and a reply for 3 adds a third. A
        // scene without an id matches nothing and is added.
        auto it = findById(dataArr_, key, scene->scene_id());
        if (it != dataArr_.end()) {
          *it = scene;
        } else {
          dataArr_.push_back(scene);
        }
      } else if (active == ActiveDelete) {
        removeFirst(dataArr_, key, data);
      }
      break;
    case kTimersTag:
    case kSecurityTag:
      if (active == ActiveList) {
        if (!data.is_object()) return;
        // Unlike a scene, a timer or security mode already listed keeps its first record, and a
        // repeated reply for its id changes nothing.
        if (findById(dataArr_, key, fnd::lookup(data, key)) == dataArr_.end()) {
          if (tag == kTimersTag) {
            dataArr_.push_back(recordFrom<ScheduleManagerModel>(data));
          } else {
            dataArr_.push_back(recordFrom<SafeManagerModel>(data));
          }
        }
      } else if (active == ActiveDelete) {
        removeFirst(dataArr_, key, data);
      } else {
        return;
      }
      break;
    case kPanelsTag:
      if (active == ActiveList) {
        // The search runs again after each push, so a remoteId that occurs twice in one array
        // still makes one row.
        for (auto& panel : recordsFromArray<RemoteManagerModel>(data)) {
          if (findById(dataArr_, key, panel->remoteId()) == dataArr_.end()) dataArr_.push_back(panel);
        }
      } else if (active == ActiveDelete) {
        removeFirst(dataArr_, key, data);
      } else {
        return;
      }
      break;
    case kCamerasTag:
    case kRoomsTag:
      // These lists come from the store, so only a delete matters here. It shortens this screen's
      // own list of pointers; the store was handed the same reply earlier, in dataFromServer.
      if (active == ActiveDelete) removeFirst(dataArr_, key, data);
      break;
    default: return;
  }
  reload();
}

long SettingDetailTableViewController::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataArr_.size());
}

std::shared_ptr<ui::TableViewCell> SettingDetailTableViewController::cellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<SettingDetailTableViewCell>(
      table.dequeueReusableCellWithIdentifier(SettingDetailTableViewCell::kReuseIdentifier, path));
  if (!cell) return nullptr;
  // A negative row turns into a huge unsigned number, so the single comparison below catches both
  // ends of the range.
  const auto row = static_cast<std::size_t>(path.row);
  if (row >= dataArr_.size()) return cell;
  const std::shared_ptr<fnd::Record>& record = dataArr_[row];
  // The cell holds the stack weakly, so a row does not keep it alive.
  if (auto* nav = navigationController()) cell->setNavController(nav->self<ui::NavigationController>());
  if (selectedRow >= 0 && selectedRow < static_cast<int64_t>(viewCtlArr_.size())) {
    cell->setIdentifier(viewCtlArr_[static_cast<std::size_t>(selectedRow)]);
  }
  // The list's common icon goes on first so that the panels case can replace it.
  cell->ImgView()->setImage(picture);
  cell->ImgView()->setContentMode(ui::ContentMode::ScaleAspectFit);
  switch (tag()) {
    case kUsersTag:
      // A user row hands on a record of its own each time it is shown.
      cell->setModel(recordFrom<UserMsgData>(record->fields()));
      cell->nameTF()->setText(fnd::asString(record->valueForKey("user_name")));
      break;
    case kRoomsTag:
      cell->setModel(record);
      cell->nameTF()->setText(fnd::asString(record->valueForKey("room_name")));
      break;
    case kCamerasTag:
      cell->setModel(record);
      cell->nameTF()->setText(fnd::asString(record->valueForKey("alias")));
      // Set each time the cell is filled, because a reused cell may show another camera and a
      // delete moves the later ones up.
      cell->setIndex(path.row);
      break;
    case kTimersTag:
      cell->setModel(record);
      cell->nameTF()->setText(fnd::asString(record->valueForKey("name")));
      // Nothing here hides the label again. That works because a table shows one kind of list for
      // its whole life, so a reused cell is still a timer row.
      cell->timeLabel()->setHidden(false);
      cell->timeLabel()->setText(fnd::asString(record->valueForKey("time")));
      break;
    case kPanelsTag:
      cell->setModel(record);
      cell->nameTF()->setText(fnd::asString(record->valueForKey("name")));
      cell->ImgView()->setImage(ui::Image::imageNamed(isScenePanel(*record) ? "setList_scene" : "setList_remote"));
      break;
    // Scenes and security modes come here; both are titled by "name".
    default:
      cell->setModel(record);
      cell->nameTF()->setText(fnd::asString(record->valueForKey("name")));
      break;
  }
  cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

// Creates the card on the first tap and adds it once; later taps show the same card again with
// another model.
std::shared_ptr<UserDetailView> SettingDetailTableViewController::shownCard() {
  if (!userView_) {
    userView_ = std::make_shared<UserDetailView>();
    view()->addSubview(userView_);
  }
  userView_->setHidden(false);
  return userView_;
}

void SettingDetailTableViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& path) {
  table.deselectRowAtIndexPath(path, false);
  const auto row = static_cast<std::size_t>(path.row);
  if (row >= dataArr_.size()) return;
  const std::shared_ptr<fnd::Record>& record = dataArr_[row];
  switch (tag()) {
    case kCamerasTag:
      // The card is asked for only after the cast succeeds, so a record of another type does not
      // bring up an empty card.
      if (auto camera = recordAs<IpcamerModel>(record)) shownCard()->setCameraModel(camera);
      break;
    case kUsersTag:
      shownCard()->setUserModel(recordFrom<UserMsgData>(record->fields()));
      break;
    case kRoomsTag: {
      auto storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
      auto rooms = storyboard ? storyboard->instantiateViewControllerWithIdentifier("AreaDeViewController") : nullptr;
      if (!rooms) return;
      // The record is handed over before the push, so the room's screen has it by the time it
      // appears.
      if (auto* inputs = dynamic_cast<ScreenInputs*>(rooms.get())) inputs->setModel(record);
      if (auto* nav = navigationController()) nav->pushViewController(rooms, true);
      break;
    }
    default: break;
  }
}

void SettingDetailTableViewController::deleButtonClick(ui::Button* sender) {
  // The row is worked out from the button's cell at the moment of the tap, since cells are reused
  // and rows move up after a delete.
  auto* cell = ui::TableViewCell::cellContaining(sender);
  if (!cell) return;
  auto path = tableView()->indexPathForCell(cell);
  if (!path || path->row < 0 || static_cast<std::size_t>(path->row) >= dataArr_.size()) return;
  const fnd::Record& record = *dataArr_[static_cast<std::size_t>(path->row)];
  const char* key = idKeyFor(tag());
  // A record without its id would delete nothing at the host.
  if (!key || record.valueForKey(key).is_null()) return;
  // For a room this sends KeywordRoom with room_id, room_name and camer_id 0. dataArr_ is left
  // alone; the row goes when a positive reply with the same room_id reaches removeFirst.
  builder_.send(*singelSocket, keywordForTag(tag()), ActiveDelete, kDirectionRequest,
                deleteDataFor(tag(), record));
}

void SettingDetailTableViewController::rightBarButtonClick() {
  // Row 3 is the panels list, where the button toggles the bar of kinds. The other rows push their
  // editor directly.
  if (selectedRow == 3) {
    if (flag_ == 1) {
      removeButtonView();
    } else {
      creatButtonView();
    }
    return;
  }
  if (selectedRow < 0 || selectedRow >= static_cast<int64_t>(viewCtlArr_.size())) return;
  pushEditor(viewCtlArr_[static_cast<std::size_t>(selectedRow)], selectedRow == 2);
}

void SettingDetailTableViewController::pushEditor(const std::string& identifier, bool cameraIndex) {
  // Falls back to the main storyboard when the screen has none of its own.
  auto storyboard = this->storyboard();
  if (!storyboard) storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  auto editor = storyboard ? storyboard->instantiateViewControllerWithIdentifier(identifier) : nullptr;
  if (!editor) return;
  if (auto* inputs = dynamic_cast<ScreenInputs*>(editor.get())) {
    // 1 opens the editor for a new entry, where a row's edit button passes 0 together with its
    // record. Both inputs are set before the push.
    inputs->setOpration(1);
    if (cameraIndex) inputs->setIndex(0);
  }
  if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void SettingDetailTableViewController::creatButtonView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  // Sizes scale from a 320 x 568 screen, where a button is 80 x 40. On 640 x 1136 it is 160 x 80,
  // placed at x 480 with tops at 0, 80, 160, 240 and 320.
  const double w = screen.width() * 80 / 320;
  const double h = screen.height() * 40 / 568;
  auto me = self<SettingDetailTableViewController>();
  for (int i = 0; i < kBarButtons; ++i) {
    auto button = std::make_shared<ui::Button>(ui::Rect(screen.width() - w, i * h, w, h));
    // Tags 1000 to 1004 are the only handle kept on the buttons, so no other view on this screen
    // may use them.
    button->setTag(kBarFirstTag + i);
    button->setBackgroundColor(ui::Color::grayColor());
    button->setTitle(panelKindTitle(kPanelKinds[i]), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->addTarget(me, &SettingDetailTableViewController::jumpToRemoteControlVC, ui::ControlEventTouchUpInside);
    view()->addSubview(button);
  }
  flag_ = 1;
}

void SettingDetailTableViewController::removeButtonView() {
  if (isViewLoaded()) {
    // Each tag is searched until no view carries it, so calling this without a bar does nothing
    // and a doubled bar would go completely.
    for (long t = kBarFirstTag; t < kBarFirstTag + kBarButtons; ++t) {
      while (ui::View* v = view()->viewWithTag(t)) v->removeFromSuperview();
    }
  }
  flag_ = 0;
}

void SettingDetailTableViewController::jumpToRemoteControlVC(ui::Button* sender) {
  if (!sender) return;
  // Copied before the bar is removed, because taking the button out of its superview may release
  // it and leave sender dangling.
  const std::string title = sender->titleForState(ui::ControlStateNormal);
  removeButtonView();
  // The title leads back to its kind and from there to the editor: "互控开关" opens "HKS". A title
  // that matches no kind opens nothing.
  for (const PanelKind& kind : kPanelKinds) {
    if (panelKindTitle(kind) == title) {
      pushEditor(kind.editor, false);
      return;
    }
  }
}

void SettingDetailTableViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
