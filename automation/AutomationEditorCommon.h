#pragma once
// What the automation editors (scene, security mode, schedule) share: the collapsible
// sections of songs and actions, loading a stored record's actions, the chooser and what it adds,
// the item-by-item save diff, the music-list query and the rules by which an editor reacts to
// replies; and EditorScreen, the screen all three are. Each editor puts them together for its own
// record and request.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/ListView.h"
#include "automation/TimePickView.h"
#include "core/model_records.h"
#include "core/msg_manager.h"
#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "shell/MyButton.h"

namespace automation {

using Item = std::shared_ptr<fnd::Record>;
using Actions = std::vector<std::shared_ptr<SceneDeviceModel>>;
using Songs = std::vector<std::shared_ptr<MusicModel>>;

// Whether two ids name the same device or sensor: both numbers of one value or both texts of the
// same characters. Null, booleans, arrays and objects name nothing.
bool isSameId(const fnd::Value& a, const fnd::Value& b);

// An index of records by id that answers "the first record with an equal id" in constant time.
// Entries keep their insertion order among equal ids.
class IdIndex {
 public:
  void add(const fnd::Value& id, std::size_t position);
  // The positions holding an id that may be equal (callers confirm with isSameId), in order.
  const std::vector<std::size_t>* candidates(const fnd::Value& id) const;
  void clear() { buckets_.clear(); }

 private:
  static std::optional<std::string> keyOf(const fnd::Value& id);
  std::unordered_map<std::string, std::vector<std::size_t>> buckets_;
};

// ---- Sections

// The editor's table: one list per section, each section collapsed until its header is tapped.
// Expanded sections are kept by number, not by header (headers are reused).
class EditorSections {
 public:
  explicit EditorSections(std::vector<std::string> titles);

  std::size_t count() const { return titles_.size(); }
  const std::string& title(std::size_t section) const { return titles_[section]; }
  std::vector<Item>& list(std::size_t section) { return lists_[section]; }
  const std::vector<Item>& list(std::size_t section) const { return lists_[section]; }
  bool isExpanded(long section) const;
  void toggle(long section);
  long rowsIn(long section) const;
  // The entry at a row, or null for a path outside the lists.
  Item at(const ui::IndexPath& p) const;
  // Removes the entry at a row; false (nothing changes) for a path outside the lists.
  bool remove(const ui::IndexPath& p);

  // The section header: title in white, tag 900 + section, arrow "arrows" expanded, "arrowr"
  // collapsed, and one tap recogniser calling onTap with the section.
  std::shared_ptr<ui::View> header(ui::TableView& table, long section, std::function<void(long)> onTap) const;

  // Typed views of a section.
  Actions actions(std::size_t section) const;
  Songs songs(std::size_t section) const;

 private:
  std::vector<std::string> titles_;
  std::vector<std::vector<Item>> lists_;
  std::set<std::string> selectedArr_;  // "%ld" of the expanded sections
};

// ---- Loading a stored record

// The device and sensor actions of a stored list of action objects. An action goes among the
// device actions when the store holds a device of equal id and the same name (the first such in
// store order gives its type), or when the stored object carries a numeric "device_type" outside
// 400-499 (a device action whatever its name: the type of the first device of equal id, else the
// stored one); otherwise it is a sensor action of type 400. Elements that are not objects are
// skipped.
struct LoadedActions {
  Actions devices, sensors;
};
LoadedActions loadActions(const fnd::Value& stored, const MsgManager::List<DeviceModel>& deviceArray);
// The songs of a stored list of song objects (elements that are not objects are skipped).
Songs loadSongs(const fnd::Value& stored);

// The actions of a stored security mode, all of them device actions. An action takes the type of
// the first device of equal id in store order (names are not compared); when the home no longer
// has that device it keeps the type the host stored with it ("device_type"), so the save sends it
// back as the host knows it. Elements that are not objects are skipped.
Actions loadActionsById(const fnd::Value& stored, const MsgManager::List<DeviceModel>& deviceArray);

// ---- Chooser

enum class ChooserKind { Songs, Devices, Alarms };
// The chooser a button opens, by its current title: "music" songs, "device" devices, else alarms.
ChooserKind chooserKindForTitle(const std::string& buttonTitle);
// The items offered, each mark cleared (on the store's and the song list's own objects): the songs
// in order; the devices except infrared units (604); every alarm entry.
std::vector<Item> chooserItems(ChooserKind kind, const Songs& musicList, const MsgManager& store);
// The chooser's title text for a kind.
std::string chooserTitle(ChooserKind kind);
// Makes the chooser, fills it and slides it in over the key window.
std::shared_ptr<ListView> openChooser(ChooserKind kind, std::vector<Item> items,
                                      std::weak_ptr<ListViewDelegate> delegate);

// What a choice adds. Songs: the first 10 of one choice, no check for songs already listed.
// Devices and sensors: a new action (d_state 0, operation 14, fun 0, val 0) for each one whose id
// the section does not hold yet.
void appendChosenSongs(std::vector<Item>& section, const std::vector<Item>& chosen);
void appendChosenDevices(std::vector<Item>& section, const std::vector<Item>& chosen);
void appendChosenAlarms(std::vector<Item>& section, const std::vector<Item>& chosen);

// The storyboard identifier of the device screen that fills in an action of this type, if any.
std::optional<std::string> deviceScreenIdentifier(int64_t type);
// A tap on an action row: pushes the device screen of its type over the editor, handing it the
// action itself; false (nothing opens) for a type without a screen.
bool openDeviceScreen(ui::ViewController& editor, const std::shared_ptr<SceneDeviceModel>& action);

// The chooser buttons: shown, they fade in over 0.25 s; hidden, they fade out and hide at the end.
void fadeChooserButtons(const std::vector<std::shared_ptr<ui::Button>>& buttons, bool shown);

// A row's delete button: removes the entry of the row whose cell holds the button, at the place the
// table shows it now, and reloads that section. A button of a cell the table no longer shows, or a
// row past its list, removes nothing.
bool deleteRowOf(ui::Button* sender, ui::TableView& table, EditorSections& sections);

// ---- Save

// The action object of a save: exactly the seven keys, device_type from d_type, values as held
// (a value the action lacks goes as null).
fnd::Value actionObject(const SceneDeviceModel& action);
fnd::Value songObject(const MusicModel& song);
fnd::Value songObjects(const std::vector<Item>& songs);
// Appends the item-by-item diff of one section to `out`: each current action with 16 when the
// loaded list holds an equal id, else 14; then each loaded action no longer listed, with 15. The
// codes are written into the records themselves.
void appendDiff(fnd::Value& out, const std::vector<Item>& current, const Actions& loaded);
// The actions of a new record: as they are, with the operation they hold.
void appendAsHeld(fnd::Value& out, const std::vector<Item>& current);

// ---- Music list and replies

// MsgData of the music-list query (KeywordMusic 4608, Active 12).
fnd::Value musicListQuery();

// How an editor reacts to one reply. The store has taken the reply first (StoreRule::OkOnly).
struct EditorReply {
  enum class Kind {
    Ignore,       // someone else's reply, the answer to another save, or damage
    Songs,        // songs for the chooser
    Saved,        // the editor's own save was confirmed (a positive Result): close
    SaveRefused,  // the editor's own save was answered otherwise: the busy HUD goes, the editor stays
  };
  Kind kind = Kind::Ignore;
  int64_t active = 0;
  Songs songs;
};
// Songs come from a KeywordMusic Active 12 reply with Result 1 whose "Mac" is a non-empty text
// contained in clientMac, and only from object elements of an array MsgData; every other reply is
// ignored here (the answer to the editor's own save reaches it through saveAnswered).
EditorReply readEditorReply(const fnd::Value& message, const std::string& clientMac);
// The answer to the editor's own save: Saved for a positive Result, else SaveRefused.
EditorReply readSaveAnswer(const fnd::Value& answer);
// The success text an editor shows for a confirmed reply: "Modify_success" for Active 16 while
// modifying (opration 0), "Add_success" for Active 14 while adding (opration 1); else none.
std::optional<std::string> successTextKey(int64_t active, int64_t opration);
// What an editor does with a reading: songs join musicList; a refused save takes the busy HUD
// down; a confirmation takes it down, shows the success text for the editor's mode and closes
// the editor. An editor that only modifies (the security mode) never shows "Add_success".
enum class SuccessTexts { AddAndModify, ModifyOnly };
void actOnEditorReply(SubOfParentViewController& editor, EditorReply reading, Songs& musicList,
                      SuccessTexts texts = SuccessTexts::AddAndModify);

// ---- Weekdays, flags and times (security-mode and schedule editors)

constexpr long kWeekdayTagBase = 900;
constexpr std::size_t kWeekdays = 7;

// Every MyButton among the root view's direct subviews (weekdays, and the flags where an editor has
// them): the editor is its delegate; selected, it shows the marking yellow with a black title.
void setUpMyButtons(ui::View& root, const std::weak_ptr<MyButtonDelegate>& delegate);
// The seven weekday buttons, position i the MyButton tagged 900 + i among the root view's direct
// subviews (a missing one is null). Taken once at load: section headers carry the same tags.
std::vector<std::shared_ptr<MyButton>> weekdayButtons(ui::View& root);
// Selects the weekday buttons from a stored weeks list: day i is on when weeks[i] reads true; days
// past a short list, and every day when weeks is no list, are off.
void applyWeeks(const std::vector<std::shared_ptr<MyButton>>& days, const fnd::Value& weeks);
// The seven numbers of a save: 1 for a selected weekday button, else 0.
fnd::Value weeksOf(const std::vector<std::shared_ptr<MyButton>>& days);
// Spaces n boxes of the given width evenly across the root view's width: every gap constraint's
// constant becomes (rootWidth - n * width) / (n + 1).
void autoArrangeBoxWithConstraints(const std::vector<std::shared_ptr<ui::LayoutConstraint>>& gaps, double width,
                                   double rootWidth);

// The storyboard's weekday row of the security-mode and schedule editors: seven MyButtons tagged
// 900-906 on the root view at height y, titled with the weekday names (position 0 Monday), each
// gap a constraint; a change of any gap or of the width places the buttons left to right.
struct WeekdayRow {
  std::vector<std::shared_ptr<ui::LayoutConstraint>> gaps;  // button1X ... button7X
  std::shared_ptr<ui::LayoutConstraint> width;              // buttonWidth
};
WeekdayRow addWeekdayRow(ui::View& root, double y);

// A tap on the view (a time label) calls action.
void onTap(ui::View& view, std::function<void()> action);

// The time picker for a time label: opens at the label's "HH:mm" (at 00:00 when the text is no
// such time), its confirm button carries `tag`, and confirming calls onConfirm with that tag and the
// picked time as "HH:mm", then slides the picker out. The dimmed background closes it unconfirmed.
std::shared_ptr<TimePickView> openTimePicker(const std::string& labelText, long tag,
                                             std::function<void(long tag, const std::string& time)> onConfirm);

// The text of a stored value as a field shows it: null shows nothing.
std::string textOf(const fnd::Value& v);

// A form's setModel: `into` takes the record handed over when it is of the form's kind (or none);
// a record of another kind is logged ("<screen>: a record that is no <kind> was handed over and
// ignored") and changes nothing.
void logIgnoredRecord(const char* screen, const char* kind);
template <class R>
void takeModel(const std::shared_ptr<fnd::Record>& model, std::shared_ptr<R>& into, const char* screen,
               const char* kind) {
  auto typed = recordAs<R>(model);
  if (model && !typed) {
    logIgnoredRecord(screen, kind);
    return;
  }
  into = std::move(typed);
}

// ---- The editor screen

// What sets an editor apart in the screen they share.
struct EditorFamily {
  int64_t keyword = 0;               // the family of its saves and of the confirmations that close it
  std::string recordKey;             // the key that names its record in a save and in a reply
  SuccessTexts successTexts = SuccessTexts::AddAndModify;
  int64_t writeTag = 0;
  std::string cellIdentifier;  // the reuse identifier of its row prototype
  bool alarmSection = false;   // a third section, of alarm-sensor actions, with its chooser button
};

// The screen the scene, security-mode and schedule editors are: the name field and save button, the
// table of collapsible sections (songs, device actions and, where the editor has them, alarm-sensor
// actions) whose rows each carry a delete button, the chooser buttons the navigation bar's add
// button shows, the chooser and the time picker it has up (both closed when it leaves the screen or
// opens another), the music list and the reply rules. An editor builds its own view around these
// (the geometry and its own fields), loads its own record (loadData), builds its own save
// (getMsgDataWithActive) and keeps its own names for its outlets and storyboard actions.
class EditorScreen : public SubOfParentViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public ListViewDelegate,
                     public ui::TextFieldDelegate {
 public:
  ~EditorScreen() override;

  void viewWillDisappear(bool animated) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

  // Actions.
  void rightBarButtonClick();
  void chooseMusicORDevice(ui::Button* sender);
  void speradTableSection(long section);

  // Callbacks.
  void listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models, long modelType) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

  long numberOfSectionsInTableView(ui::TableView&) override;
  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;
  double heightForHeaderInSection(ui::TableView&, long) override { return 50; }
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& t, long section) override;
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;

  // The save's MsgData (the codes are written into the actions).
  virtual fnd::Value getMsgDataWithActive(int64_t active) = 0;

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
  std::shared_ptr<ui::TextField> nameTF() const { return nameTF_.lock(); }
  std::shared_ptr<ui::Button> saveButton() const { return saveButton_.lock(); }
  EditorSections& sections() { return sections_; }
  const Songs& musicList() const { return musicList_; }
  // The chooser this editor has up, if any.
  std::shared_ptr<ListView> openChooserView() const { return chooser_.lock(); }

 protected:
  explicit EditorScreen(EditorFamily family);

  // The view: the root with the name field and the save button at the given frames; then, after the
  // editor's own fields, the table from `tableTop` down and the chooser buttons over its top right.
  std::shared_ptr<ui::View> makeEditorView(const ui::Rect& nameFrame, const ui::Rect& saveFrame);
  void finishEditorView(const std::shared_ptr<ui::View>& root, double tableTop);
  // Chooser button i: music, device, alarm.
  std::shared_ptr<ui::Button> chooserButton(std::size_t i) const;

  // The load: the base screen's, the add button, the buttons' and rows' targets (the save button
  // and each row's delete button call the editor's own actions), the write tag, the sections empty,
  // loadData, the section headers, then the music-list query.
  void loadEditor(ui::ActionFn saveAction, ui::ActionFn deleteAction);
  // Fills the editor from its record.
  virtual void loadData() = 0;

  // Loading a record: its songs and actions go into their sections, and the actions stay the
  // reference of the save's diff (the same objects as the rows at load).
  void takeLoaded(Songs songs, LoadedActions actions);
  const Actions& loadedDevices() const { return loaded_.devices; }
  const Actions& loadedSensors() const { return loaded_.sensors; }
  // The actions of the save, device actions first: each action section's item-by-item diff against
  // what was loaded (againstLoaded), else as held (a new record).
  fnd::Value actionsToSave(bool againstLoaded);

  // A row's delete button.
  void deleteRow(ui::Button* sender);
  // The save: refused with an alert while the name is empty; else the request of `active` and, once
  // sent, the busy HUD.
  void sendSave(int64_t active);
  // The time picker for a label of the editor, replacing any chooser or picker it has up.
  void openTimePickerFor(const ui::Label& label, std::function<void(long tag, const std::string& time)> onConfirm);
  std::shared_ptr<TimePickView> timePicker() const { return timePicker_.lock(); }
  void closeOverlays();

 private:
  void searchMusicState();
  void setChooserButtonsShown(bool shown);
  std::vector<std::shared_ptr<ui::Button>> chooserButtons() const;

  EditorFamily family_;
  std::weak_ptr<ui::TableView> tableView_;
  std::weak_ptr<ui::TextField> nameTF_;
  std::weak_ptr<ui::Button> saveButton_;
  std::vector<std::weak_ptr<ui::Button>> chooserButtons_;
  EditorSections sections_;
  LoadedActions loaded_;
  SaveConfirmation save_;
  Songs musicList_;
  std::weak_ptr<ListView> chooser_;
  std::weak_ptr<TimePickView> timePicker_;
};

// The security-mode and schedule editors: the screen with the storyboard's weekday row under the
// name, MyButtons (weekdays, and flags where the editor has them) that toggle when tapped, and time
// labels that open the time picker.
class WeekdayEditorScreen : public EditorScreen, public MyButtonDelegate {
 public:
  // Spaces the weekday buttons evenly across the view.
  void updateViewConstraints() override;
  void clickOfMyButton(MyButton& button) override { button.setSelected(!button.isSelected()); }

  const std::vector<std::shared_ptr<MyButton>>& weekdays() const { return weekdays_; }
  const std::vector<std::shared_ptr<ui::LayoutConstraint>>& gapConstraints() const { return weekdayRow_.gaps; }
  const std::shared_ptr<ui::LayoutConstraint>& buttonWidth() const { return weekdayRow_.width; }
  std::shared_ptr<TimePickView> openTimePickerView() const { return timePicker(); }

 protected:
  using EditorScreen::EditorScreen;
  // loadView: the weekday row, on the root view below the name field.
  void addWeekdayRow(ui::View& root);
  // loadData: takes the weekday buttons once (the section headers carry their tags too), selects
  // them from the stored weeks (none without a record) and makes the editor the delegate of every
  // MyButton of the root view.
  void loadWeekdays(const fnd::Value& weeks);

 private:
  WeekdayRow weekdayRow_;
  std::vector<std::shared_ptr<MyButton>> weekdays_;
};

}  // namespace automation
