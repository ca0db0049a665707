#pragma once
// The pull-to-refresh control of a list: it sits above the content of its scroll view. A drag that
// pulls the content down by kPullDistance points or more and lets go starts a refresh: the control
// shows its refreshing text, stays in view (the top inset grows by its height) and sends its
// value-changed actions on the next turn of the main queue; the screen ends it with
// endRefreshing(), which also stamps the last-update time.
//
// States and their texts: Idle (pull to refresh), Pulling (pulled far enough: let go to refresh),
// WillRefresh (let go, about to refresh), Refreshing. A screen may set each text (an empty text
// shows nothing); an unset one shows the control's own.
#include <optional>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace ui {

class ScrollView;

enum class RefreshState { Idle = 0, Pulling = 1, WillRefresh = 2, Refreshing = 3 };

class RefreshControl : public Control {
 public:
  static constexpr double kHeight = 54;
  static constexpr double kPullDistance = 54;

  RefreshControl();

  RefreshState refreshState() const { return state_; }
  bool isRefreshing() const { return state_ == RefreshState::Refreshing || state_ == RefreshState::WillRefresh; }
  // Starts a refresh as a pull would (the actions run on the next turn of the main queue).
  void beginRefreshing();
  void endRefreshing();

  void setTitle(std::string text, RefreshState state);
  // The text shown in that state: the screen's, else the control's own.
  std::string titleForState(RefreshState state) const;
  bool isLastUpdatedTimeHidden() const { return lastUpdatedHidden_; }
  void setLastUpdatedTimeHidden(bool h);
  // When the last refresh ended (none before the first).
  std::optional<fnd::TimePoint> lastUpdatedTime() const { return lastUpdated_; }

  Label& stateLabel() { return *stateLabel_; }
  Label& lastUpdatedTimeLabel() { return *timeLabel_; }

  // From the scroll view it is attached to.
  void attach(ScrollView& sv);
  void detach(ScrollView& sv);
  void scrollViewDidScroll(ScrollView& sv);
  void scrollViewDidEndDragging(ScrollView& sv);

 private:
  void setRefreshState(RefreshState s);
  void startRefreshing(ScrollView* sv);

  RefreshState state_ = RefreshState::Idle;
  std::optional<std::string> titles_[4];
  bool lastUpdatedHidden_ = false;
  std::optional<fnd::TimePoint> lastUpdated_;
  std::shared_ptr<Label> stateLabel_, timeLabel_;
  bool insetAdded_ = false;
};

}  // namespace ui
