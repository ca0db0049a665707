/*
 * Runs the pull-to-refresh cycle from the scroll view's callbacks or from a direct call. Dragging
 * switches between Idle and Pulling, letting go while Pulling starts the refresh, and a posted
 * block moves it on to Refreshing and sends the actions. endRefreshing returns to Idle and takes
 * back the added inset, which insetAdded_ tracks so that it is added and removed once.
 */
#include "platform/ui/refresh_control.h"

#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/scroll_view.h"

namespace ui {
namespace {

// Indexed by the value of RefreshState, so the order must match the enum.
const char* const kOwnTitles[] = {"Pull down to refresh", "Release to refresh", "Release to refresh", "Loading..."};

}  // namespace

RefreshControl::RefreshControl()
    : Control(Rect(0, -kHeight, 320, kHeight)),
      stateLabel_(std::make_shared<Label>(Rect(0, 8, 320, 20))),
      timeLabel_(std::make_shared<Label>(Rect(0, 30, 320, 18))) {
  stateLabel_->setTextAlignment(TextAlignment::Center);
  timeLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(stateLabel_);
  addSubview(timeLabel_);
  setRefreshState(RefreshState::Idle);
}

void RefreshControl::setTitle(std::string text, RefreshState state) {
  titles_[static_cast<int>(state)] = std::move(text);
  // Applies the current state again, so that a new text for it appears at once.
  setRefreshState(state_);
}

std::string RefreshControl::titleForState(RefreshState state) const {
  const auto& t = titles_[static_cast<int>(state)];
  return t ? *t : kOwnTitles[static_cast<int>(state)];
}

void RefreshControl::setLastUpdatedTimeHidden(bool h) {
  lastUpdatedHidden_ = h;
  timeLabel_->setHidden(h);
}

void RefreshControl::setRefreshState(RefreshState s) {
  state_ = s;
  stateLabel_->setText(titleForState(s));
}

void RefreshControl::attach(ScrollView& sv) {
  setFrame(Rect(0, -kHeight, sv.bounds().width(), kHeight));
  stateLabel_->setFrame(Rect(0, 8, sv.bounds().width(), 20));
  timeLabel_->setFrame(Rect(0, 30, sv.bounds().width(), 18));
  sv.addSubview(std::static_pointer_cast<View>(shared_from_this()));
}

void RefreshControl::detach(ScrollView& sv) {
  if (insetAdded_) {
    EdgeInsets in = sv.contentInset();
    // Subtracting the height, instead of restoring a saved inset, keeps changes made to the inset
    // during the refresh.
    in.top -= kHeight;
    sv.setContentInset(in);
    insetAdded_ = false;
  }
}

void RefreshControl::scrollViewDidScroll(ScrollView& sv) {
  if (isRefreshing() || !sv.isDragging()) return;
  // With a top inset of 64 the content rests at offset -64, which gives 0; at -118 it is pulled by
  // 54 and counts as Pulling.
  const double pulled = -(sv.contentOffset().y + sv.contentInset().top);
  setRefreshState(pulled >= kPullDistance ? RefreshState::Pulling : RefreshState::Idle);
}

void RefreshControl::scrollViewDidEndDragging(ScrollView& sv) {
  if (state_ == RefreshState::Pulling) startRefreshing(&sv);
}

void RefreshControl::beginRefreshing() {
  if (isRefreshing()) return;
  startRefreshing(dynamic_cast<ScrollView*>(superview()));
}

void RefreshControl::startRefreshing(ScrollView* sv) {
  setRefreshState(RefreshState::WillRefresh);
  if (sv && !insetAdded_) {
    EdgeInsets in = sv->contentInset();
    in.top += kHeight;
    sv->setContentInset(in);
    insetAdded_ = true;
  }
  std::weak_ptr<Responder> weak = weak_from_this();
  fnd::MainQueue::main().post([weak] {
    auto self = std::dynamic_pointer_cast<RefreshControl>(weak.lock());
    // Ending the refresh before this block runs leaves the state Idle, so no actions are sent. If
    // it is begun again by then, the first block sends them and the second finds Refreshing and
    // stops.
    if (!self || self->state_ != RefreshState::WillRefresh) return;
    self->setRefreshState(RefreshState::Refreshing);
    self->sendActionsForControlEvents(ControlEventValueChanged);
  });
}

void RefreshControl::endRefreshing() {
  lastUpdated_ = fnd::now();
  timeLabel_->setText("Last updated: " + fnd::formatDate(std::chrono::system_clock::now(), "HH:mm"));
  if (!isRefreshing()) return;
  setRefreshState(RefreshState::Idle);
  if (auto* sv = dynamic_cast<ScrollView*>(superview())) {
    detach(*sv);
    const Point lo = sv->minimumContentOffset();
    // With the inset gone, the offset may lie above the new minimum, for example -118 against -64;
    // this moves the content back.
    if (sv->contentOffset().y < lo.y) sv->setContentOffset({sv->contentOffset().x, lo.y});
  }
}

}  // namespace ui
