#pragma once
// Picker views (wheels) and the date picker.
//
// A picker asks its data source for the components and the rows of each, and its delegate for the
// titles of the rows it shows: only the selected row and those around it that fit in its height,
// so an "endless" wheel of thousands of rows costs what it shows. Setting a row from code calls
// nothing; a user's choice (a drag that settles on a row, or a tap on a row beside the selected one)
// selects the row and then calls didSelectRow once the wheel has settled.
//
// A drag on a wheel moves it by one row per row height dragged; the wheel settles on the nearest
// row when the finger lifts. Pans and swipes above a picker never take its drags.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual long numberOfComponentsInPickerView(PickerView&) = 0;
  virtual long numberOfRowsInComponent(PickerView&, long component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string titleForRow(PickerView&, long /*row*/, long /*component*/) { return {}; }
  virtual double rowHeightForComponent(PickerView&, long /*component*/);
  // 0: the picker's width shared equally.
  virtual double widthForComponent(PickerView&, long /*component*/) { return 0; }
  virtual void didSelectRow(PickerView&, long /*row*/, long /*component*/) {}
};

class PickerView : public View {
 public:
  static constexpr double kDefaultRowHeight = 32;

  explicit PickerView(const Rect& frame = Rect(0, 0, 320, 216));

  void setDataSource(std::weak_ptr<PickerViewDataSource> ds);
  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> d);
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  bool showsSelectionIndicator() const { return showsIndicator_; }
  void setShowsSelectionIndicator(bool s) { showsIndicator_ = s; }

  long numberOfComponents();
  long numberOfRowsInComponent(long component);
  double rowHeightForComponent(long component);
  // -1 when the component has no rows.
  long selectedRowInComponent(long component);
  // Kept within the component's rows; calls no delegate.
  void selectRow(long row, long component, bool animated);
  void reloadAllComponents();
  void reloadComponent(long component);

  // The rows a component shows now, top down (row numbers and their titles), and the wheel's
  // rectangle in the picker's coordinates.
  std::vector<long> visibleRowsInComponent(long component);
  std::vector<std::string> visibleTitlesInComponent(long component);
  Rect rectForComponent(long component);

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  bool allowsAncestorRecognizer(const GestureRecognizer& g) const override;

 protected:
  void describeSelf(std::string& out) const override;
  void didMoveToWindow() override;

 private:
  struct Wheel {
    long rows = 0;
    long selected = 0;
    double rowHeight = kDefaultRowHeight;
    long shownCenter = -1;  // the row under the indicator while shown
    std::shared_ptr<View> view;
    std::vector<std::pair<long, std::shared_ptr<Label>>> labels;
  };
  void loadIfNeeded();
  void load();
  void layoutComponents();
  void showWheel(long component, long center);
  long componentAt(Point p);
  Wheel* draggedWheel();

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  bool showsIndicator_ = false;
  bool loaded_ = false;
  std::vector<Wheel> wheels_;
  long dragComponent_ = -1;
  double dragStartY_ = 0;
  long dragStartRow_ = 0;
  bool dragMoved_ = false;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

// The date picker. In time-of-day mode it shows an hour wheel (00-23) and a minute wheel (00-59)
// for the local time of date(); a user's turn of a wheel keeps the day, sets that hour or minute
// (seconds become 0) and sends value-changed.
class DatePicker : public Control {
 public:
  explicit DatePicker(const Rect& frame = Rect(0, 0, 320, 216));
  ~DatePicker() override;

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode m) { mode_ = m; }
  fnd::SystemTime date() const { return date_; }
  void setDate(fnd::SystemTime date, bool animated = false);
  int hour() const;
  int minute() const;

  PickerView& wheels() { return *wheels_; }

 private:
  class Wheels;
  void syncWheels();
  void userChose(long row, long component);

  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  fnd::SystemTime date_;
  std::shared_ptr<PickerView> wheels_;
  std::shared_ptr<Wheels> source_;
};

}  // namespace ui
