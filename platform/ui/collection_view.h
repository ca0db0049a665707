#pragma once
// Collection views with a flow layout: items placed left to right in lines (section insets, item
// sizes from the delegate or the layout, spacing), cells reused by identifier, only the items
// inside the view's frame made, and a tap that chooses an item. Asked like a table: the numbers
// of sections and items and every item's size first, then cellForItemAtIndexPath for the items in
// view, in order. Resized after its items were placed, it places them again when next queried or
// touched (a new width asks the counts and sizes again, since the lines change).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"

namespace ui {

class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(const Rect& frame = Rect(0, 0, 50, 50));
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s) { selected_ = s; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h) { highlighted_ = h; }
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  virtual void prepareForReuse();
  virtual void awakeFromNib() {}

 protected:
  void describeSelf(std::string& out) const override;

 private:
  friend class CollectionView;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_, backgroundView_;
  bool selected_ = false, highlighted_ = false;
};

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout {
 public:
  Size itemSize{50, 50};
  double minimumInteritemSpacing = 10;
  double minimumLineSpacing = 10;
  EdgeInsets sectionInset;
  CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
};

class CollectionView;

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
  virtual long numberOfItemsInSection(CollectionView&, long section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // Default: the layout's item size.
  virtual Size sizeForItemAtIndexPath(CollectionView& cv, CollectionViewFlowLayout& layout, const IndexPath&);
  virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
};

class CollectionView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

  explicit CollectionView(const Rect& frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);

  CollectionViewFlowLayout& collectionViewLayout() { return *layout_; }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
  std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }

  void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
  void registerClass(CellFactory factory, const std::string& reuseIdentifier);
  // A cell from the pool, else a new one from the registration; null (with a message on standard
  // error) when nothing is registered under that identifier.
  std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                             const IndexPath& indexPath);
  std::size_t cellsMade() const { return cellsMade_; }

  void reloadData();
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void layoutIfNeeded();

  long numberOfSections();
  long numberOfItemsInSection(long section);
  // Visible items only.
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& p);
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleItems();
  Rect frameForItemAtIndexPath(const IndexPath& p);

  std::vector<IndexPath> indexPathsForSelectedItems() const;
  void selectItemAtIndexPath(const std::optional<IndexPath>& p, bool animated);
  void deselectItemAtIndexPath(const IndexPath& p, bool animated);

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  View* hitTest(Point p, const Event* event) override;

 protected:
  void contentOffsetDidChange() override;
  void didMoveToWindow() override;

 private:
  void reload();
  void computeGeometry();
  void layoutVisible();
  void relayoutIfResized();
  void enqueue(const std::shared_ptr<CollectionViewCell>& cell);
  bool validPath(const IndexPath& p) const;
  CollectionViewCell* cellForTouch(const Touch& t) const;

  std::shared_ptr<CollectionViewFlowLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  bool allowsSelection_ = true;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> pool_;
  std::size_t cellsMade_ = 0;
  bool needsReload_ = true;
  bool reloading_ = false;
  std::vector<std::vector<Rect>> frames_;
  unsigned geometryVersion_ = 0;  // counts computeGeometry passes
  Size laidOutSize_;  // the bounds size the shown items were placed for
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> shown_;
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> touched_;
};

}  // namespace ui
