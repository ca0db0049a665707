/*
 * Lays out a scrolling list of sections and rows, keeping views only for what the viewport shows.
 * A reload asks the data source for counts and the delegate for heights, turns them into y
 * positions in sections_, then places the visible cells, headers and footers. Scrolling repeats
 * only the placing step; views that leave go to pools by reuse identifier, and dequeuing takes
 * them from there. Queries first bring a stale or resized layout up to date. Touches are matched
 * to a row, highlight it, and select it on a lift inside its cell.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <iostream>

#include "platform/foundation/main_queue.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

constexpr double kAccessoryWidth = 33;

// Takes the entries `leaves` picks (by key) out of a map of shown views, then hands each to drop.
template <class Map, class Leaves, class Drop>
void dropShown(Map& shown, Leaves leaves, Drop drop) {
  // The views are collected and their entries erased before drop runs, so drop never works on a
  // map in the middle of its erasing pass. The shared pointers in gone keep each view alive until
  // drop has had it.
  std::vector<typename Map::mapped_type> gone;
  std::erase_if(shown, [&](const auto& e) {
    if (!leaves(e.first)) return false;
    gone.push_back(e.second);
    return true;
  });
  for (auto& v : gone) drop(v);
}

constexpr auto always = [](const auto&) { return true; };

}  // namespace

std::string describe(const IndexPath& p) {
  return "[" + std::to_string(p.section) + "," + std::to_string(p.row) + "]";
}

// ---- Cells ----

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect(0, 0, 320, 44))) {
  setBackgroundColor(Color::whiteColor());
  addSubview(contentView_);
}

// Made on first use, so a cell that shows no text carries no label. The layout call gives the new
// label its frame at once.
Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 17 : 18));
    contentView_->addSubview(textLabel_);
    layoutSubviews();
  }
  return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
    if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
    contentView_->addSubview(detailTextLabel_);
    layoutSubviews();
  }
  return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    // Index 0 puts the image beneath the labels in the content view.
    contentView_->insertSubview(imageView_, 0);
    layoutSubviews();
  }
  return imageView_.get();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  layoutSubviews();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    // Index 0 keeps the background beneath the content view, which the constructor added.
    insertSubview(backgroundView_, 0);
  }
}

void TableViewCell::setSelected(bool s, bool) { selected_ = s; }
void TableViewCell::setHighlighted(bool h, bool) { highlighted_ = h; }

// Clears only the selected and highlighted state. Text, image and accessory stay from the row
// shown before, so a data source has to set them again for each row, also when the new row has
// none.
void TableViewCell::prepareForReuse() {
  setSelected(false, false);
  setHighlighted(false, false);
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const bool accessory = accessoryView_ || accessoryType_ != TableViewCellAccessoryType::None;
  // An accessory view or type narrows the content view: a 320 wide cell keeps 287 for its content.
  // With a 30 wide image the text then starts at x = 60 and is 287 - 60 - 15 = 212 wide.
  const double contentWidth = std::max(0.0, b.width() - (accessory ? kAccessoryWidth : 0));
  contentView_->setFrame(Rect(0, 0, contentWidth, b.height()));
  if (backgroundView_) backgroundView_->setFrame(b);
  if (accessoryView_) {
    const Size s = accessoryView_->bounds().size;
    accessoryView_->setFrame(Rect(b.width() - s.width - 10, (b.height() - s.height) / 2, s.width, s.height));
  }
  double x = 15;
  // An image view that holds no image takes no room, so merely asking for imageView() does not
  // shift the text.
  if (imageView_ && imageView_->image()) {
    const Size s = imageView_->image()->size();
    imageView_->setFrame(Rect(15, (b.height() - s.height) / 2, s.width, s.height));
    x = 15 + s.width + 15;
  }
  const double w = std::max(0.0, contentWidth - x - 15);
  if (style_ == TableViewCellStyle::Subtitle) {
    // In a 44 high cell the title runs from y = 2 to 24 and the detail from 24 to 40.
    if (textLabel_) textLabel_->setFrame(Rect(x, b.height() / 2 - 20, w, 22));
    if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, b.height() / 2 + 2, w, 16));
  } else {
    // The title has the full width until a detail label exists, then each gets half. With 290 to
    // share from x = 15, the title ends and the detail begins at 160.
    if (textLabel_) textLabel_->setFrame(Rect(x, 0, detailTextLabel_ ? w / 2 : w, b.height()));
    if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + w / 2, 0, w / 2, b.height()));
  }
}

// The search starts at v itself, so passing a cell returns that cell; a null v gives null.
TableViewCell* TableViewCell::cellContaining(const View* v) {
  for (; v; v = v->superview()) {
    if (auto* c = dynamic_cast<const TableViewCell*>(v)) return const_cast<TableViewCell*>(c);
  }
  return nullptr;
}

void TableViewCell::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (!reuseIdentifier_.empty()) out += " reuse=\"" + reuseIdentifier_ + "\"";
  if (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator) out += " disclosure";
  if (accessoryType_ == TableViewCellAccessoryType::Checkmark) out += " checkmark";
  if (selected_) out += " selected";
}

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect(0, 0, 320, 44))) {
  addSubview(contentView_);
}

TableViewHeaderFooterView::TableViewHeaderFooterView(const Rect& frame)
    : View(frame), contentView_(std::make_shared<View>(Rect({0, 0}, frame.size))) {
  addSubview(contentView_);
}

Label* TableViewHeaderFooterView::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>(Rect(15, 0, std::max(0.0, bounds().width() - 30), bounds().height()));
    contentView_->addSubview(textLabel_);
  }
  return textLabel_.get();
}

// ---- Delegate defaults ----

double TableViewDelegate::heightForRowAtIndexPath(TableView& t, const IndexPath&) { return t.rowHeight(); }
double TableViewDelegate::heightForHeaderInSection(TableView& t, long) { return t.sectionHeaderHeight(); }
double TableViewDelegate::heightForFooterInSection(TableView& t, long) { return t.sectionFooterHeight(); }

// ---- Table ----

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setAlwaysBounceVertical(true);
  setBackgroundColor(Color::whiteColor());
}

// Only a weak reference is kept, so the caller has to keep the data source alive. Outside a window
// the table is just marked stale, and the data source is asked when the table enters one or is
// queried.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
  dataSource_ = std::move(ds);
  needsReload_ = true;
  if (window()) reload();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  delegate_ = d;
  // The scroll view part gets the same object through its base interface, so one delegate serves
  // both the scroll and the table callbacks.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
  needsReload_ = true;
  if (window()) reload();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(v);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // While a reload is due there is no geometry worth correcting: the reload will measure the new
  // header itself.
  if (!needsReload_) {
    computeGeometry();
    layoutVisible();
  }
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(v);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (!needsReload_) {
    computeGeometry();
    layoutVisible();
  }
}

void TableView::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
  // The nib is looked up when a cell is made, not here, so it may be registered later than this
  // call. A nib whose view is not a TableViewCell gives null.
  registerClass([nibName] { return Nib::instantiateAs<TableViewCell>(nibName); }, reuseIdentifier);
}

void TableView::registerClass(CellFactory factory, const std::string& reuseIdentifier) {
  cellFactories_[reuseIdentifier] = std::move(factory);
}

void TableView::registerNibForHeaderFooterView(const std::string& nibName, const std::string& reuseIdentifier) {
  registerClassForHeaderFooterView([nibName] { return Nib::instantiate(nibName); }, reuseIdentifier);
}

void TableView::registerClassForHeaderFooterView(HeaderFooterFactory factory, const std::string& reuseIdentifier) {
  headerFactories_[reuseIdentifier] = std::move(factory);
}

// Takes a pooled cell before making a new one. Only a pooled cell gets prepareForReuse, and only a
// factory-made one adds to cellsMade_. Null means that the pool is empty and no factory gave a
// cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
  auto it = cellPool_.find(id);
  if (it != cellPool_.end() && !it->second.empty()) {
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto f = cellFactories_.find(id);
  if (f == cellFactories_.end() || !f->second) return nullptr;
  auto cell = f->second();
  if (!cell) return nullptr;
  // Without this identifier enqueue would not pool the cell when its row leaves the viewport.
  cell->reuseIdentifier_ = id;
  ++cellsMade_;
  return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id, const IndexPath& p) {
  auto cell = dequeueReusableCellWithIdentifier(id);
  if (!cell) {
    std::cerr << "table: no cell registered under \"" << id << "\" (row " << ui::describe(p) << ")\n";
    return nullptr;
  }
  Rect f = cell->frame();
  // The cell gets its row's size before the data source fills it. A path outside the current
  // geometry falls back to rowHeight_.
  f.size = {bounds().width(), validPath(p) ? sections_[std::size_t(p.section)].rowHeight[std::size_t(p.row)] : rowHeight_};
  cell->setFrame(f);
  cell->layoutSubviews();
  return cell;
}

std::shared_ptr<View> TableView::dequeueReusableHeaderFooterViewWithIdentifier(const std::string& id) {
  auto it = headerPool_.find(id);
  if (it != headerPool_.end() && !it->second.empty()) {
    auto v = it->second.back();
    it->second.pop_back();
    if (auto* h = dynamic_cast<TableViewHeaderFooterView*>(v.get())) h->prepareForReuse();
    return v;
  }
  auto f = headerFactories_.find(id);
  if (f == headerFactories_.end() || !f->second) return nullptr;
  auto v = f->second();
  if (auto* h = dynamic_cast<TableViewHeaderFooterView*>(v.get())) h->reuseIdentifier_ = id;
  return v;
}

// A cell without a reuse identifier is only taken out of the view tree; the table keeps no
// reference to it.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier_.empty()) cellPool_[cell->reuseIdentifier_].push_back(cell);
}

void TableView::enqueueHeaderFooter(const std::shared_ptr<View>& v) {
  v->removeFromSuperview();
  // Views of other classes carry no reuse identifier, so they are not pooled and the delegate is
  // asked for them afresh.
  if (auto* h = dynamic_cast<TableViewHeaderFooterView*>(v.get()); h && !h->reuseIdentifier_.empty()) {
    headerPool_[h->reuseIdentifier_].push_back(v);
  }
}

void TableView::dropAllShown() {
  dropShown(shownCells_, always, [&](auto& c) { enqueue(c); });
  dropShown(shownHeaders_, always, [&](auto& v) { enqueueHeaderFooter(v); });
}

// Outside a window this only sets a flag, so several calls there cost a single load later.
void TableView::reloadData() {
  needsReload_ = true;
  if (window()) reload();
}

void TableView::layoutIfNeeded() {
  if (needsReload_) {
    reload();
  } else {
    relayoutIfResized();
  }
}

// Row heights are not asked for again: only widths and the set of visible rows change.
// layoutVisible records the new size, which makes the next call return at once.
void TableView::relayoutIfResized() {
  if (bounds().size == laidOutSize_) return;
  // Resized since the rows were placed: they span the new width and the viewport is the new one.
  const double width = bounds().width();
  for (auto* v : {tableHeaderView_.get(), tableFooterView_.get()}) {
    if (v) v->setFrame(Rect(v->frame().origin, {width, v->bounds().height()}));
  }
  setContentSize({width, contentSize().height});
  layoutVisible();
}

View* TableView::hitTest(Point p, const Event* event) {
  // Rows that a larger viewport has uncovered must be in place before a touch can find them. A
  // table still waiting for its load is not loaded from here.
  if (!needsReload_) relayoutIfResized();
  return ScrollView::hitTest(p, event);
}

void TableView::didMoveToWindow() {
  // As on the phone, a table put into a window asks its data source in the next layout pass (the
  // next turn of the main queue), after its screen's appearance callbacks; a query asks at once.
  if (!needsReload_ || !window()) return;
  // The posted task must not keep the table alive, and by the time it runs the table may be gone
  // or out of its window again; both are checked there.
  std::weak_ptr<Responder> weak = weak_from_this();
  fnd::MainQueue::main().post([weak] {
    auto self = std::dynamic_pointer_cast<TableView>(weak.lock());
    if (self && self->window()) self->layoutIfNeeded();
  });
}

void TableView::reload() {
  if (reloading_) return;  // a data source that reloads while asked waits for this pass
  reloading_ = true;
  // Holds the table while the data source and delegate run, since either may drop the last other
  // reference to it.
  auto keep = shared_from_this();
  // Cleared before the data source is asked, so a query made from inside a callback does not start
  // another load. A reloadData from inside sets it again, and the next layoutIfNeeded then loads
  // once more.
  needsReload_ = false;
  // Shown views are keyed by position. Any left here would be taken for rows already in place, and
  // the data source would not be asked for their new content.
  dropAllShown();
  computeGeometry();
  // The selection is a position, not an item: it survives a reload when that position still
  // exists, whatever row is there now.
  if (selected_ && !validPath(*selected_)) selected_.reset();
  layoutVisible();
  reloading_ = false;
}

void TableView::computeGeometry() {
  // A layoutVisible pass under way compares this number to learn that the sections it was walking
  // have been rebuilt.
  ++geometryVersion_;
  auto ds = dataSource();
  auto d = delegate();
  const long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
  std::vector<long> rows(std::size_t(count), 0);
  for (long s = 0; s < count; ++s) rows[std::size_t(s)] = std::max(0L, ds->numberOfRowsInSection(*this, s));
  // Sections keep their row vectors' storage from pass to pass: a row reload in a long list then
  // allocates nothing.
  sections_.resize(std::size_t(count));
  for (Section& sec : sections_) {
    sec.rowY.clear();
    sec.rowHeight.clear();
  }
  // y runs down the whole content. With a 50 high table header, a 20 high section header, two rows
  // of 44 and a 10 high footer, the section header lies at 50, the rows at 70 and 114, the footer
  // at 158, and the content is 168 high. Negative counts and heights count as 0.
  double y = tableHeaderView_ ? tableHeaderView_->bounds().height() : 0;
  if (tableHeaderView_) tableHeaderView_->setFrame(Rect(0, 0, bounds().width(), tableHeaderView_->bounds().height()));
  for (long s = 0; s < count; ++s) {
    Section& sec = sections_[std::size_t(s)];
    sec.headerY = y;
    sec.headerHeight = std::max(0.0, d ? d->heightForHeaderInSection(*this, s) : sectionHeaderHeight_);
    y += sec.headerHeight;
    sec.rowY.reserve(std::size_t(rows[std::size_t(s)]));
    sec.rowHeight.reserve(std::size_t(rows[std::size_t(s)]));
    for (long r = 0; r < rows[std::size_t(s)]; ++r) {
      const double h = std::max(0.0, d ? d->heightForRowAtIndexPath(*this, {s, r}) : rowHeight_);
      sec.rowY.push_back(y);
      sec.rowHeight.push_back(h);
      y += h;
    }
    sec.footerY = y;
    sec.footerHeight = std::max(0.0, d ? d->heightForFooterInSection(*this, s) : sectionFooterHeight_);
    y += sec.footerHeight;
  }
  if (tableFooterView_) {
    tableFooterView_->setFrame(Rect(0, y, bounds().width(), tableFooterView_->bounds().height()));
    y += tableFooterView_->bounds().height();
  }
  setContentSize({bounds().width(), y});
}

Rect TableView::viewport() const { return Rect(contentOffset(), bounds().size); }

// Checks against the geometry last computed, not against the data source. The tests for negative
// values come first because the casts to size_t would turn such values into huge ones.
bool TableView::validPath(const IndexPath& p) const {
  return p.section >= 0 && std::size_t(p.section) < sections_.size() && p.row >= 0 &&
         std::size_t(p.row) < sections_[std::size_t(p.section)].rowY.size();
}

std::shared_ptr<TableViewCell> TableView::askCell(const IndexPath& p) {
  auto ds = dataSource();
  auto cell = ds ? ds->cellForRowAtIndexPath(*this, p) : nullptr;
  if (!cell) {
    // A data source that gives no cell gets an empty row rather than a broken table.
    std::cerr << "table: the data source gave no cell for row " << ui::describe(p) << "\n";
    cell = std::make_shared<TableViewCell>();
  }
  return cell;
}

void TableView::layoutVisible() {
  auto keep = shared_from_this();
  const unsigned version = geometryVersion_;
  laidOutSize_ = bounds().size;
  const Rect vp = viewport();
  const double top = vp.minY(), bottom = vp.maxY();
  // Touching an edge does not count. With a viewport from 100 to 580, a row that ends at 100 and
  // one that starts at 580 are both out, and so is anything of zero height.
  auto visible = [&](double y, double h) { return h > 0 && y < bottom && y + h > top; };
  // Drop what has left the viewport.
  dropShown(shownCells_, [&](const IndexPath& p) {
    // After a change of counts a shown path may no longer exist; it must go before its section is
    // indexed below.
    if (!validPath(p)) return true;
    const Section& sec = sections_[std::size_t(p.section)];
    return !visible(sec.rowY[std::size_t(p.row)], sec.rowHeight[std::size_t(p.row)]);
  }, [&](auto& c) { enqueue(c); });
  dropShown(shownHeaders_, [&](const std::pair<long, bool>& key) {
    const auto [s, isHeader] = key;
    if (s < 0 || std::size_t(s) >= sections_.size()) return true;
    const Section& sec = sections_[std::size_t(s)];
    return !(isHeader ? visible(sec.headerY, sec.headerHeight) : visible(sec.footerY, sec.footerHeight));
  }, [&](auto& v) { enqueueHeaderFooter(v); });
  // Ask for what has come into view. A data source or delegate that reloads the table while asked
  // (a new list) stops this pass: that reload placed the rows of the new list, and the sections
  // here may be gone.
  auto d = delegate();
  const double width = bounds().width();
  auto reloadedMeanwhile = [&] { return geometryVersion_ != version; };
  // False when the table was reloaded meanwhile.
  auto place = [&](long s, bool isHeader, double y, double h) {
    if (!visible(y, h)) return true;
    const auto key = std::make_pair(s, isHeader);
    auto it = shownHeaders_.find(key);
    if (it == shownHeaders_.end()) {
      auto v = d ? (isHeader ? d->viewForHeaderInSection(*this, s) : d->viewForFooterInSection(*this, s)) : nullptr;
      if (reloadedMeanwhile()) {
        // The view was made for the old list, so it goes to the pool instead of into
        // shownHeaders_, which the newer pass has already filled.
        if (v) enqueueHeaderFooter(v);
        return false;
      }
      if (!v) return true;
      it = shownHeaders_.emplace(key, v).first;
      addSubview(v);
    }
    it->second->setFrame(Rect(0, y, width, h));
    if (auto* hf = dynamic_cast<TableViewHeaderFooterView*>(it->second.get())) {
      hf->contentView()->setFrame(Rect(0, 0, width, h));
    }
    return true;
  };
  for (long s = 0; s < long(sections_.size()); ++s) {
    const Section& sec = sections_[std::size_t(s)];
    // A section without rows does not take this shortcut; the visibility tests turn its header and
    // footer away instead.
    if (sec.footerY + sec.footerHeight <= top && !sec.rowY.empty()) continue;  // wholly above
    if (sec.headerY >= bottom) break;                                          // wholly below
    if (!place(s, true, sec.headerY, sec.headerHeight)) return;
    // Only the rows inside the viewport: a long list costs what it shows.
    auto first = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), top);
    // upper_bound finds the first row that starts below top, so the one before it may straddle the
    // edge. With rows at 0, 44 and 88 and top at 50 it finds 88, and the loop starts at the row at
    // 44. When top lies above the first row, it starts at 0.
    std::size_t r = first == sec.rowY.begin() ? 0 : std::size_t(first - sec.rowY.begin()) - 1;
    for (; r < sec.rowY.size() && sec.rowY[r] < bottom; ++r) {
      if (!visible(sec.rowY[r], sec.rowHeight[r])) continue;
      const IndexPath p{s, long(r)};
      auto it = shownCells_.find(p);
      if (it == shownCells_.end()) {
        auto cell = askCell(p);
        if (reloadedMeanwhile()) {
          enqueue(cell);
          return;
        }
        cell->setFrame(Rect(0, sec.rowY[r], width, sec.rowHeight[r]));
        // Laid out again because the data source may have set an image, label or accessory since
        // the cell was dequeued.
        cell->layoutSubviews();
        // The table's selected_ decides, so a selected row that scrolled away looks selected again
        // when it returns, whichever cell it gets.
        cell->setSelected(selected_ == p, false);
        shownCells_.emplace(p, cell);
        addSubview(cell);
        if (d) d->willDisplayCell(*this, *cell, p);
        // The cell was already in shownCells_, so the reload has dealt with it and nothing needs
        // to be given back here.
        if (reloadedMeanwhile()) return;
      } else {
        // A row that is already shown is only moved. The data source is not asked again, so
        // changed content needs one of the reload calls.
        it->second->setFrame(Rect(0, sec.rowY[r], width, sec.rowHeight[r]));
      }
    }
    if (!place(s, false, sec.footerY, sec.footerHeight)) return;
  }
  // Cells first, in row order (the probe finds rows top down); headers and footers above them.
  for (auto it = shownCells_.rbegin(); it != shownCells_.rend(); ++it) sendSubviewToBack(it->second.get());
  for (auto& [k, v] : shownHeaders_) bringSubviewToFront(v.get());
}

void TableView::contentOffsetDidChange() {
  // With a reload due, the stored positions may belong to an old list, so scrolling places nothing
  // until it has run.
  if (!needsReload_) layoutVisible();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  layoutIfNeeded();
  // Only the named rows changed: when the counts are those the rows were placed for and the named
  // rows keep their heights, the geometry stands and a long list is not measured again.
  auto ds = dataSource();
  auto d = delegate();
  bool sameShape = ds && std::max(0L, ds->numberOfSectionsInTableView(*this)) == long(sections_.size());
  for (std::size_t s = 0; sameShape && s < sections_.size(); ++s) {
    sameShape = std::max(0L, ds->numberOfRowsInSection(*this, long(s))) == long(sections_[s].rowY.size());
  }
  bool sameHeights = sameShape;
  for (const auto& p : paths) {
    if (!sameHeights) break;
    // Named rows that do not exist are passed over.
    if (!validPath(p)) continue;
    const double h = std::max(0.0, d ? d->heightForRowAtIndexPath(*this, p) : rowHeight_);
    sameHeights = h == sections_[std::size_t(p.section)].rowHeight[std::size_t(p.row)];
  }
  if (!sameShape) {
    // The counts changed without being told: start over rather than show rows that do not exist.
    reload();
    return;
  }
  if (!sameHeights) computeGeometry();
  // Removing a named row from shownCells_ is what makes layoutVisible ask for it again. Named rows
  // out of view need nothing, as they are asked for when they appear.
  for (auto& p : paths) {
    auto it = shownCells_.find(p);
    if (it == shownCells_.end()) continue;
    auto old = it->second;
    shownCells_.erase(it);
    enqueue(old);
  }
  layoutVisible();
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation) {
  layoutIfNeeded();
  // Copied because computeGeometry overwrites sections_. Only the number of sections is compared:
  // if it differs, the section numbers may mean other sections, so all views are dropped.
  const auto before = sections_;
  computeGeometry();
  if (before.size() != sections_.size()) {
    reload();
    return;
  }
  // Cells of the other sections are kept, and layoutVisible moves them to their new positions.
  dropShown(shownCells_, [&](const IndexPath& p) { return sections.count(p.section) > 0; },
            [&](auto& c) { enqueue(c); });
  dropShown(shownHeaders_, [&](const std::pair<long, bool>& key) { return sections.count(key.first) > 0; },
            [&](auto& v) { enqueueHeaderFooter(v); });
  if (selected_ && !validPath(*selected_)) selected_.reset();
  layoutVisible();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition position, bool) {
  layoutIfNeeded();
  if (!validPath(p)) return;
  const Rect r = rectForRowAtIndexPath(p);
  // The part of the table not under its insets (bars) is what shows.
  const EdgeInsets in = contentInset();
  const double h = bounds().height() - in.top - in.bottom;
  // y is the content position at the upper edge of the uncovered part; the top inset is taken off
  // again at the end. In a 480 high table with a top inset of 64, h is 416. For a row from 440 to
  // 484, Top gives offset 376, Middle 190 and Bottom 4, before clamping.
  double y = contentOffset().y + in.top;
  switch (position) {
    case TableViewScrollPosition::Top: y = r.minY(); break;
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
    case TableViewScrollPosition::None:
      // Moves no further than needed, and not at all for a row already in full view.
      if (r.minY() < y) y = r.minY();
      else if (r.maxY() > y + h) y = r.maxY() - h;
      break;
  }
  y -= in.top;
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset({contentOffset().x, y});
}

// Null or a row that does not exist clears the selection. The delegate is not told, unlike with a
// selection by touch.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& p, bool, TableViewScrollPosition position) {
  layoutIfNeeded();
  if (selected_) {
    if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, false);
  }
  selected_ = p && validPath(*p) ? p : std::nullopt;
  if (!selected_) return;
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*selected_, position, false);
  // A row without a shown cell needs nothing here: layoutVisible marks its cell from selected_
  // when it comes into view.
  if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(true, false);
}

void TableView::deselectRowAtIndexPath(const IndexPath& p, bool animated) {
  // Any row other than the selected one is ignored, so a late call cannot clear a newer selection.
  if (selected_ != p) return;
  selected_.reset();
  if (auto it = shownCells_.find(p); it != shownCells_.end()) it->second->setSelected(false, animated);
}

long TableView::numberOfSections() {
  layoutIfNeeded();
  return long(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
  layoutIfNeeded();
  if (section < 0 || std::size_t(section) >= sections_.size()) return 0;
  return long(sections_[std::size_t(section)].rowY.size());
}

// Gives only cells now in place; null for a row out of view, even when the row exists.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& p) {
  layoutIfNeeded();
  auto it = shownCells_.find(p);
  return it == shownCells_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
  layoutIfNeeded();
  for (auto& [p, c] : shownCells_) {
    if (c.get() == cell) return p;
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point pt) {
  layoutIfNeeded();
  for (long s = 0; s < long(sections_.size()); ++s) {
    const Section& sec = sections_[std::size_t(s)];
    for (std::size_t r = 0; r < sec.rowY.size(); ++r) {
      // Only y counts, and a shared edge belongs to the lower row: with rows 0 to 44 and 44 to 88,
      // y = 44 gives the second. Points on headers, footers or past the end give no row.
      if (pt.y >= sec.rowY[r] && pt.y < sec.rowY[r] + sec.rowHeight[r]) return IndexPath{s, long(r)};
    }
  }
  return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  layoutIfNeeded();
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [p, c] : shownCells_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  layoutIfNeeded();
  std::vector<IndexPath> out;
  for (auto& [p, c] : shownCells_) out.push_back(p);
  return out;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
  layoutIfNeeded();
  auto it = shownHeaders_.find({section, true});
  return it == shownHeaders_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) {
  layoutIfNeeded();
  auto it = shownHeaders_.find({section, false});
  return it == shownHeaders_.end() ? nullptr : it->second;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& p) {
  layoutIfNeeded();
  if (!validPath(p)) return {};
  const Section& sec = sections_[std::size_t(p.section)];
  return Rect(0, sec.rowY[std::size_t(p.row)], bounds().width(), sec.rowHeight[std::size_t(p.row)]);
}

Rect TableView::rectForHeaderInSection(long section) {
  layoutIfNeeded();
  if (section < 0 || std::size_t(section) >= sections_.size()) return {};
  const Section& sec = sections_[std::size_t(section)];
  return Rect(0, sec.headerY, bounds().width(), sec.headerHeight);
}

TableViewCell* TableView::cellForTouch(const Touch& t) const {
  auto v = t.view.lock();
  for (View* w = v.get(); w; w = w->superview()) {
    // Climbs to the table's direct child, so a touch on a label deep in a cell finds that cell,
    // while one on a header or footer gives null.
    if (w->superview() == this) return dynamic_cast<TableViewCell*>(w);
  }
  return nullptr;
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
  touchedRow_.reset();
  if (touches.empty() || !allowsSelection_) return;
  if (auto* cell = cellForTouch(*touches.front())) {
    // The row is remembered, not the cell, since cells change rows. It is kept also for the
    // selection style None, which stops the highlight but not the selection.
    touchedRow_ = indexPathForCell(cell);
    if (touchedRow_ && cell->selectionStyle() != TableViewCellSelectionStyle::None) cell->setHighlighted(true, false);
  }
}

// A move changes nothing: touchesEnded judges by where the finger lifts.
void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet& touches, const Event&) {
  auto keep = shared_from_this();
  const auto row = touchedRow_;
  // Cleared before the delegate runs, so a callback that leads to another touch finds no leftover
  // row.
  touchedRow_.reset();
  if (!row || touches.empty()) return;
  auto cell = cellForRowAtIndexPath(*row);
  if (cell) cell->setHighlighted(false, false);
  if (!cell) return;
  const Point p = touches.front()->locationInView(cell.get());
  // A lift outside the cell only ends the highlight and selects nothing.
  if (!cell->bounds().contains(p)) return;
  selectFromTouch(*row);
}

void TableView::touchesCancelled(const TouchSet&, const Event&) {
  if (touchedRow_) {
    if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(false, false);
  }
  touchedRow_.reset();
}

void TableView::selectFromTouch(const IndexPath& p) {
  auto d = delegate();
  if (selected_ && *selected_ != p) {
    // Copied because deselectRowAtIndexPath resets selected_, while the delegate still needs the
    // old path afterwards.
    const IndexPath old = *selected_;
    deselectRowAtIndexPath(old, false);
    if (d) d->didDeselectRowAtIndexPath(*this, old);
  }
  selected_ = p;
  if (auto c = cellForRowAtIndexPath(p)) c->setSelected(true, false);
  // Also sent when the touched row was already selected; in that case no deselect call comes
  // before it.
  if (d) d->didSelectRowAtIndexPath(*this, p);
}

// ---- Table view controller ----

std::shared_ptr<TableView> TableViewController::tableView() {
  view();
  return table_;
}

void TableViewController::setTableView(std::shared_ptr<TableView> t) {
  table_ = std::move(t);
  if (!table_) return;
  // Needs the controller to be owned by a shared_ptr already, so this cannot run from its
  // constructor. The table takes weak references, so table and controller do not keep each other
  // alive.
  auto self = std::dynamic_pointer_cast<TableViewController>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  setView(table_);
}

void TableViewController::loadView() {
  setTableView(std::make_shared<TableView>(Screen::mainScreen().bounds(), style_));
}

void TableViewController::viewWillAppear(bool) {
  auto t = tableView();
  if (!appearedOnce_) {
    appearedOnce_ = true;
    // The first appearance loads the rows now instead of in the later main queue turn that
    // didMoveToWindow posts.
    t->layoutIfNeeded();
  }
  if (clearsSelection_) {
    if (auto sel = t->indexPathForSelectedRow()) t->deselectRowAtIndexPath(*sel, true);
  }
}

}  // namespace ui
