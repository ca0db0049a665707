/*
 * Turns data-source answers and touches into columns of labels, and builds a time picker on top of
 * them. Loading is lazy: a new source or delegate marks the content stale, and the next query,
 * touch or move to a window fetches it. Each wheel keeps its settled row apart from the row shown
 * at its centre, and a drag changes just the shown one until the finger lifts. The date picker
 * feeds two wheels from a private source and rebuilds its date from the row the user settles on.
 */
#include "platform/ui/picker_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/gesture_recognizer.h"

namespace ui {

double PickerViewDelegate::rowHeightForComponent(PickerView&, long) { return PickerView::kDefaultRowHeight; }

PickerView::PickerView(const Rect& frame) : View(frame) {}

// Outside a window nothing is fetched yet; clearing loaded_ leaves that to the next query or to
// didMoveToWindow. The reference is weak, so the caller must keep the source alive.
void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> ds) {
  dataSource_ = std::move(ds);
  loaded_ = false;
  if (window()) load();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> d) {
  delegate_ = std::move(d);
  loaded_ = false;
  if (window()) load();
}

void PickerView::didMoveToWindow() {
  if (window()) loadIfNeeded();
}

void PickerView::loadIfNeeded() {
  if (!loaded_) load();
}

// Rebuilds the wheels from scratch, carrying over selected rows by component index. loaded_ is set
// first so that a source or delegate that queries the picker from its callback does not start
// another load through loadIfNeeded.
void PickerView::load() {
  loaded_ = true;
  auto ds = dataSource();
  auto d = delegate();
  const long n = ds ? std::max(0L, ds->numberOfComponentsInPickerView(*this)) : 0;
  std::vector<Wheel> old = std::move(wheels_);
  wheels_.assign(std::size_t(n), {});
  for (auto& w : old) {
    if (w.view) w.view->removeFromSuperview();
  }
  for (long c = 0; c < n; ++c) {
    Wheel& w = wheels_[std::size_t(c)];
    w.rows = std::max(0L, ds->numberOfRowsInComponent(*this, c));
    w.rowHeight = d ? d->rowHeightForComponent(*this, c) : kDefaultRowHeight;
    if (w.rowHeight <= 0) w.rowHeight = kDefaultRowHeight;
    if (std::size_t(c) < old.size()) w.selected = old[std::size_t(c)].selected;
    // Row 9 becomes 3 when the component now has 4 rows, and 0 when it has none.
    w.selected = w.rows ? std::clamp(w.selected, 0L, w.rows - 1) : 0;
    w.view = std::make_shared<View>();
    w.view->setUserInteractionEnabled(false);
    addSubview(w.view);
  }
  layoutComponents();
}

void PickerView::layoutComponents() {
  auto d = delegate();
  const long n = long(wheels_.size());
  double x = 0;
  for (long c = 0; c < n; ++c) {
    double width = d ? d->widthForComponent(*this, c) : 0;
    if (width <= 0) width = n ? bounds().width() / double(n) : 0;
    wheels_[std::size_t(c)].view->setFrame(Rect(x, 0, width, bounds().height()));
    x += width;
    // Row -1 matches no centre, so showWheel lays the labels out even if the selected row is
    // unchanged.
    wheels_[std::size_t(c)].shownCenter = -1;
    showWheel(c, wheels_[std::size_t(c)].selected);
  }
}

// Centres a wheel on a row without changing its selection. Labels of rows that stay visible are
// moved, and titles are asked for just the rows that come into view.
void PickerView::showWheel(long component, long center) {
  Wheel& w = wheels_[std::size_t(component)];
  if (w.rows == 0) {
    for (auto& [r, l] : w.labels) l->removeFromSuperview();
    w.labels.clear();
    w.shownCenter = -1;
    return;
  }
  center = std::clamp(center, 0L, w.rows - 1);
  if (center == w.shownCenter) return;
  w.shownCenter = center;
  // The rows that fit around the indicator (half a row beyond the edges counts).
  const long around = long(std::ceil((bounds().height() / w.rowHeight - 1) / 2));
  // With a height of 216 and rows of 32, around is ceil((6.75 - 1) / 2) = 3, so up to seven rows
  // are shown, fewer near either end.
  const long first = std::max(0L, center - around), last = std::min(w.rows - 1, center + around);
  auto d = delegate();
  std::vector<std::pair<long, std::shared_ptr<Label>>> labels;
  for (long r = first; r <= last; ++r) {
    auto it = std::find_if(w.labels.begin(), w.labels.end(), [&](auto& e) { return e.first == r; });
    std::shared_ptr<Label> label;
    if (it != w.labels.end()) {
      label = it->second;
      // Taking reused labels out leaves in w.labels just those that are out of range, which are
      // removed after the loop.
      w.labels.erase(it);
    } else {
      label = std::make_shared<Label>();
      label->setTextAlignment(TextAlignment::Center);
      label->setText(d ? d->titleForRow(*this, r, component) : std::string());
      w.view->addSubview(label);
    }
    // The middle of the centre row lies at half the height: for 216 and 32 its top is 108 - 16 =
    // 92, and the next row starts at 124.
    const double y = bounds().height() / 2 + double(r - center) * w.rowHeight - w.rowHeight / 2;
    label->setFrame(Rect(0, y, w.view->bounds().width(), w.rowHeight));
    labels.emplace_back(r, label);
  }
  for (auto& [r, l] : w.labels) l->removeFromSuperview();
  w.labels = std::move(labels);
}

long PickerView::numberOfComponents() {
  loadIfNeeded();
  return long(wheels_.size());
}

long PickerView::numberOfRowsInComponent(long c) {
  loadIfNeeded();
  return c >= 0 && std::size_t(c) < wheels_.size() ? wheels_[std::size_t(c)].rows : 0;
}

double PickerView::rowHeightForComponent(long c) {
  loadIfNeeded();
  return c >= 0 && std::size_t(c) < wheels_.size() ? wheels_[std::size_t(c)].rowHeight : 0;
}

long PickerView::selectedRowInComponent(long c) {
  loadIfNeeded();
  if (c < 0 || std::size_t(c) >= wheels_.size() || wheels_[std::size_t(c)].rows == 0) return -1;
  return wheels_[std::size_t(c)].selected;
}

void PickerView::selectRow(long row, long c, bool) {
  loadIfNeeded();
  if (c < 0 || std::size_t(c) >= wheels_.size()) return;
  Wheel& w = wheels_[std::size_t(c)];
  if (w.rows == 0) return;
  w.selected = std::clamp(row, 0L, w.rows - 1);
  showWheel(c, w.selected);
}

void PickerView::reloadAllComponents() { load(); }

// Asks again for one component's row count and titles; its row height and width stay as the last
// full load set them.
void PickerView::reloadComponent(long c) {
  loadIfNeeded();
  if (c < 0 || std::size_t(c) >= wheels_.size()) return;
  auto ds = dataSource();
  Wheel& w = wheels_[std::size_t(c)];
  w.rows = ds ? std::max(0L, ds->numberOfRowsInComponent(*this, c)) : 0;
  w.selected = w.rows ? std::clamp(w.selected, 0L, w.rows - 1) : 0;
  // showWheel reuses labels by row number, so the old ones must go or they would keep their
  // previous titles.
  for (auto& [r, l] : w.labels) l->removeFromSuperview();
  w.labels.clear();
  w.shownCenter = -1;
  showWheel(c, w.selected);
}

std::vector<long> PickerView::visibleRowsInComponent(long c) {
  loadIfNeeded();
  std::vector<long> out;
  if (c >= 0 && std::size_t(c) < wheels_.size()) {
    for (auto& [r, l] : wheels_[std::size_t(c)].labels) out.push_back(r);
  }
  return out;
}

std::vector<std::string> PickerView::visibleTitlesInComponent(long c) {
  loadIfNeeded();
  std::vector<std::string> out;
  if (c >= 0 && std::size_t(c) < wheels_.size()) {
    for (auto& [r, l] : wheels_[std::size_t(c)].labels) out.push_back(l->text());
  }
  return out;
}

Rect PickerView::rectForComponent(long c) {
  loadIfNeeded();
  if (c < 0 || std::size_t(c) >= wheels_.size()) return {};
  return wheels_[std::size_t(c)].view->frame();
}

// The right edge is exclusive, so a point on the border of two wheels belongs to the right one.
// The y position is not considered.
long PickerView::componentAt(Point p) {
  for (std::size_t c = 0; c < wheels_.size(); ++c) {
    const Rect f = wheels_[c].view->frame();
    if (p.x >= f.minX() && p.x < f.maxX()) return long(c);
  }
  return -1;
}

// Later positions are measured from this start, not from the previous move, so rounding does not
// add up. dragComponent_ stays -1 when the touch hits no wheel or an empty one, and the later
// handlers then change nothing.
void PickerView::touchesBegan(const TouchSet& touches, const Event&) {
  loadIfNeeded();
  dragComponent_ = -1;
  if (touches.empty()) return;
  const Point p = touches.front()->locationInView(this);
  const long c = componentAt(p);
  if (c < 0 || wheels_[std::size_t(c)].rows == 0) return;
  dragComponent_ = c;
  dragStartY_ = p.y;
  dragStartRow_ = wheels_[std::size_t(c)].selected;
  dragMoved_ = false;
}

// The wheel a finger turns, unless a reload under the finger took it away or emptied it.
PickerView::Wheel* PickerView::draggedWheel() {
  if (dragComponent_ < 0 || std::size_t(dragComponent_) >= wheels_.size()) return nullptr;
  Wheel& w = wheels_[std::size_t(dragComponent_)];
  return w.rows > 0 ? &w : nullptr;
}

void PickerView::touchesMoved(const TouchSet& touches, const Event&) {
  Wheel* wheel = draggedWheel();
  if (!wheel || touches.empty()) return;
  const Point p = touches.front()->locationInView(this);
  const double dy = p.y - dragStartY_;
  // Once past the tap tolerance the touch stays a drag, even if the finger returns to where it
  // began.
  if (std::abs(dy) > kTapAllowableMovement) dragMoved_ = true;
  if (!dragMoved_) return;
  // With rows of 32, moving 40 points down from row 5 gives 5 - lround(1.25) = 4. w.selected is
  // left alone, which lets touchesCancelled go back to it.
  Wheel& w = *wheel;
  // Dragging down brings earlier rows under the indicator.
  showWheel(dragComponent_, dragStartRow_ - std::lround(dy / w.rowHeight));
}

void PickerView::touchesEnded(const TouchSet& touches, const Event&) {
  Wheel* wheel = draggedWheel();
  const long c = dragComponent_;
  dragComponent_ = -1;
  if (!wheel || touches.empty()) return;
  // The delegate may release the picker; this reference keeps it alive until the method returns.
  auto keep = shared_from_this();
  Wheel& w = *wheel;
  const Point p = touches.front()->locationInView(this);
  long row;
  if (dragMoved_) {
    row = dragStartRow_ - std::lround((p.y - dragStartY_) / w.rowHeight);
  } else {
    // A tap beside the indicator turns the wheel to the tapped row.
    row = w.selected + std::lround((p.y - bounds().height() / 2) / w.rowHeight);
    // With a height of 216 and rows of 32, a tap at y 150 gives lround(42 / 32) = 1, the next row.
    // A tap on the selected row reports nothing.
    if (row == w.selected) return;
  }
  row = std::clamp(row, 0L, w.rows - 1);
  w.selected = row;
  showWheel(c, row);
  if (auto d = delegate()) d->didSelectRow(*this, row, c);
}

void PickerView::touchesCancelled(const TouchSet&, const Event&) {
  if (Wheel* w = draggedWheel()) showWheel(dragComponent_, w->selected);
  dragComponent_ = -1;
}

bool PickerView::allowsAncestorRecognizer(const GestureRecognizer& g) const {
  return !dynamic_cast<const PanGestureRecognizer*>(&g) && !dynamic_cast<const SwipeGestureRecognizer*>(&g);
}

void PickerView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " selected=[";
  for (std::size_t c = 0; c < wheels_.size(); ++c) {
    if (c) out += ",";
    out += std::to_string(wheels_[c].selected);
  }
  out += "]";
}

// ---- Date picker ----

class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
 public:
  explicit Wheels(DatePicker* owner) : owner_(owner) {}
  long numberOfComponentsInPickerView(PickerView&) override { return 2; }
  long numberOfRowsInComponent(PickerView&, long c) override { return c == 0 ? 24 : 60; }
  std::string titleForRow(PickerView&, long row, long) override { return fnd::format("%02ld", row); }
  void didSelectRow(PickerView&, long row, long c) override { owner_->userChose(row, c); }

 private:
  DatePicker* owner_;  // owns this object
};

// Neither setter loads here, since wheels_ is in no window; the first selectRow in syncWheels
// does, when source and delegate are both set. source_ must be a member because the picker holds
// it weakly.
DatePicker::DatePicker(const Rect& frame)
    : Control(frame),
      date_(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())),
      wheels_(std::make_shared<PickerView>(Rect({0, 0}, frame.size))),
      source_(std::make_shared<Wheels>(this)) {
  wheels_->setDataSource(source_);
  wheels_->setDelegate(source_);
  addSubview(wheels_);
  syncWheels();
}

DatePicker::~DatePicker() = default;

int DatePicker::hour() const { return std::stoi(fnd::formatDate(date_, "HH")); }
int DatePicker::minute() const { return std::stoi(fnd::formatDate(date_, "mm")); }

void DatePicker::setDate(fnd::SystemTime date, bool) {
  date_ = date;
  syncWheels();
}

void DatePicker::syncWheels() {
  wheels_->selectRow(hour(), 0, false);
  wheels_->selectRow(minute(), 1, false);
}

// The turned wheel gives one value and date_ the other; day and time are then joined as text and
// parsed. Hour 7 with minute 5 appends 07:05. If parsing fails, date_ keeps its value.
void DatePicker::userChose(long row, long component) {
  const int h = component == 0 ? int(row) : hour();
  const int m = component == 1 ? int(row) : minute();
  const std::string text = fnd::formatDate(date_, "yyyy-MM-dd") + fnd::format(" %02d:%02d", h, m);
  if (auto parsed = fnd::parseDate(text, "yyyy-MM-dd HH:mm")) date_ = *parsed;
  sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace ui
