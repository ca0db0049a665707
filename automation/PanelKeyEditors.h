// The panel key editors: the seven-, four- and two-key scene panels ("RemConViewController",
// "Four", "Two"), the fourteen-key remote ("RemoterViewController") and the three-key linked switch
// ("HKS"). Each edits one panel record's key array ("fun", one PanelKeyBinding per key) and saves
// it whole with one KeywordPanel request; the host keeps the last save.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

// One key of a panel: {"d_id", "d_state", "key_type"}; an entry taken over from a record keeps
// every other key it came with.
namespace PanelKeyBinding {
fnd::Value unbound();
bool isBound(const fnd::Value& binding);
// The entry with the three keys set (a non-object entry is replaced by a fresh binding).
fnd::Value bound(const fnd::Value& entry, const fnd::Value& id, int64_t state, const std::string& keyType);
}  // namespace PanelKeyBinding

class PanelEditorViewController : public SubOfParentViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::TextFieldDelegate,
                                  public ui::ActionSheetDelegate {
 public:
  struct Row {
    enum Kind { Scene, Device, Cancel } kind = Cancel;
    std::shared_ptr<SceneModel> scene;
    std::shared_ptr<DeviceModel> device;
  };

  std::shared_ptr<RemoteManagerModel> model;
  fnd::Value funArray = fnd::Value::array();
  std::vector<std::shared_ptr<SceneModel>> sceneArray;
  std::vector<std::shared_ptr<DeviceModel>> deviceArray;
  std::vector<Row> dataSource;
  int64_t flag = 0;  // the list is open (the remote: its binding panel shows)

  void setModel(std::shared_ptr<fnd::Record> record) override;

  ui::TextField* nameTF() const { return nameTF_.get(); }
  ui::Button* saveButton() const { return saveButton_.get(); }
  ui::TableView* listView() const { return listView_.get(); }
  virtual std::size_t keyCount() const = 0;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  bool textFieldShouldReturn(ui::TextField& field) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;
  void saveButtonClick(ui::Button* sender);
  void initFunArray();

  long numberOfRowsInSection(ui::TableView&, long) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 protected:
  virtual std::string panelType() const = 0;
  virtual std::string busyText() const;
  // The seven-key editor dismisses its busy HUD at once on an own reply.
  virtual bool dismissesAtOnce() const { return false; }
  virtual bool listIsOpen() const { return flag == 1; }
  virtual void closeList();
  // The key the open list is for (from the list's tag), or -1.
  virtual long listKey() const = 0;
  virtual void chose(long key, const Row& row) = 0;
  // Rows: scenes (and devices) of the copies taken at load, the cancel row last.
  virtual void buildRows(bool withDevices);
  virtual void styleCell(ui::TableViewCell& cell, const Row& row);
  // The seven-key editor and the remote show each row's kind as a detail line; the two- and
  // four-key editors and the linked switch show the name alone, white on a clear background.
  virtual bool rowsShowKind() const { return true; }

  // Binds key i (an array too short for it first grows with unbound keys).
  void bind(long key, const fnd::Value& id, int64_t state, const std::string& keyType);
  void unbind(long key) { bind(key, 0, 0, "-1"); }
  const fnd::Value& bindingOf(long key) const;
  // "%@,%@" of a device's name and on/off, or a scene's name; nothing when not found.
  std::optional<std::string> sceneOrDeviceName(const fnd::Value& binding) const;
  std::optional<std::string> sceneName(const fnd::Value& binding) const;
  void askDeviceState(long sheetTag, std::shared_ptr<DeviceModel> device);
  void hud(const std::string& text, unsigned type);

  std::shared_ptr<ui::TextField> nameTF_;
  std::shared_ptr<ui::Button> saveButton_;
  std::shared_ptr<ui::TableView> listView_;
  std::shared_ptr<DeviceModel> deviceModel;
  // The device-state sheet this editor has up, if any: it goes when the editor leaves the screen.
  std::weak_ptr<ui::ActionSheet> stateSheet_;

 private:
  SaveConfirmation save_{"remoteId", "name", {"name"}};
};

// The seven-key scene panel: keys 900+i, labels 800+i, list tag 700+i, device-state sheet 600+i.
class RemConViewController : public PanelEditorViewController {
 public:
  std::size_t keyCount() const override { return 7; }
  void viewDidLoad() override;
  void updateViewConstraints() override;
  void panelButtonSelect(ui::Button* sender);
  void saveBtnCilck(ui::Button* sender) { saveButtonClick(sender); }
  void clickedButtonAtIndex(ui::ActionSheet& sheet, long index) override;
  std::optional<std::string> getNameWithDictory(const fnd::Value& binding) const { return sceneOrDeviceName(binding); }
  double btnWidth() const { return btnWidth_; }
  double btnWidth2() const { return btnWidth2_; }

 protected:
  std::string panelType() const override { return "scene"; }
  bool dismissesAtOnce() const override { return true; }
  long listKey() const override;
  void chose(long key, const Row& row) override;

 private:
  void loadData();
  double btnWidth_ = 0, btnWidth2_ = 0;
};

// The four- and two-key scene panels: keys 100+i (the title shows the scene), list tag 200+i.
class SceneKeysViewController : public PanelEditorViewController {
 public:
  void viewDidLoad() override;
  std::optional<std::string> getNameWithDictory(const fnd::Value& binding) const { return sceneName(binding); }

 protected:
  std::string panelType() const override { return "scene"; }
  std::string busyText() const override;
  bool rowsShowKind() const override { return false; }
  long listKey() const override;
  void chose(long key, const Row& row) override;
  void keyTapped(ui::Button* sender);

 private:
  void loadData();
};

class FourViewController : public SceneKeysViewController {
 public:
  std::size_t keyCount() const override { return 4; }
  void switchSceneChoose(ui::Button* sender) { keyTapped(sender); }
};

class TwoViewController : public SceneKeysViewController {
 public:
  std::size_t keyCount() const override { return 2; }
  void switchScene(ui::Button* sender) { keyTapped(sender); }
};

// The fourteen-key remote: keys 500+i (a tap shows the binding panel, a long press opens the list),
// cancelBtn 600+i, list tag 700+i (hidden while closed), device-state sheet 800+i.
class RemoterViewController : public PanelEditorViewController {
 public:
  int64_t listFlag = 0;

  std::size_t keyCount() const override { return 14; }
  ui::Label* nameLabel() const { return nameLabel_.get(); }
  ui::Button* cancelBtn() const { return cancelBtn_.get(); }

  void viewDidLoad() override;
  void panelButtonClicked(ui::Button* sender);
  void panelBtnLongPress(ui::LongPressGestureRecognizer* recognizer);
  void cancelButtonClick(ui::Button* sender);
  void showPanelList();
  void hiddenPanelList();
  void clickedButtonAtIndex(ui::ActionSheet& sheet, long index) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
  std::optional<std::string> getNameWithDictory(const fnd::Value& binding) const { return sceneOrDeviceName(binding); }

 protected:
  std::string panelType() const override { return "device"; }
  std::string busyText() const override;
  bool listIsOpen() const override { return listFlag == 1; }
  void closeList() override;
  long listKey() const override;
  void chose(long key, const Row& row) override;

 private:
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::Button> cancelBtn_;
};

// The three-key linked switch: keys 100+i titled with their light, list tag 200+i rebuilt at each
// opening without the key's own light. Lights are the devices of type exactly 100.
class HKSwitchViewController : public PanelEditorViewController {
 public:
  std::size_t keyCount() const override { return 3; }
  void viewDidLoad() override;
  void switchRelative(ui::Button* sender);
  std::optional<std::string> getNameWithDictory(const fnd::Value& binding) const;

 protected:
  std::string panelType() const override { return "105"; }
  std::string busyText() const override;
  bool rowsShowKind() const override { return false; }
  long listKey() const override;
  void chose(long key, const Row& row) override;
};
