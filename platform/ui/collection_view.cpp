/*
 * Flows items into lines, keeps cells only for those that intersect the visible rectangle, and
 * recycles the rest. A new data source, a new delegate or reloadData() sets needsReload_; reload()
 * then runs at once in a window, otherwise at the next layout or query. It first has
 * computeGeometry() fill frames_ from the counts and sizes, then layoutVisible() bring shown_ in
 * line with frames_. Scrolling repeats only the second step. Cells travel from the data source
 * into shown_, then through enqueue() into pool_, where dequeuing finds them again.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>
#include <iostream>

#include "platform/foundation/main_queue.h"
#include "platform/ui/storyboard.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : View(frame), contentView_(std::make_shared<View>(Rect({0, 0}, frame.size))) {
  addSubview(contentView_);
}

// Index 0 puts the background behind contentView_. Its frame is taken from the bounds at this
// moment; null just removes the old background.
void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

// Runs only for cells taken from the pool, not for newly made ones. Just the two state flags are
// reset, so the data source has to overwrite whatever content the cell showed for its previous
// item.
void CollectionViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (selected_) out += " selected";
}

Size CollectionViewDelegate::sizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout& layout, const IndexPath&) {
  return layout.itemSize;
}

// A null layout is replaced by a default one, because collectionViewLayout() and computeGeometry()
// dereference layout_ without a check.
CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
  dataSource_ = std::move(ds);
  needsReload_ = true;
  if (window()) reload();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
  delegate_ = d;
  // The base class is given the same object under its own delegate type; an expired d arrives
  // there as an empty pointer.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
  needsReload_ = true;
  if (window()) reload();
}

void CollectionView::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
  // The name is captured by value since the factory outlives this call; the nib is instantiated
  // again for each new cell.
  registerClass([nibName] { return Nib::instantiateAs<CollectionViewCell>(nibName); }, reuseIdentifier);
}

void CollectionView::registerClass(CellFactory factory, const std::string& reuseIdentifier) {
  factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& id,
                                                                                           const IndexPath& p) {
  auto& pool = pool_[id];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto f = factories_.find(id);
  auto cell = f != factories_.end() && f->second ? f->second() : nullptr;
  if (!cell) {
    std::cerr << "collection: no cell registered under \"" << id << "\" (item " << ui::describe(p) << ")\n";
    return nullptr;
  }
  // The stamp tells enqueue() which pool the cell goes back to.
  cell->reuseIdentifier_ = id;
  ++cellsMade_;
  return cell;
}

void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell) {
  cell->removeFromSuperview();
  // A cell without an identifier, such as the blank one made in layoutVisible(), is dropped here
  // instead of pooled.
  if (!cell->reuseIdentifier_.empty()) pool_[cell->reuseIdentifier_].push_back(cell);
}

void CollectionView::reloadData() {
  needsReload_ = true;
  if (window()) reload();
}

void CollectionView::layoutIfNeeded() {
  if (needsReload_) {
    reload();
  } else {
    relayoutIfResized();
  }
}

void CollectionView::relayoutIfResized() {
  if (bounds().size == laidOutSize_) return;
  // Resized since the items were placed: a new width flows the items into new lines (their sizes
  // are asked again); a new height only shows more or fewer of them.
  if (bounds().width() != laidOutSize_.width) computeGeometry();
  layoutVisible();
}

// Places the items for the current size first, so that the touch meets cells where they now
// belong. A pending reload is not started from here.
View* CollectionView::hitTest(Point p, const Event* event) {
  if (!needsReload_) relayoutIfResized();
  return ScrollView::hitTest(p, event);
}

void CollectionView::didMoveToWindow() {
  // Asks its data source in the next layout pass, as a table does.
  if (!needsReload_ || !window()) return;
  // The queued task holds the view weakly so as not to prolong its life, and checks the window
  // again because the view may have left it by then.
  std::weak_ptr<Responder> weak = weak_from_this();
  fnd::MainQueue::main().post([weak] {
    auto self = std::dynamic_pointer_cast<CollectionView>(weak.lock());
    if (self && self->window()) self->layoutIfNeeded();
  });
}

void CollectionView::reload() {
  // Data source and delegate calls made below can lead back here. A reloadData() during the pass
  // only sets needsReload_ again, which the next layoutIfNeeded() picks up.
  if (reloading_) return;
  reloading_ = true;
  auto keep = shared_from_this();
  needsReload_ = false;
  auto shown = std::move(shown_);
  shown_.clear();
  // All shown cells reach the pool before the data source is asked, so it can dequeue them for the
  // new items.
  for (auto& [p, c] : shown) enqueue(c);
  computeGeometry();
  // Needs the new frames_. A selection whose index path still exists is kept, even if the data
  // behind it changed.
  if (selected_ && !validPath(*selected_)) selected_.reset();
  layoutVisible();
  reloading_ = false;
}

void CollectionView::computeGeometry() {
  // Lets a layoutVisible() already in progress notice that the frames it walks were replaced.
  ++geometryVersion_;
  auto ds = dataSource();
  auto d = delegate();
  const CollectionViewFlowLayout& l = *layout_;
  const long sections = ds ? std::max(0L, ds->numberOfSectionsInCollectionView(*this)) : 0;
  std::vector<long> counts;
  // All counts are collected before the first size is asked; negative ones count as zero.
  for (long s = 0; s < sections; ++s) counts.push_back(std::max(0L, ds->numberOfItemsInSection(*this, s)));
  frames_.assign(std::size_t(sections), {});
  const double width = bounds().width();
  double y = 0;
  for (long s = 0; s < sections; ++s) {
    y += l.sectionInset.top;
    double x = l.sectionInset.left, lineHeight = 0;
    for (long i = 0; i < counts[std::size_t(s)]; ++i) {
      const Size size = d ? d->sizeForItemAtIndexPath(*this, *layout_, {s, i}) : l.itemSize;
      // The first test keeps an item wider than the view on a line of its own instead of wrapping
      // forever onto empty lines. With width 320, no insets, spacing 10 and items 100 by 100, x
      // runs 0, 110, 220; the third ends exactly at 320 and fits, while the fourth would end at
      // 430 and starts a line at y 110.
      if (x > l.sectionInset.left && x + size.width > width - l.sectionInset.right) {
        y += lineHeight + l.minimumLineSpacing;
        x = l.sectionInset.left;
        lineHeight = 0;
      }
      frames_[std::size_t(s)].push_back(Rect(x, y, size.width, size.height));
      x += size.width + l.minimumInteritemSpacing;
      lineHeight = std::max(lineHeight, size.height);
    }
    // The tallest item sets the height of the last line. An empty section still adds its top and
    // bottom insets.
    y += lineHeight + l.sectionInset.bottom;
  }
  setContentSize({width, y});
}

// The signs are tested before the casts, since a negative index would turn into a huge unsigned
// one.
bool CollectionView::validPath(const IndexPath& p) const {
  return p.section >= 0 && std::size_t(p.section) < frames_.size() && p.row >= 0 &&
         std::size_t(p.row) < frames_[std::size_t(p.section)].size();
}

// Works in two passes: cells that left the view go to the pool first, so the second pass can reuse
// them for items that came into view.
void CollectionView::layoutVisible() {
  auto keep = shared_from_this();
  const unsigned version = geometryVersion_;
  laidOutSize_ = bounds().size;
  const Rect vp(contentOffset(), bounds().size);
  auto visible = [&](const Rect& r) {
    // Strict comparisons leave out an item that merely touches the edge: at offset 110, one ending
    // at y 110 gets no cell.
    return r.maxY() > vp.minY() && r.minY() < vp.maxY() && r.maxX() > vp.minX() && r.minX() < vp.maxX();
  };
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (validPath(it->first) && visible(frames_[std::size_t(it->first.section)][std::size_t(it->first.row)])) {
      ++it;
      continue;
    }
    // This copy keeps the cell alive once the map entry is erased.
    auto cell = it->second;
    it = shown_.erase(it);
    enqueue(cell);
  }
  auto ds = dataSource();
  for (long s = 0; s < long(frames_.size()); ++s) {
    for (long i = 0; i < long(frames_[std::size_t(s)].size()); ++i) {
      // Copied, because the data source call below may rebuild frames_ and leave a reference
      // dangling.
      const Rect r = frames_[std::size_t(s)][std::size_t(i)];
      if (!visible(r)) continue;
      const IndexPath p{s, i};
      auto it = shown_.find(p);
      if (it == shown_.end()) {
        auto cell = ds ? ds->cellForItemAtIndexPath(*this, p) : nullptr;
        if (geometryVersion_ != version) {
          // The data source reloaded the collection while asked: that pass placed the new items.
          if (cell) enqueue(cell);
          return;
        }
        if (!cell) {
          std::cerr << "collection: the data source gave no cell for item " << ui::describe(p) << "\n";
          // The blank cell fills the item's place in shown_, so the data source is not asked again
          // for it at every scroll step.
          cell = std::make_shared<CollectionViewCell>();
        }
        // Comes after the data source call, as dequeuing a pooled cell clears its selected flag.
        cell->setSelected(selected_ == p);
        it = shown_.emplace(p, cell).first;
        addSubview(cell);
      }
      // Cells already shown are moved too, since new geometry may have shifted their items.
      it->second->setFrame(r);
      it->second->contentView()->setFrame(Rect({0, 0}, r.size));
    }
  }
  // Sending the cells back from last to first leaves them in index path order, behind the other
  // subviews.
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) sendSubviewToBack(it->second.get());
}

void CollectionView::contentOffsetDidChange() {
  // With a reload pending, frames_ may no longer match the data, so placing waits for the reload.
  if (!needsReload_) layoutVisible();
}

// Dropping a cell from shown_ makes layoutVisible() ask for it anew; paths without a shown cell
// are skipped. The counts and sizes of all items are asked again, not just those of the given
// paths.
void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  layoutIfNeeded();
  for (auto& p : paths) {
    auto it = shown_.find(p);
    if (it == shown_.end()) continue;
    auto cell = it->second;
    shown_.erase(it);
    enqueue(cell);
  }
  computeGeometry();
  layoutVisible();
}

long CollectionView::numberOfSections() {
  layoutIfNeeded();
  return long(frames_.size());
}

long CollectionView::numberOfItemsInSection(long s) {
  layoutIfNeeded();
  return s >= 0 && std::size_t(s) < frames_.size() ? long(frames_[std::size_t(s)].size()) : 0;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& p) {
  layoutIfNeeded();
  auto it = shown_.find(p);
  return it == shown_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
  layoutIfNeeded();
  for (auto& [p, c] : shown_) {
    if (c.get() == cell) return p;
  }
  return std::nullopt;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
  layoutIfNeeded();
  std::vector<std::shared_ptr<CollectionViewCell>> out;
  for (auto& [p, c] : shown_) out.push_back(c);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  layoutIfNeeded();
  std::vector<IndexPath> out;
  for (auto& [p, c] : shown_) out.push_back(p);
  return out;
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& p) {
  layoutIfNeeded();
  return validPath(p) ? frames_[std::size_t(p.section)][std::size_t(p.row)] : Rect{};
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
  return selected_ ? std::vector<IndexPath>{*selected_} : std::vector<IndexPath>{};
}

// Holds at most one selection; nullopt or an invalid path clears it. The delegate is not told,
// unlike for a tap.
void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& p, bool) {
  layoutIfNeeded();
  if (selected_) {
    if (auto c = cellForItemAtIndexPath(*selected_)) c->setSelected(false);
  }
  selected_ = p && validPath(*p) ? p : std::nullopt;
  if (selected_) {
    if (auto c = cellForItemAtIndexPath(*selected_)) c->setSelected(true);
  }
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& p, bool) {
  if (selected_ != p) return;
  selected_.reset();
  if (auto it = shown_.find(p); it != shown_.end()) it->second->setSelected(false);
}

// Climbs from the touched view to the direct child of the collection. A touch on the collection
// itself, or in a child that is no cell, gives null.
CollectionViewCell* CollectionView::cellForTouch(const Touch& t) const {
  auto v = t.view.lock();
  for (View* w = v.get(); w; w = w->superview()) {
    if (w->superview() == this) return dynamic_cast<CollectionViewCell*>(w);
  }
  return nullptr;
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&) {
  touched_.reset();
  if (touches.empty() || !allowsSelection_) return;
  if (auto* cell = cellForTouch(*touches.front())) {
    // The index path is remembered rather than the cell, which may be recycled for another item
    // before the finger lifts.
    touched_ = indexPathForCell(cell);
    if (touched_) cell->setHighlighted(true);
  }
}

void CollectionView::touchesEnded(const TouchSet& touches, const Event&) {
  // The delegate may release this view during its callbacks.
  auto keep = shared_from_this();
  const auto p = touched_;
  touched_.reset();
  if (!p || touches.empty()) return;
  auto cell = cellForItemAtIndexPath(*p);
  if (!cell) return;
  cell->setHighlighted(false);
  // A finger lifted outside the item only ends the highlight.
  if (!cell->bounds().contains(touches.front()->locationInView(cell.get()))) return;
  auto d = delegate();
  // The old item is deselected and reported before the new one. Tapping the selected item again
  // skips this but still reports a selection.
  if (selected_ && *selected_ != *p) {
    const IndexPath old = *selected_;
    deselectItemAtIndexPath(old, false);
    if (d) d->didDeselectItemAtIndexPath(*this, old);
  }
  selected_ = p;
  cell->setSelected(true);
  if (d) d->didSelectItemAtIndexPath(*this, *p);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&) {
  if (touched_) {
    if (auto c = cellForItemAtIndexPath(*touched_)) c->setHighlighted(false);
  }
  touched_.reset();
}

}  // namespace ui
