/*
 * Shared engine for editor screens that edit a named record made of songs, device actions and, in
 * some families, alarm-sensor actions. A screen builds its view, then loadEditor() wires the
 * controls, clears the lists, calls loadData() and asks the host for its music list. Stored
 * actions are matched with the store's devices and placed in EditorSections, which the table reads
 * and which the chooser, the delete button and header taps change. On saving, the sections become
 * JSON, either as they stand or as a difference from the actions first loaded, matched by id.
 * Answers come back through dataFromServer() and saveAnswered(), and actOnEditorReply() turns them
 * into songs, alerts or leaving the screen.
 */
#include "automation/AutomationEditorCommon.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "automation/SceneDeviceTableViewCell.h"
#include "automation/SceneListTableViewCell.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/device_type.h"
#include "core/parent_view_controller.h"
#include "core/screen_inputs.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/text.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/SettingHeaderView.h"
#include "shell/UIButton+FillColor.h"
#include "shell/UITableView+line.h"
#include "shell/UIWindow+YzdHUD.h"

namespace automation {

namespace {

// The limit holds for one call of appendChosenSongs(), not for the section: two choices of ten
// songs leave twenty in it.
constexpr std::size_t kMaxSongsPerChoice = 10;
// A header's tag is this base plus its section, so section 2 carries 902 and a tap on it subtracts
// 900 again.
constexpr long kHeaderTagBase = 900;

// Both ends of the range count, so 400 and 499 are sensor types and 500 is not. A type that is
// text or null is never one, which is why loadActions() tests for a number separately.
bool isSensorType(const fnd::Value& type) {
  if (!type.is_number()) return false;
  const double t = fnd::asDouble(type);
  return t >= 400 && t <= 499;
}

}  // namespace

// Numbers match numbers by value and strings match strings by text, but never across: 5 and "5"
// are different ids. A null or missing id equals nothing, not even another null, so records
// without an id never count as duplicates of each other.
bool isSameId(const fnd::Value& a, const fnd::Value& b) {
  if (a.is_number() && b.is_number()) return fnd::isEqual(a, b);
  if (a.is_string() && b.is_string()) return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
  return false;
}

// The first letter keeps text and numbers in separate buckets. An id of any other kind has no key,
// so add() ignores it and candidates() finds nothing for it.
std::optional<std::string> IdIndex::keyOf(const fnd::Value& id) {
  if (id.is_string()) return "s" + id.get<std::string>();
  if (id.is_number()) {
    // Equal numbers of any representation share a bucket: the value as a double (rounding may put
    // unequal neighbours together; callers confirm with isSameId).
    double d = fnd::asDouble(id);
    if (id.is_number_integer() && !id.is_number_unsigned()) d = static_cast<double>(id.get<int64_t>());
    if (id.is_number_unsigned()) d = static_cast<double>(id.get<uint64_t>());
    if (id.is_number_float()) d = id.get<double>();
    if (d == 0) d = 0;  // -0 and 0
    char bytes[sizeof d];
    // The key is made of the raw bytes, so values that compare equal must also have equal bytes;
    // that is why zero is normalised just above. The length is passed explicitly because the bytes
    // may contain zeros, as those of 5.0 do, and a C string would end there.
    std::memcpy(bytes, &d, sizeof d);
    return "n" + std::string(bytes, sizeof d);
  }
  return std::nullopt;
}

// Positions stay in the order they were added. DevicesById depends on that to find the first
// device in store order, so callers should add from front to back.
void IdIndex::add(const fnd::Value& id, std::size_t position) {
  if (auto key = keyOf(id)) buckets_[*key].push_back(position);
}

// Null means that no added id can match. A result is only a short list to check with isSameId(),
// and it points into this index, so it must not be used after the index is gone.
const std::vector<std::size_t>* IdIndex::candidates(const fnd::Value& id) const {
  auto key = keyOf(id);
  if (!key) return nullptr;
  auto it = buckets_.find(*key);
  return it == buckets_.end() ? nullptr : &it->second;
}

// ---- Sections

EditorSections::EditorSections(std::vector<std::string> titles)
    : titles_(std::move(titles)), lists_(titles_.size()) {}

// A section is open while its number, written as text, is in the set; toggle() has to build the
// key in the same way.
bool EditorSections::isExpanded(long section) const { return selectedArr_.count(fnd::format("%ld", section)) > 0; }

void EditorSections::toggle(long section) {
  const std::string key = fnd::format("%ld", section);
  // erase() returns how many keys it removed. Zero means the section was closed, so its key is
  // added; otherwise the erase has already closed it.
  if (!selectedArr_.erase(key)) selectedArr_.insert(key);
}

// A closed section reports no rows although its list may be full. Saving and choosing work on the
// lists themselves, so closing a section does not change what is saved.
long EditorSections::rowsIn(long section) const {
  if (section < 0 || static_cast<std::size_t>(section) >= lists_.size() || !isExpanded(section)) return 0;
  return static_cast<long>(lists_[static_cast<std::size_t>(section)].size());
}

// Returns null for a section or row out of range instead of failing, so callers can pass a path
// straight from the table. It does not ask whether the section is open.
Item EditorSections::at(const ui::IndexPath& p) const {
  if (p.section < 0 || static_cast<std::size_t>(p.section) >= lists_.size()) return nullptr;
  const auto& l = lists_[static_cast<std::size_t>(p.section)];
  if (p.row < 0 || static_cast<std::size_t>(p.row) >= l.size()) return nullptr;
  return l[static_cast<std::size_t>(p.row)];
}

// at() serves as the bounds check, so the erase below runs only on an existing position. Later
// rows move up by one, and paths obtained before the call may then name a different row.
bool EditorSections::remove(const ui::IndexPath& p) {
  if (!at(p)) return false;
  auto& l = lists_[static_cast<std::size_t>(p.section)];
  l.erase(l.begin() + p.row);
  return true;
}

std::shared_ptr<ui::View> EditorSections::header(ui::TableView& table, long section,
                                                 std::function<void(long)> onTap) const {
  auto view = table.dequeueReusableHeaderFooterViewWithIdentifier("header");
  auto header = std::dynamic_pointer_cast<SettingHeaderView>(view);
  // Without a SettingHeaderView registered under this identifier the dequeued view, which may be
  // null, goes back as it came, with no title and no tap.
  if (!header) return view;
  if (auto title = header->titleLab()) {
    title->setText(section >= 0 && static_cast<std::size_t>(section) < titles_.size()
                       ? titles_[static_cast<std::size_t>(section)]
                       : std::string());
    title->setTextColor(ui::Color::whiteColor());
  }
  // The section is kept in the tag and not in the closure, so the tap reads whatever section the
  // header stands for at that moment.
  header->setTag(kHeaderTagBase + section);
  // A reused header keeps the recogniser added when it was first shown; its tag tells the section.
  while (!header->gestureRecognizers().empty()) header->removeGestureRecognizer(header->gestureRecognizers().front().get());
  // The header owns the recogniser and the recogniser owns this closure. A strong pointer here
  // would close the circle and the header would never be freed.
  std::weak_ptr<SettingHeaderView> weak = header;
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak, onTap = std::move(onTap)](ui::Object*) {
    if (auto h = weak.lock()) onTap(h->tag() - kHeaderTagBase);
  });
  header->addGestureRecognizer(tap);
  if (auto arrow = header->arrowImgView()) {
    arrow->setImage(ui::Image::imageNamed(isExpanded(section) ? "arrows" : "arrowr"));
  }
  return header;
}

// The result shares its records with the section, so changing one changes the row as well. The
// index is not checked and must be below count().
Actions EditorSections::actions(std::size_t section) const {
  Actions out;
  for (const Item& i : lists_[section]) {
    if (auto a = recordAs<SceneDeviceModel>(i)) out.push_back(a);
  }
  return out;
}

Songs EditorSections::songs(std::size_t section) const {
  Songs out;
  for (const Item& i : lists_[section]) {
    if (auto s = recordAs<MusicModel>(i)) out.push_back(s);
  }
  return out;
}

// ---- Loading

namespace {

// The store's devices by id, for the first device of equal id in store order.
class DevicesById {
 public:
  // The list is kept by reference and has to outlive this object. Null entries are left out of the
  // index, which lets find() dereference a position without testing it.
  explicit DevicesById(const MsgManager::List<DeviceModel>& devices) : devices_(devices) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (devices[i]) index_.add(devices[i]->device_id(), i);
    }
  }
  struct Match {
    const DeviceModel* sameId = nullptr;
    const DeviceModel* sameIdAndName = nullptr;  // looked for only when a name is given
  };
  // With a name the search goes on past the first device of that id. If the store holds id 5 as
  // "Lamp" and then id 5 as "Fan", find(5, "Fan") gives Lamp as sameId and Fan as sameIdAndName;
  // without a name it stops at Lamp.
  Match find(const fnd::Value& id, const fnd::Value* name = nullptr) const {
    Match m;
    if (const auto* at = index_.candidates(id)) {
      for (std::size_t i : *at) {
        const DeviceModel& d = *devices_[i];
        if (!isSameId(d.device_id(), id)) continue;
        if (!m.sameId) m.sameId = &d;
        if (!name) break;
        if (fnd::isEqual(d.device_name(), *name)) {
          m.sameIdAndName = &d;
          break;
        }
      }
    }
    return m;
  }

 private:
  const MsgManager::List<DeviceModel>& devices_;
  IdIndex index_;
};

// Calls fn with a new action filled from each object of a stored list, and the object; elements
// that are not objects are skipped.
template <class Fn>
void forEachStoredAction(const fnd::Value& stored, Fn fn) {
  // A missing or malformed list is treated as an empty one, so a new record without stored actions
  // loads without a special case.
  if (!stored.is_array()) return;
  for (const fnd::Value& object : stored) {
    if (!object.is_object()) continue;
    auto action = std::make_shared<SceneDeviceModel>();
    action->setValuesForKeysWithDictionary(object);
    fn(action, object);
  }
}

}  // namespace

// Splits stored actions into device and sensor actions. One whose id and name fit a known device
// is a device action; so is one with a stored type outside 400 to 499. The rest are sensor
// actions: a stored 702 with an unknown name goes to devices, a stored 420 with an unknown name
// goes to sensors.
LoadedActions loadActions(const fnd::Value& stored, const MsgManager::List<DeviceModel>& deviceArray) {
  LoadedActions out;
  const DevicesById devices(deviceArray);
  forEachStoredAction(stored, [&](const std::shared_ptr<SceneDeviceModel>& action, const fnd::Value& object) {
    const auto match = devices.find(action->d_id(), &action->d_name());
    const fnd::Value& storedType = fnd::lookup(object, "device_type");
    if (match.sameIdAndName) {
      // The store's type replaces the stored one, because it decides which device screen the row
      // opens.
      action->set_d_type(match.sameIdAndName->device_type());
      out.devices.push_back(action);
    } else if (storedType.is_number() && !isSensorType(storedType)) {
      // A device action whose device was renamed since: still a device action.
      action->set_d_type(match.sameId ? match.sameId->device_type() : storedType);
      out.devices.push_back(action);
    } else {
      // Sensor actions leave here with the one type 400, whether the record held 420 or no type at
      // all.
      action->set_d_type(fnd::Value(400));
      out.sensors.push_back(action);
    }
  });
  return out;
}

Songs loadSongs(const fnd::Value& stored) { return recordsFromArray<MusicModel>(stored); }

// The plain variant: one list in stored order, matched by id alone and with no split into sensors.
// The type comes from the first device of that id, else from the record; if the record has none
// either, the action keeps what filling it from the dictionary gave.
Actions loadActionsById(const fnd::Value& stored, const MsgManager::List<DeviceModel>& deviceArray) {
  Actions out;
  const DevicesById devices(deviceArray);
  forEachStoredAction(stored, [&](const std::shared_ptr<SceneDeviceModel>& action, const fnd::Value& object) {
    if (const DeviceModel* sameId = devices.find(action->d_id()).sameId) {
      action->set_d_type(sameId->device_type());
    } else if (const fnd::Value& storedType = fnd::lookup(object, "device_type"); !storedType.is_null()) {
      action->set_d_type(storedType);
    }
    out.push_back(action);
  });
  return out;
}

// ---- Chooser

ChooserKind chooserKindForTitle(const std::string& buttonTitle) {
  // The comparison is with the localised text, so a button must take its title from these same
  // keys, as finishEditorView() does. Any title that matches neither means alarms.
  if (buttonTitle == fnd::localized("music")) return ChooserKind::Songs;
  if (buttonTitle == fnd::localized("device")) return ChooserKind::Devices;
  return ChooserKind::Alarms;
}

// The items are the shared records and not copies. Clearing isSelected removes marks left by an
// earlier chooser, and it does so in the store's own objects. Null entries are dropped, so the
// chooser receives only real records.
std::vector<Item> chooserItems(ChooserKind kind, const Songs& musicList, const MsgManager& store) {
  std::vector<Item> items;
  switch (kind) {
    case ChooserKind::Songs:
      for (const auto& s : musicList) {
        if (!s) continue;
        s->set_isSelected(false);
        items.push_back(s);
      }
      break;
    case ChooserKind::Devices:
      for (const auto& d : store.deviceArray) {
        // Devices whose type reads as 604 are never offered as actions.
        if (!d || fnd::asInt64(d->device_type()) == 604) continue;
        d->set_isSelected(false);
        items.push_back(d);
      }
      break;
    case ChooserKind::Alarms:
      for (const auto& a : store.alarmArray) {
        if (!a) continue;
        a->set_isSelected(false);
        items.push_back(a);
      }
      break;
  }
  return items;
}

std::string chooserTitle(ChooserKind kind) {
  switch (kind) {
    case ChooserKind::Songs: return fnd::localized("less_ten_music");
    case ChooserKind::Devices: return fnd::localized("device_list");
    case ChooserKind::Alarms: return fnd::localized("alarm_list");
  }
  return {};
}

// The list gets its delegate, rows and title before it slides in. Callers should keep the result
// weakly, as EditorScreen does, so that a chooser closed by the user is not kept alive.
std::shared_ptr<ListView> openChooser(ChooserKind kind, std::vector<Item> items,
                                      std::weak_ptr<ListViewDelegate> delegate) {
  auto list = ListView::create(offScreenPickerFrame());
  list->setDelegate(std::move(delegate));
  list->setDataSource(std::move(items));
  list->titleLabel()->setText(chooserTitle(kind));
  slideInOverWindow(list);
  return list;
}

// Takes at most ten songs in the order chosen. Records that are not songs are skipped without
// using up a place, so one foreign record followed by twelve songs still adds ten. Unlike devices
// and alarms, songs are not compared by id, so a song may appear more than once.
void appendChosenSongs(std::vector<Item>& section, const std::vector<Item>& chosen) {
  std::size_t taken = 0;
  for (const Item& i : chosen) {
    if (taken == kMaxSongsPerChoice) break;
    if (!recordAs<MusicModel>(i)) continue;
    section.push_back(i);
    ++taken;
  }
}

namespace {

bool sectionHolds(const std::vector<Item>& section, const fnd::Value& id) {
  for (const Item& i : section) {
    auto a = recordAs<SceneDeviceModel>(i);
    if (a && isSameId(a->d_id(), id)) return true;
  }
  return false;
}

// A new action starts as an add with zero state, function and value. appendDiff() works out the
// operation again when saving, while appendAsHeld() sends the one set here.
std::shared_ptr<SceneDeviceModel> newAction(const fnd::Value& name, const fnd::Value& id, const fnd::Value& type) {
  auto a = std::make_shared<SceneDeviceModel>();
  a->set_d_name(name);
  a->set_d_id(id);
  a->set_d_type(type);
  a->set_d_state(0);
  a->set_operation(ActiveAdd);
  a->set_fun(0);
  a->set_val(0);
  return a;
}

}  // namespace

// The section is searched afresh for each record, including those just added, so a device that
// occurs twice in one choice also yields a single action. A device already present keeps its
// existing action and settings.
void appendChosenDevices(std::vector<Item>& section, const std::vector<Item>& chosen) {
  for (const Item& i : chosen) {
    auto d = recordAs<DeviceModel>(i);
    if (!d || sectionHolds(section, d->device_id())) continue;
    section.push_back(newAction(d->device_name(), d->device_id(), d->device_type()));
  }
}

// Alarms become the same kind of action as devices, with alarm_id as d_id, so both are compared
// and saved by the same code.
void appendChosenAlarms(std::vector<Item>& section, const std::vector<Item>& chosen) {
  for (const Item& i : chosen) {
    auto s = recordAs<AlarmModel>(i);
    if (!s || sectionHolds(section, s->alarm_id())) continue;
    section.push_back(newAction(s->name(), s->alarm_id(), s->type()));
  }
}

// No value means that the type has no screen and a tap on its row does nothing. This holds for the
// type 400 that loadActions() gives to sensor actions. The names must match the storyboard's
// identifiers.
std::optional<std::string> deviceScreenIdentifier(int64_t type) {
  switch (type) {
    case 702: return "RGB";
    case 701: return "Warm";
    case 501: return "DVDViewController";
    case 502: return "SoundViewController";
    case 503: return "ShadowViewController";
    case 504: return "TVViewController";
    case 505: return "AirViewController";
    default: return std::nullopt;
  }
}

// False means that nothing was pushed: the action is null, its type has no screen, there is no
// storyboard or navigation controller, or the screen cannot take inputs.
bool openDeviceScreen(ui::ViewController& editor, const std::shared_ptr<SceneDeviceModel>& action) {
  if (!action) return false;
  auto identifier = deviceScreenIdentifier(fnd::asInt64(action->d_type()));
  if (!identifier) return false;
  auto board = editor.storyboard();
  if (!board) board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  if (!board) return false;
  auto screen = board->instantiateViewControllerWithIdentifier(*identifier);
  // The cast of a null screen is null as well, so this one test covers an identifier that gave no
  // screen and a screen without ScreenInputs.
  auto* inputs = dynamic_cast<ScreenInputs*>(screen.get());
  auto* nav = editor.navigationController();
  if (!inputs || !nav) return false;
  // The action is handed over before the push, so that the screen already has it when it appears.
  inputs->setSceneModel(action);
  nav->pushViewController(screen, true);
  return true;
}

void fadeChooserButtons(const std::vector<std::shared_ptr<ui::Button>>& buttons, bool shown) {
  constexpr double kFade = 0.25;
  // A hidden view cannot be seen fading in, so the buttons are first unhidden at alpha 0 and then
  // raised to 1. The closures hold their own copy of the list because the animation may outlast
  // this call.
  if (shown) {
    for (auto& b : buttons) {
      if (!b) continue;
      b->setHidden(false);
      b->setAlpha(0);
    }
    ui::View::animateWithDuration(kFade, [buttons] {
      for (auto& b : buttons) {
        if (b) b->setAlpha(1);
      }
    });
    return;
  }
  ui::View::animateWithDuration(
      kFade,
      [buttons] {
        for (auto& b : buttons) {
          if (b) b->setAlpha(0);
        }
      },
      [buttons](bool) {
        // Hiding waits for the end of the fade, as it would otherwise cut the animation short.
        // Until then isHidden() still says false.
        for (auto& b : buttons) {
          if (b) b->setHidden(true);
        }
      });
}

// The row is looked up from the button's cell at the moment of the tap, since a position
// remembered when the cell was made would be wrong after an earlier deletion. The item goes before
// the reload, because the table then asks for the new row count.
bool deleteRowOf(ui::Button* sender, ui::TableView& table, EditorSections& sections) {
  if (!sender) return false;
  const ui::TableViewCell* cell = ui::TableViewCell::cellContaining(sender);
  if (!cell) return false;
  auto path = table.indexPathForCell(cell);
  if (!path || !sections.remove(*path)) return false;
  table.reloadSections({path->section}, ui::TableViewRowAnimation::None);
  return true;
}

// ---- Save

fnd::Value actionObject(const SceneDeviceModel& a) {
  // The action's d_type is written as "device_type", the key that loadActions() and
  // loadActionsById() look up when the record is opened again.
  return fnd::Value{{"d_name", a.d_name()}, {"d_id", a.d_id()},           {"d_state", a.d_state()},
                    {"device_type", a.d_type()}, {"fun", a.fun()}, {"operation", a.operation()},
                    {"val", a.val()}};
}

fnd::Value songObject(const MusicModel& s) { return fnd::Value{{"name", s.name()}, {"id", s.id()}}; }

fnd::Value songObjects(const std::vector<Item>& songs) {
  // Starting from an explicit array makes an empty song list [] in the message and not null.
  fnd::Value out = fnd::Value::array();
  for (const Item& i : songs) {
    if (auto s = recordAs<MusicModel>(i)) out.push_back(songObject(*s));
  }
  return out;
}

// Appends what the host must do to get from the loaded actions to the current ones, by id. With 1
// and 2 loaded and 2 and 3 now in the section, it writes 2 as modify, 3 as add and then 1 as
// delete. An action that was left untouched is still sent as modify.
void appendDiff(fnd::Value& out, const std::vector<Item>& current, const Actions& loaded) {
  IdIndex loadedIds, currentIds;
  for (std::size_t i = 0; i < loaded.size(); ++i) loadedIds.add(loaded[i]->d_id(), i);
  auto holds = [](const IdIndex& index, const auto& list, const fnd::Value& id) {
    if (const auto* at = index.candidates(id)) {
      for (std::size_t i : *at) {
        if (isSameId(list[i]->d_id(), id)) return true;
      }
    }
    return false;
  };
  // Other records are filtered out first, so that the positions put into currentIds are positions
  // in this list and not in the section.
  Actions now;
  for (const Item& i : current) {
    if (auto a = recordAs<SceneDeviceModel>(i)) now.push_back(a);
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    currentIds.add(now[i]->d_id(), i);
    // The operation is overwritten on the shared record itself, so the value set when the row was
    // created or last saved does not matter here.
    now[i]->set_operation(holds(loadedIds, loaded, now[i]->d_id()) ? ActiveModify : ActiveAdd);
    out.push_back(actionObject(*now[i]));
  }
  for (const auto& gone : loaded) {
    if (holds(currentIds, now, gone->d_id())) continue;
    gone->set_operation(ActiveDelete);
    out.push_back(actionObject(*gone));
  }
}

// Writes the operation that each action already carries. A row that was removed leaves no trace,
// so this suits a message that states the whole list and not the changes.
void appendAsHeld(fnd::Value& out, const std::vector<Item>& current) {
  for (const Item& i : current) {
    if (auto a = recordAs<SceneDeviceModel>(i)) out.push_back(actionObject(*a));
  }
}

// ---- Music list and replies

fnd::Value musicListQuery() {
  return fnd::Value{{"name", ""}, {"isplay", 0}, {"mode", 0},    {"id", 0},   {"room_id", 0},
                    {"state", 0}, {"timeall", 0}, {"timenow", 0}, {"voice", 0}};
}

// Only an answer to the music query gives a kind here; another message comes back with just its
// active value filled in. Save answers are read by readSaveAnswer().
EditorReply readEditorReply(const fnd::Value& message, const std::string& clientMac) {
  EditorReply out;
  if (!message.is_object()) return out;
  const fnd::Value& mac = fnd::lookup(message, "Mac");
  // The readings every screen makes (integer values; a text "1" reads as 1).
  const int64_t k = keywordOf(message), a = activeOf(message);
  out.active = a;
  if (k == KeywordMusic && a == ActiveQueryState) {
    // The answer counts only if its Mac occurs within this client's. The test for an empty Mac is
    // needed because find() reports an empty text as present in any string, which would let every
    // such answer through.
    if (resultOf(message) != ResultOk || !mac.is_string() || mac.get_ref<const std::string&>().empty() ||
        clientMac.find(mac.get_ref<const std::string&>()) == std::string::npos) {
      return out;
    }
    out.songs = recordsFromArray<MusicModel>(fnd::lookup(message, "MsgData"));
    out.kind = EditorReply::Kind::Songs;
  }
  return out;
}

EditorReply readSaveAnswer(const fnd::Value& answer) {
  EditorReply out;
  // The active value is passed on because the success text depends on whether this was an add or a
  // modify.
  out.active = activeOf(answer);
  // Only a positive Result is the host's confirmation: a refusal (0 or below) and an offline host's
  // answer (-99) leave the record as the host had it.
  out.kind = resultOf(answer) > 0 ? EditorReply::Kind::Saved : EditorReply::Kind::SaveRefused;
  return out;
}

// The answer must fit what the editor was opened for: opration 0 goes with a modify and 1 with an
// add. Any other pair has no text, and the save then ends without an alert.
std::optional<std::string> successTextKey(int64_t active, int64_t opration) {
  if (opration == 0 && active == ActiveModify) return "Modify_success";
  if (opration == 1 && active == ActiveAdd) return "Add_success";
  return std::nullopt;
}

void actOnEditorReply(SubOfParentViewController& editor, EditorReply reading, Songs& musicList,
                      SuccessTexts texts) {
  using Kind = EditorReply::Kind;
  auto hudOff = [&editor] {
    if (auto* window = editor.view()->window()) showHUDWithText(window, "", 3, true);
  };
  switch (reading.kind) {
    case Kind::Ignore: return;
    case Kind::Songs:
      // Songs are added to those already held, so a list that arrives in several answers grows.
      // loadEditor() empties it beforehand.
      for (auto& song : reading.songs) musicList.push_back(std::move(song));
      return;
    // After a refusal the editor stays open with the user's changes, so the save can be tried
    // again.
    case Kind::SaveRefused: hudOff(); return;
    case Kind::Saved:
      hudOff();
      // Where texts is not AddAndModify, only a modify is announced: a confirmed add with opration
      // 1 then shows no alert.
      if (auto key = successTextKey(reading.active, editor.opration());
          key && (texts == SuccessTexts::AddAndModify || reading.active == ActiveModify)) {
        editor.showAlertWith(fnd::localized("tips"), fnd::localized(*key));
      }
      // The screen is left after any confirmed save, with or without an alert.
      if (auto* nav = editor.navigationController()) nav->popViewControllerAnimated(true);
      return;
  }
}

// ---- Weekdays, flags and times

void setUpMyButtons(ui::View& root, const std::weak_ptr<MyButtonDelegate>& delegate) {
  const ui::Color marked = ui::Color::colorWithRed(0.9882, 0.851, 0.1294, 1);
  // Only direct subviews are visited; a button nested in another container would get neither the
  // delegate nor the colours.
  for (const auto& view : root.subviews()) {
    auto* button = dynamic_cast<MyButton*>(view.get());
    if (!button) continue;
    button->setDelegate(delegate);
    ::setBackgroundColor(*button, marked, ui::ControlStateSelected);
    button->setTitleColor(ui::Color::blackColor(), ui::ControlStateSelected);
  }
}

// Places each button by its tag and not by its order in the view, so slot i is the day with tag
// kWeekdayTagBase + i. Tags outside the range are other buttons and are passed over, the first
// button of a tag wins, and a day without a button stays null.
std::vector<std::shared_ptr<MyButton>> weekdayButtons(ui::View& root) {
  std::vector<std::shared_ptr<MyButton>> days(kWeekdays);
  for (const auto& view : root.subviews()) {
    auto button = std::dynamic_pointer_cast<MyButton>(view);
    if (!button) continue;
    const long i = button->tag() - kWeekdayTagBase;
    if (i >= 0 && static_cast<std::size_t>(i) < kWeekdays && !days[static_cast<std::size_t>(i)]) {
      days[static_cast<std::size_t>(i)] = button;
    }
  }
  return days;
}

// Days beyond the end of the stored list are switched off, as are all of them when it is no array:
// [1, 0] marks the first day and clears the rest.
void applyWeeks(const std::vector<std::shared_ptr<MyButton>>& days, const fnd::Value& weeks) {
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (!days[i]) continue;
    days[i]->setSelected(weeks.is_array() && i < weeks.size() && fnd::asBool(weeks[i]));
  }
}

// The reverse of applyWeeks(). The result has kWeekdays entries even when buttons are missing, and
// a missing one counts as 0.
fnd::Value weeksOf(const std::vector<std::shared_ptr<MyButton>>& days) {
  fnd::Value out = fnd::Value::array();
  for (std::size_t i = 0; i < kWeekdays; ++i) {
    out.push_back(i < days.size() && days[i] && days[i]->isSelected() ? 1 : 0);
  }
  return out;
}

void autoArrangeBoxWithConstraints(const std::vector<std::shared_ptr<ui::LayoutConstraint>>& gaps, double width,
                                   double rootWidth) {
  const double n = static_cast<double>(gaps.size());
  // The free width is shared among the gaps before the buttons and one more after the last. Seven
  // buttons of 34 in a width of 320 leave 82, which over eight gaps is 10.25. The divisor is at
  // least 1, so an empty list does no harm.
  const double gap = (rootWidth - n * width) / (n + 1);
  for (const auto& c : gaps) {
    if (c) c->setConstant(gap);
  }
}

// Builds the row in code and mimics layout constraints: changing a gap or the width moves the
// buttons. The root view owns the buttons, while the returned row holds the constraints and must
// be kept for later changes to have an effect.
WeekdayRow addWeekdayRow(ui::View& root, double y) {
  static const char* const kNames[kWeekdays] = {"week_mon", "week_tue", "week_wed", "week_thu",
                                                "week_fri", "week_sat", "week_sun"};
  constexpr double kSide = 34;
  WeekdayRow row;
  std::vector<std::weak_ptr<MyButton>> buttons;
  for (std::size_t i = 0; i < kWeekdays; ++i) {
    auto b = std::make_shared<MyButton>(ui::Rect(0, y, kSide, kSide));
    b->setTag(kWeekdayTagBase + static_cast<long>(i));
    b->setTitle(fnd::localized(kNames[i]), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    root.addSubview(b);
    buttons.push_back(b);
  }
  // Each constraint owns the layout closure, and the closure shares this list. Strong pointers in
  // it would make the constraints keep themselves alive.
  auto gaps = std::make_shared<std::vector<std::weak_ptr<ui::LayoutConstraint>>>();
  row.width = std::make_shared<ui::LayoutConstraint>(buttons[0], ui::LayoutAttribute::Width, kSide);
  std::weak_ptr<ui::LayoutConstraint> weakWidth = row.width;
  // Recomputes the whole row from the left, since each button's place depends on the gaps before
  // it. With gaps of 10.25 and a side of 34 the first button lies at 10.25 and the second at 54.5.
  // A button that is gone still takes up its space.
  auto layout = [buttons, gaps, weakWidth](double) {
    auto width = weakWidth.lock();
    const double side = width ? width->constant() : kSide;
    double x = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      auto gap = i < gaps->size() ? (*gaps)[i].lock() : nullptr;
      x += gap ? gap->constant() : 0;
      if (auto b = buttons[i].lock()) {
        ui::Rect f = b->frame();
        f.origin.x = x;
        f.size.width = side;
        b->setFrame(f);
      }
      x += side;
    }
  };
  for (std::size_t i = 0; i < kWeekdays; ++i) {
    auto gap = std::make_shared<ui::LayoutConstraint>(buttons[i], ui::LayoutAttribute::Leading, 0);
    gap->setOnChange(layout);
    gaps->push_back(gap);
    row.gaps.push_back(gap);
  }
  // A new width only moves and resizes the buttons with the present gaps; even spacing needs
  // autoArrangeBoxWithConstraints() again.
  row.width->setOnChange(layout);
  return row;
}

// Each call adds one more recogniser and leaves earlier ones in place, so call it once per view.
void onTap(ui::View& view, std::function<void()> action) {
  view.addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([action = std::move(action)](ui::Object*) {
    if (action) action();
  }));
}

std::shared_ptr<TimePickView> openTimePicker(const std::string& labelText, long tag,
                                             std::function<void(long, const std::string&)> onConfirm) {
  auto picker = TimePickView::create(offScreenPickerFrame());
  // The tag travels on the button, so one handler can serve several time labels and learn from
  // onConfirm which of them to write.
  picker->clearBtn()->setTag(tag);
  // A label that holds no valid time, such as an empty one, leaves the picker at its own starting
  // time.
  if (auto at = fnd::parseDate(labelText, "HH:mm")) picker->timePick()->setDate(*at);
  std::weak_ptr<TimePickView> weak = picker;
  picker->clearBtn()->addTarget(
      picker.get(),
      [weak, onConfirm = std::move(onConfirm)](ui::Object*) {
        auto view = weak.lock();
        // While the picker is sliding away its button may still be tapped. This test keeps a
        // second tap from confirming twice.
        if (!view || view->isClosing()) return;
        const std::string time = fnd::formatDate(view->timePick()->date(), "HH:mm");
        if (onConfirm) onConfirm(view->clearBtn()->tag(), time);
        view->tapHandle();
      },
      ui::ControlEventTouchUpInside);
  slideInOverWindow(picker);
  return picker;
}

// Null becomes empty text here, so a missing field shows as nothing in a label or text field.
std::string textOf(const fnd::Value& v) { return v.is_null() ? std::string() : fnd::asString(v); }

void logIgnoredRecord(const char* screen, const char* kind) {
  std::cerr << screen << ": a record that is no " << kind << " was handed over and ignored\n";
}

// ---- The editor screen

namespace {

// These are positions in the list that sectionTitles() builds, so the two must be changed
// together. The alarm section comes last, which lets a family omit it without moving the others.
constexpr long kSongSection = 0, kDeviceSection = 1, kAlarmSection = 2;

std::vector<std::string> sectionTitles(bool alarmSection) {
  std::vector<std::string> titles = {fnd::localized("music"), fnd::localized("device")};
  if (alarmSection) titles.push_back(fnd::localized("Security"));
  return titles;
}

}  // namespace

// sections_ and save_ are built from family_ after the argument has been moved into it, so family_
// has to be declared before both of them in the class.
EditorScreen::EditorScreen(EditorFamily family)
    : family_(std::move(family)), sections_(sectionTitles(family_.alarmSection)), save_(family_.recordKey, "name", {"name"}) {}

// The chooser and picker lie over the window and not inside this screen's view, so they would not
// disappear along with it.
EditorScreen::~EditorScreen() { closeOverlays(); }

// First half of building the view. The caller adds its own controls to the returned root and then
// passes it to finishEditorView(), which adds the table and installs the root as the screen's
// view.
std::shared_ptr<ui::View> EditorScreen::makeEditorView(const ui::Rect& nameFrame, const ui::Rect& saveFrame) {
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen().bounds());
  root->setBackgroundColor(ui::Color::colorWithWhite(0.15));

  auto name = std::make_shared<ui::TextField>(nameFrame);
  name->setPlaceholder(fnd::localized("enter_name"));
  name->setTextColor(ui::Color::whiteColor());
  root->addSubview(name);
  nameTF_ = name;

  auto save = std::make_shared<ui::Button>(saveFrame);
  save->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  root->addSubview(save);
  saveButton_ = save;
  return root;
}

void EditorScreen::finishEditorView(const std::shared_ptr<ui::View>& root, double tableTop) {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, tableTop, screen.size.width, screen.size.height - tableTop));
  table->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(table);
  tableView_ = table;

  // The chooser buttons lie over the table's top right, hidden until the add button shows them.
  std::vector<const char*> titles = {"music", "device"};
  // Music must stay first: rightBarButtonClick() and touchesEnded() take button 0 as the sign of
  // whether the whole group is shown.
  if (family_.alarmSection) titles.push_back("alarm");
  chooserButtons_.clear();
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // The buttons are 40 high and 44 apart, so they start at 64, 108 and, with alarms, 152.
    auto b = std::make_shared<ui::Button>(ui::Rect(screen.size.width - 130, 64 + 44.0 * static_cast<double>(i), 120, 40));
    b->setTitle(fnd::localized(titles[i]), ui::ControlStateNormal);
    b->setBackgroundColor(ui::Color::colorWithWhite(0.3));
    b->setHidden(true);
    root->addSubview(b);
    chooserButtons_.push_back(b);
  }
  setView(root);
}

std::shared_ptr<ui::Button> EditorScreen::chooserButton(std::size_t i) const {
  return i < chooserButtons_.size() ? chooserButtons_[i].lock() : nullptr;
}

// A button that no longer exists keeps its place as null, so callers test each entry.
std::vector<std::shared_ptr<ui::Button>> EditorScreen::chooserButtons() const {
  std::vector<std::shared_ptr<ui::Button>> out;
  for (const auto& b : chooserButtons_) out.push_back(b.lock());
  return out;
}

// The view must have been built before this call, as controls that are missing are skipped. The
// two actions come from the concrete screen, and its loadData() runs in the middle, after the
// lists are emptied and before the music query goes out.
void EditorScreen::loadEditor(ui::ActionFn saveAction, ui::ActionFn deleteAction) {
  SubOfParentViewController::viewDidLoad();
  auto self = this->self<EditorScreen>();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithBarButtonSystemItem(
      ui::BarButtonItem::SystemItem::Add, ui::bindAction(self, &EditorScreen::rightBarButtonClick)));
  for (auto& b : chooserButtons()) {
    if (b) b->addTarget(self, &EditorScreen::chooseMusicORDevice, ui::ControlEventTouchUpInside);
  }
  if (auto save = saveButton()) save->addTarget(this, std::move(saveAction), ui::ControlEventTouchUpInside);
  if (auto name = nameTF()) name->setDelegate(self);
  if (auto table = tableView()) {
    table->setRowHeight(50);
    std::weak_ptr<EditorScreen> weak = self;
    const std::string identifier = family_.cellIdentifier;
    // The table calls this factory whenever it needs a new cell, so the delete action is attached
    // once per cell and survives reuse. The editor is held weakly because it owns the view that
    // holds the table.
    table->registerClass(
        [weak, identifier, deleteAction = std::move(deleteAction)] {
          auto cell = SceneDeviceTableViewCell::makePrototype(identifier);
          if (auto editor = weak.lock()) {
            cell->deleteBtn()->addTarget(editor.get(), deleteAction, ui::ControlEventTouchUpInside);
          }
          return std::static_pointer_cast<ui::TableViewCell>(cell);
        },
        identifier);
    table->setDataSource(self);
    table->setDelegate(self);
  }
  setTag(family_.writeTag);

  // takeLoaded() and music answers only append, so both lists start empty here; otherwise loading
  // again would double the rows.
  sections_ = EditorSections(sectionTitles(family_.alarmSection));
  musicList_.clear();
  loadData();
  if (auto table = tableView()) {
    if (!ui::Nib::exists(SettingHeaderView::kNibName)) SettingHeaderView::registerNib();
    table->registerNibForHeaderFooterView(SettingHeaderView::kNibName, "header");
    setExtraCellLineHidden(*table);
  }
  searchMusicState();
}

void EditorScreen::searchMusicState() {
  sendDataWithKeyword(KeywordMusic, ActiveQueryState, kDirectionRequest, musicListQuery());
}

void EditorScreen::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  if (auto* window = view()->window()) showHUDWithText(window, "", 3, true);
  // An editor leaving the screen (also when the link's loss takes the user back to sign-in) takes
  // its chooser and picker with it: they would cover the next screen and write into an editor
  // that is gone.
  closeOverlays();
}

// Both pointers are weak, so an overlay the user has already closed is simply skipped. The call
// can be repeated freely, and openers use it to keep at most one overlay on screen.
void EditorScreen::closeOverlays() {
  if (auto list = chooser_.lock()) list->tapHandle();
  chooser_.reset();
  if (auto picker = timePicker_.lock()) picker->tapHandle();
  timePicker_.reset();
}

void EditorScreen::setChooserButtonsShown(bool shown) { fadeChooserButtons(chooserButtons(), shown); }

void EditorScreen::rightBarButtonClick() {
  auto music = chooserButton(0);
  // Asks for the opposite of the present state. If the music button is missing the group is
  // hidden.
  setChooserButtonsShown(music && music->isHidden());
}

void EditorScreen::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  SubOfParentViewController::touchesEnded(touches, event);
  auto music = chooserButton(0);
  if (music && !music->isHidden()) setChooserButtonsShown(false);
}

void EditorScreen::chooseMusicORDevice(ui::Button* sender) {
  if (!sender) return;
  for (auto& b : chooserButtons()) {
    // Hidden at once and without the fade, since the chooser is about to cover the screen.
    if (b) b->setHidden(true);
  }
  // An editor without alarm-sensor actions offers none: a button of any other title opens an
  // empty chooser there.
  const ChooserKind kind = chooserKindForTitle(sender->currentTitle());
  std::vector<Item> items;
  if (kind != ChooserKind::Alarms || family_.alarmSection) {
    items = chooserItems(kind, musicList_, MsgManager::sharedInstance());
  }
  // This has to come before the new chooser is stored: afterwards it would close the one just
  // opened.
  closeOverlays();
  chooser_ = openChooser(kind, std::move(items), self<EditorScreen>());
}

void EditorScreen::listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models,
                                               long modelType) {
  // The model type picks both the conversion and the section: 0 for songs, 1 for devices, 2 for
  // alarms. An unknown type, or alarms in a family without that section, changes nothing and skips
  // the reload.
  switch (modelType) {
    case 0: appendChosenSongs(sections_.list(kSongSection), models); break;
    case 1: appendChosenDevices(sections_.list(kDeviceSection), models); break;
    case 2:
      if (!family_.alarmSection) return;
      appendChosenAlarms(sections_.list(kAlarmSection), models);
      break;
    default: return;
  }
  // New rows become visible only if their section is open; in a closed one they are held and will
  // still be saved.
  if (auto table = tableView()) table->reloadData();
}

long EditorScreen::numberOfSectionsInTableView(ui::TableView&) { return static_cast<long>(sections_.count()); }

long EditorScreen::numberOfRowsInSection(ui::TableView&, long section) { return sections_.rowsIn(section); }

std::shared_ptr<ui::TableViewCell> EditorScreen::cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  auto cell = t.dequeueReusableCellWithIdentifier(family_.cellIdentifier, p);
  if (auto row = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(cell)) row->setModel(sections_.at(p));
  if (cell) cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

std::shared_ptr<ui::View> EditorScreen::viewForHeaderInSection(ui::TableView& t, long section) {
  std::weak_ptr<EditorScreen> weak = self<EditorScreen>();
  return sections_.header(t, section, [weak](long s) {
    if (auto editor = weak.lock()) editor->speradTableSection(s);
  });
}

// The state changes before the reload, because the reload asks for the row count and the header's
// arrow again.
void EditorScreen::speradTableSection(long section) {
  if (section < 0 || static_cast<std::size_t>(section) >= sections_.count()) return;
  sections_.toggle(section);
  if (auto table = tableView()) table->reloadSections({section}, ui::TableViewRowAnimation::None);
}

void EditorScreen::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  t.deselectRowAtIndexPath(p, true);
  // Song rows open nothing; an action row opens its device screen, where its type has one.
  if (p.section == kSongSection) return;
  openDeviceScreen(*this, recordAs<SceneDeviceModel>(sections_.at(p)));
}

// Fills the sections and then keeps the same actions as the baseline for saving. Baseline and rows
// share their records, so edits show in both; that does no harm because appendDiff() compares ids
// only. Songs are not part of the baseline. Sensor actions of a family without an alarm section
// stay in the baseline but are neither shown nor saved.
void EditorScreen::takeLoaded(Songs songs, LoadedActions actions) {
  for (auto& song : songs) sections_.list(kSongSection).push_back(std::move(song));
  for (auto& a : actions.devices) sections_.list(kDeviceSection).push_back(a);
  if (family_.alarmSection) {
    for (auto& a : actions.sensors) sections_.list(kAlarmSection).push_back(a);
  }
  // Must follow the loops, which still read the lists that are moved away here.
  loaded_ = std::move(actions);
}

// Device actions come first and sensor actions follow in the same array. Pass true where the host
// expects changes, deletions included, and false where it expects the actions as they stand.
fnd::Value EditorScreen::actionsToSave(bool againstLoaded) {
  fnd::Value actions = fnd::Value::array();
  auto append = [&](long section, const Actions& loaded) {
    if (againstLoaded) {
      appendDiff(actions, sections_.list(section), loaded);
    } else {
      appendAsHeld(actions, sections_.list(section));
    }
  };
  append(kDeviceSection, loaded_.devices);
  if (family_.alarmSection) append(kAlarmSection, loaded_.sensors);
  return actions;
}

void EditorScreen::deleteRow(ui::Button* sender) {
  if (auto table = tableView()) deleteRowOf(sender, *table, sections_);
}

// An empty name stops the save with an alert before any data is gathered. The message body comes
// from getMsgDataWithActive(), and with a difference-based save building it also sets the
// operation on the records.
void EditorScreen::sendSave(int64_t active) {
  auto name = nameTF();
  if (!name || name->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  const fnd::Value data = getMsgDataWithActive(active);
  // The progress text appears only once the request has gone out, since it is the answer that
  // takes it away again.
  if (!sendSaveRequest(save_, family_.keyword, active, kDirectionRequest, data)) return;
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Saveing"), 0, true);
}

void EditorScreen::openTimePickerFor(const ui::Label& label,
                                     std::function<void(long tag, const std::string& time)> onConfirm) {
  // An open chooser or picker is closed first, so the new picker is the only overlay and the one
  // timePicker_ refers to.
  closeOverlays();
  timePicker_ = openTimePicker(label.text(), label.tag(), std::move(onConfirm));
}

void EditorScreen::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  // The store takes the message before the editor acts on it, so whatever follows already sees the
  // updated records.
  handToStore(*reply, StoreRule::OkOnly);
  // The answer to this screen's own save ends here and is not read a second time as a general
  // message; saveAnswered() acts on it.
  if (takeSaveAnswer(save_, *reply)) return;
  actOnEditorReply(*this, readEditorReply(*reply, ClientMac()), musicList_, family_.successTexts);
}

void EditorScreen::saveAnswered(const fnd::Value& reply, bool) {
  actOnEditorReply(*this, readSaveAnswer(reply), musicList_, family_.successTexts);
}

bool EditorScreen::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void WeekdayEditorScreen::updateViewConstraints() {
  // Layout may be asked for before the view or the weekday row exists; there is nothing to space
  // out then.
  if (!isViewLoaded() || !weekdayRow_.width) return;
  autoArrangeBoxWithConstraints(weekdayRow_.gaps, weekdayRow_.width->constant(), view()->bounds().size.width);
}

void WeekdayEditorScreen::addWeekdayRow(ui::View& root) { weekdayRow_ = automation::addWeekdayRow(root, 158); }

// The view must already hold the weekday buttons. They are collected first, because applyWeeks()
// needs them in day order, and setUpMyButtons() then makes this screen the delegate that hears
// their taps.
void WeekdayEditorScreen::loadWeekdays(const fnd::Value& weeks) {
  weekdays_ = weekdayButtons(*view());
  applyWeeks(weekdays_, weeks);
  setUpMyButtons(*view(), self<WeekdayEditorScreen>());
}

}  // namespace automation
