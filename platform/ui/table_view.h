#pragma once
// Table views: sections of rows asked from a data source, heights, headers and footers and the
// choice of a row from a delegate, cells made once and reused, and table view controllers.
//
// When the table asks (reloadData or a new data source while in a window; on entering a window, in
// the next turn of the main queue; a table outside any window waits until it is shown or queried):
//   numberOfSectionsInTableView; numberOfRowsInSection for each section; then per section
//   heightForHeaderInSection, heightForRowAtIndexPath for each row, heightForFooterInSection;
//   then, for the part of the content inside the table's frame (its viewport), per section in
//   order: viewForHeaderInSection, cellForRowAtIndexPath + willDisplayCell for each visible row,
//   viewForFooterInSection (headers and footers only when their height is above 0).
// Scrolling asks for the rows that come into view; rows that leave it go back to the reuse pool, so
// a long list only ever holds the cells it shows. A table resized after its rows were placed places
// them again for its new size when it is next queried or touched (counts and heights are not asked
// again). A reused cell keeps its subviews and state until
// the screen resets them (prepareForReuse clears only the selection and highlight), as on the phone.
//
// A cell holds a content view; the subviews of prototype and nib cells go into it, so a control in
// a cell has the content view as superview and the cell as its superview's superview.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace ui {

struct IndexPath {
  long section = 0;
  long row = 0;
  static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
  static IndexPath indexPathForItem(long item, long section) { return {section, item}; }
  long item() const { return row; }
  auto operator<=>(const IndexPath&) const = default;
};

std::string describe(const IndexPath& p);

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // Made on first use, inside the content view. The default style has no detail label (null).
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType t) { accessoryType_ = t; }
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> v);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v) { selectedBackgroundView_ = std::move(v); }

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h, bool animated = false);

  // Called when the cell leaves the reuse pool, before the screen fills it again.
  virtual void prepareForReuse();
  // Called by nib factories once the cell's outlets are set.
  virtual void awakeFromNib() {}
  // Places the content view and the standard labels within the cell's bounds.
  virtual void layoutSubviews();

  // The cell that holds v (v itself or one of its ancestors), if any.
  static TableViewCell* cellContaining(const View* v);

 protected:
  void describeSelf(std::string& out) const override;

 private:
  friend class TableView;
  friend class CollectionView;
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> accessoryView_, backgroundView_, selectedBackgroundView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  bool selected_ = false, highlighted_ = false;
};

// Section headers and footers that a table reuses like its cells.
class TableViewHeaderFooterView : public View {
 public:
  explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
  explicit TableViewHeaderFooterView(const Rect& frame);
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  Label* textLabel();
  virtual void prepareForReuse() {}
  virtual void awakeFromNib() {}

 private:
  friend class TableView;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
};

class TableView;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfSectionsInTableView(TableView&) { return 1; }
  virtual long numberOfRowsInSection(TableView&, long section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
};

// The defaults give the table's own heights and no headers or footers.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual double heightForRowAtIndexPath(TableView& t, const IndexPath&);
  virtual double heightForHeaderInSection(TableView& t, long section);
  virtual double heightForFooterInSection(TableView& t, long section);
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView&, long) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
  virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
  using HeaderFooterFactory = std::function<std::shared_ptr<View>()>;

  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

  TableViewStyle style() const { return style_; }
  void setDataSource(std::weak_ptr<TableViewDataSource> ds);
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(std::weak_ptr<TableViewDelegate> d);
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; }
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& c) { separatorColor_ = c; }
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets i) { separatorInset_ = i; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }

  // Above the first section and below the last; setting them moves the rows.
  const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> v);
  // Empty rows below the last row show separator lines unless a footer view is set.
  bool showsSeparatorsBelowLastRow() const { return !tableFooterView_; }

  // Reuse. A nib or a factory is registered per reuse identifier (prototype cells of a storyboard
  // are factories).
  void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
  void registerClass(CellFactory factory, const std::string& reuseIdentifier);
  void registerNibForHeaderFooterView(const std::string& nibName, const std::string& reuseIdentifier);
  void registerClassForHeaderFooterView(HeaderFooterFactory factory, const std::string& reuseIdentifier);
  // A cell from the pool, else null.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
  // A cell from the pool, else a new one from the registration; null (with a message on standard
  // error) when nothing is registered under that identifier.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                                   const IndexPath& indexPath);
  std::shared_ptr<View> dequeueReusableHeaderFooterViewWithIdentifier(const std::string& reuseIdentifier);
  // Cells made from registrations so far (tests see reuse through it).
  std::size_t cellsMade() const { return cellsMade_; }

  // Updates.
  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
  void scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition position, bool animated);

  // Selection (one row at a time).
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(const std::optional<IndexPath>& p, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& p, bool animated);

  // Queries (they bring a pending reload up to date first).
  long numberOfSections();
  long numberOfRowsInSection(long section);
  // Visible rows only: null / none for a row outside the viewport.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& p);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  std::optional<IndexPath> indexPathForRowAtPoint(Point p);
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::shared_ptr<View> headerViewForSection(long section);
  std::shared_ptr<View> footerViewForSection(long section);
  Rect rectForRowAtIndexPath(const IndexPath& p);
  Rect rectForHeaderInSection(long section);
  // Runs a pending reload now.
  void layoutIfNeeded();

  // Row choice by touch: a touch that lifts on the cell it came down on selects the row.
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  View* hitTest(Point p, const Event* event) override;

 protected:
  void contentOffsetDidChange() override;
  void didMoveToWindow() override;

 private:
  struct Section {
    double headerY = 0, headerHeight = 0, footerY = 0, footerHeight = 0;
    std::vector<double> rowY, rowHeight;
  };
  struct Shown {
    std::shared_ptr<View> view;
    bool isHeader = true;
  };
  void reload();
  void computeGeometry();
  void layoutVisible();
  void relayoutIfResized();
  void enqueue(const std::shared_ptr<TableViewCell>& cell);
  void enqueueHeaderFooter(const std::shared_ptr<View>& v);
  void dropAllShown();
  Rect viewport() const;
  bool validPath(const IndexPath& p) const;
  void selectFromTouch(const IndexPath& p);
  TableViewCell* cellForTouch(const Touch& t) const;
  std::shared_ptr<TableViewCell> askCell(const IndexPath& p);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = 44, sectionHeaderHeight_ = 0, sectionFooterHeight_ = 0;
  Color separatorColor_ = Color::colorWithWhite(0.8);
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  bool allowsSelection_ = true;
  std::shared_ptr<View> tableHeaderView_, tableFooterView_;

  std::map<std::string, CellFactory> cellFactories_;
  std::map<std::string, HeaderFooterFactory> headerFactories_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> cellPool_;
  std::map<std::string, std::vector<std::shared_ptr<View>>> headerPool_;
  std::size_t cellsMade_ = 0;

  bool needsReload_ = true;
  bool reloading_ = false;
  std::vector<Section> sections_;
  unsigned geometryVersion_ = 0;  // counts computeGeometry passes
  Size laidOutSize_;  // the bounds size the shown rows were placed for
  std::map<IndexPath, std::shared_ptr<TableViewCell>> shownCells_;
  std::map<std::pair<long, bool>, std::shared_ptr<View>> shownHeaders_;  // (section, isHeader)
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> touchedRow_;
};

// A screen whose root view is a full-screen table with the screen as data source and delegate.
// It brings the table up to date when it first appears and, while clearsSelectionOnViewWillAppear,
// deselects the selected row each time it appears.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

  std::shared_ptr<TableView> tableView();
  void setTableView(std::shared_ptr<TableView> t);
  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool c) { clearsSelection_ = c; }

  void loadView() override;
  void viewWillAppear(bool animated) override;

  long numberOfRowsInSection(TableView&, long) override { return 0; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }

 private:
  TableViewStyle style_;
  std::shared_ptr<TableView> table_;
  bool clearsSelection_ = true;
  bool appearedOnce_ = false;
};

}  // namespace ui
