#pragma once
// The pickers the automation editors lay over the whole window.
//
// ListView: a multi-select list of devices, alarm sensors or songs on a white panel over a dimmed
// background, with a title and cancel / OK buttons. The marks are the items' own isSelected flags
// (the list keeps no selection of its own), so a user that wants a clean list clears them before
// filling it. OK reports the marked items, in list order, with the kind read from the title text:
// the localised "device_list" 1 and "alarm_list" 2 when something is marked, anything else 0.
// Cancel and a tap on the dimmed background report nothing and keep the marks.
//
// Made for one use: create() with the frame (the editors pass one just right of the screen and
// slide it in), setDelegate, setDataSource (builds the panel), then the title's text. Closing
// slides it out to the right over 0.3 s and removes it at the end of the animation. The delegate is
// held weakly: a picker outliving its editor reports to nobody.
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/record.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class ListViewDelegate {
 public:
  virtual ~ListViewDelegate() = default;
  // modelType: 0 songs (or nothing marked), 1 devices, 2 alarm sensors.
  virtual void listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models,
                                           long modelType) = 0;
};

class ListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kSlideDuration = 0.3;
  static constexpr const char* kReuseIdentifier = "CELL";

  // initWithFrame: the view with its dimming background.
  static std::shared_ptr<ListView> create(const ui::Rect& frame);
  explicit ListView(const ui::Rect& frame) : ui::View(frame) {}

  const std::vector<std::shared_ptr<fnd::Record>>& dataSource() const { return dataSource_; }
  // Keeps the items and builds the panel for their number.
  void setDataSource(std::vector<std::shared_ptr<fnd::Record>> items);
  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ui::TableView>& listTableView() const { return listTableView_; }
  std::shared_ptr<ListViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ListViewDelegate> d) { delegate_ = std::move(d); }
  // The white panel (null until the data source is set).
  const std::shared_ptr<ui::View>& panel() const { return panel_; }
  const std::shared_ptr<ui::Button>& cancelButton() const { return cancelBtn_; }
  const std::shared_ptr<ui::Button>& okButton() const { return okBtn_; }

  // OK: reports the marked items and closes.
  void ensureModelChoose(ui::Button* sender);
  // Cancel and the dimmed background: slides out and removes itself; reports nothing.
  void tapHandle();
  // Whether a close has begun (further closes do nothing).
  bool isClosing() const { return closing_; }

  // The panel's height for n items on a screen of height screenHeight.
  static double panelHeight(std::size_t n, double screenHeight);
  // The kind OK reports for this title text when `anyMarked`.
  static long modelTypeForTitle(const std::string& title, bool anyMarked);

  long numberOfRowsInSection(ui::TableView&, long) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;

 private:
  void setUp();
  void creatBgView();

  std::vector<std::shared_ptr<fnd::Record>> dataSource_;
  std::shared_ptr<ui::Label> titleLabel_ = std::make_shared<ui::Label>();
  std::shared_ptr<ui::TableView> listTableView_;
  std::shared_ptr<ui::View> panel_;
  std::shared_ptr<ui::Button> cancelBtn_, okBtn_;
  std::weak_ptr<ListViewDelegate> delegate_;
  bool closing_ = false;
};

// Slides a picker in: the view goes on the key window and its frame moves to the screen's bounds
// over 0.3 s. False (nothing shown) when there is no key window.
bool slideInOverWindow(const std::shared_ptr<ui::View>& picker);
// Slides a picker out to the right over 0.3 s and removes it at the end.
void slideOutAndRemove(const std::shared_ptr<ui::View>& picker);
// The frame the editors make pickers with: the screen's size, just right of it.
ui::Rect offScreenPickerFrame();
