/*
 * Runs the state machine shared by the tap, swipe, long press, pinch and pan recognisers. deliver
 * records touches and calls the subclass's touch methods, which report through setState; that
 * holds the result while another recogniser must fail first, or passes it to applyState, where
 * rivals fail, actions run and waiters are told. A recogniser lists its touches and each touch
 * lists its recognisers, so both sides must be updated together. Finished recognisers collect in a
 * file-level list until resetFinished returns them to Possible; that list has no lock, and its
 * reset runs on the main queue.
 */
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/view.h"

namespace ui {
namespace {

// Recognisers that finished and wait for their reset, and whether a reset turn is queued.
std::vector<std::weak_ptr<GestureRecognizer>> finished;
bool resetQueued = false;

fnd::Duration toDuration(double s) { return std::chrono::round<fnd::Duration>(std::chrono::duration<double>(s)); }

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

template <class T>
bool contains(const std::vector<std::weak_ptr<T>>& v, const T* p) {
  return std::any_of(v.begin(), v.end(), [&](auto& w) { return w.lock().get() == p; });
}

template <class T>
void eraseFrom(std::vector<std::weak_ptr<T>>& v, const T* p) {
  // Expired entries are swept out along with p.
  std::erase_if(v, [&](auto& w) {
    auto s = w.lock();
    return !s || s.get() == p;
  });
}

}  // namespace

// Goes by the touch's own list of recognisers, so a touch that g has ignored or released is no
// longer returned.
TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* g) const {
  TouchSet out;
  for (auto& t : allTouches) {
    if (contains(t->gestureRecognizers, g)) out.push_back(t);
  }
  return out;
}

TouchSet Event::touchesForView(const View* v) const {
  TouchSet out;
  for (auto& t : allTouches) {
    if (t->view.lock().get() == v) out.push_back(t);
  }
  return out;
}

GestureRecognizer::GestureRecognizer(ActionFn action) { addTarget(nullptr, std::move(action)); }

// When a shared_ptr owned this object, its weak pointers have already expired here, so eraseFrom
// drops the entry by its expiry test, not by address.
GestureRecognizer::~GestureRecognizer() {
  for (auto& t : touches_) eraseFrom(t->gestureRecognizers, static_cast<const GestureRecognizer*>(this));
}

void GestureRecognizer::addTarget(const void* target, ActionFn action) {
  // Empty actions are dropped here, which lets sendActions call each entry unchecked.
  if (action) targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
  // A null target removes every entry; it is also the only way to remove the constructor's action,
  // which is stored under null.
  std::erase_if(targets_, [&](const Entry& e) { return !target || e.target == target; });
}

void GestureRecognizer::setEnabled(bool e) {
  if (e == enabled_) return;
  if (!e) {
    // The actions sent below may drop the last outside reference to this object.
    auto keep = shared_from_this();
    if (state_ == State::Began || state_ == State::Changed) {
      applyState(State::Cancelled);
    } else if (state_ == State::Possible && (!touches_.empty() || hasPending_)) {
      hasPending_ = false;
      applyState(State::Failed);
    } else if (state_ == State::Possible) {
      // Nothing is being followed, but a subclass may hold progress, such as a tap count and its
      // timer between two taps.
      reset();
    }
    enabled_ = false;
    releaseWaiters();
    return;
  }
  enabled_ = e;
}

void GestureRecognizer::releaseWaiters() {
  // Recognisers holding a result until this one fails would otherwise hold it (and refuse new
  // touches) for good once this one is disabled or off its view (a view's teardown takes its
  // recognisers off it): for them it has failed. They hear it on the next turn of the main queue,
  // never from inside a view's teardown.
  if (waiters_.empty()) return;
  // The lambda takes a copy of the weak list and not this, which may be gone by the time it runs.
  fnd::MainQueue::main().post([waiters = waiters_] {
    for (auto& w : waiters) {
      if (auto o = w.lock()) o->otherFailed();
    }
  });
}

// Both links are weak, so neither recogniser keeps the other alive. Requiring the same one twice
// is harmless: the second otherFailed finds nothing pending.
void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  mustFail_.push_back(other);
  other->waiters_.push_back(weak_from_this());
}

bool GestureRecognizer::waitingForOthers() const {
  for (auto& w : mustFail_) {
    auto o = w.lock();
    // A recogniser that is gone, disabled or detached can no longer fail by itself, so it does not
    // hold anyone up.
    if (o && o->enabled_ && o->view_ && o->state_ == State::Possible) return true;
  }
  return false;
}

Point GestureRecognizer::locationInView(const View* v) const {
  Point c;
  if (touches_.empty()) {
    // With no touches left, as when a held tap is sent after its finger lifted, the last recorded
    // centroid stands in. Otherwise touches at (10, 20) and (30, 40) give (20, 30).
    c = lastLocation_;
  } else {
    for (auto& t : touches_) c = c + t->locationInWindow;
    c = {c.x / double(touches_.size()), c.y / double(touches_.size())};
  }
  return v ? v->convertPointFrom(c, nullptr) : c;
}

void GestureRecognizer::ignoreTouch(const std::shared_ptr<Touch>& touch, const Event&) {
  if (!touch) return;
  eraseFrom(touch->gestureRecognizers, static_cast<const GestureRecognizer*>(this));
  std::erase(touches_, touch);
}

void GestureRecognizer::deliver(TouchPhase phase, const TouchSet& touches, const Event& event) {
  if (touches.empty()) return;
  auto keep = shared_from_this();
  switch (phase) {
    case TouchPhase::Began:
      for (auto& t : touches) {
        // Added before the callback, so touchesBegan already counts the new fingers in touches().
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
      }
      touchesBegan(touches, event);
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: touchesMoved(touches, event); break;
    case TouchPhase::Ended: touchesEnded(touches, event); break;
    case TouchPhase::Cancelled: touchesCancelled(touches, event); break;
  }
  // Recorded before lifted touches are removed below, so locationInView still has an answer
  // afterwards.
  if (!touches_.empty()) lastLocation_ = locationInView(nullptr);
  // Removal comes after the callback: touchesEnded still sees the lifting fingers in touches(),
  // which the pan's test for remaining fingers relies on. Touches the callback already released
  // are skipped.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    for (auto& t : touches) {
      if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) continue;
      std::erase(touches_, t);
      eraseFrom(t->gestureRecognizers, static_cast<const GestureRecognizer*>(this));
    }
  }
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {}

void GestureRecognizer::reset() {
  state_ = State::Possible;
  hasPending_ = false;
  releaseTouches();
  if (!view_) releaseWaiters();  // taken off its view
}

void GestureRecognizer::setState(State s) {
  // Needs a shared_ptr owner (shared_from_this throws without one) and keeps the object alive
  // while actions run.
  auto keep = shared_from_this();
  // Only Changed may repeat; any other repeated state is dropped, so its actions are not sent
  // twice.
  if (s == state_ && s != State::Changed) return;
  if (hasPending_) {
    // Waiting for another recogniser to fail: keep the newest result, or give up.
    if (s == State::Failed || s == State::Cancelled) {
      hasPending_ = false;
      applyState(State::Failed);
    } else if (!(pending_ == State::Began && s == State::Changed)) {
      pending_ = s;
    }
    return;
  }
  if (state_ == State::Possible && (s == State::Began || s == State::Ended)) {
    auto d = delegate();
    // Asked before holding the result; otherFailed goes straight to applyState, so the delegate is
    // not asked again when the result is released.
    if (!canBegin() || (d && !d->gestureRecognizerShouldBegin(*this))) {
      applyState(State::Failed);
      return;
    }
    if (waitingForOthers()) {
      hasPending_ = true;
      pending_ = s;
      return;
    }
  }
  applyState(s);
}

void GestureRecognizer::applyState(State s) {
  const State prev = state_;
  // Set before anyone is told: waitingForOthers in a waiter must see that this one has left
  // Possible.
  state_ = s;
  // Rivals fail before our own actions run, so a handler finds the arbitration settled.
  if (prev == State::Possible && (s == State::Began || s == State::Ended)) recognized();
  if (s == State::Began || s == State::Changed || s == State::Ended || s == State::Cancelled ||
      (s == State::Failed && prev != State::Possible)) {
    sendActions();
  }
  if (s == State::Failed) {
    // Copied because a released waiter runs its actions, which may add to waiters_.
    auto waiters = waiters_;
    for (auto& w : waiters) {
      if (auto o = w.lock()) o->otherFailed();
    }
  }
  // Tests state_ and not s, since an action may have moved it on: a Began handler that disables
  // the recogniser leaves it Cancelled here. It is then listed twice, but resetFinished skips the
  // second entry because it is Possible by then.
  if (state_ == State::Ended || state_ == State::Cancelled || state_ == State::Failed) {
    releaseTouches();
    finished.push_back(weak_from_this());
    if (!resetQueued) {
      resetQueued = true;
      fnd::MainQueue::main().post([] { resetFinished(); });
    }
  }
}

void GestureRecognizer::recognized() {
  // Every other recogniser on our touches that has not decided yet loses.
  std::vector<std::shared_ptr<GestureRecognizer>> losers;
  for (auto& t : touches_) {
    for (auto& w : t->gestureRecognizers) {
      auto o = w.lock();
      if (o && o.get() != this && o->state_ == State::Possible &&
          std::find(losers.begin(), losers.end(), o) == losers.end()) {
        losers.push_back(o);
      }
    }
  }
  // Those waiting for us to fail lose too, even when they share no touch with us.
  for (auto& w : waiters_) {
    auto o = w.lock();
    if (o && o->state_ == State::Possible && std::find(losers.begin(), losers.end(), o) == losers.end()) {
      losers.push_back(o);
    }
  }
  for (auto& o : losers) {
    // Failing an earlier loser can run actions and release waiters, so this one may have moved on
    // since it was collected.
    if (o->state_ != State::Possible) continue;
    // Cleared first so that a later otherFailed cannot send the result it was holding.
    o->hasPending_ = false;
    o->applyState(State::Failed);
  }
  if (!cancelsTouchesInView_) return;
  // Copied because a view's touchesCancelled may lead back here and change touches_. The flag is
  // cleared before the call, so the same touch is not cancelled twice.
  auto touches = touches_;
  for (auto& t : touches) {
    if (!t->deliveredToView) continue;
    t->deliveredToView = false;
    if (auto v = t->view.lock()) {
      Event e{t->timestamp, {t}};
      v->touchesCancelled({t}, e);
    }
  }
}

void GestureRecognizer::otherFailed() {
  // With several requirements each failure calls this, and only the last one lets the result
  // through.
  if (!hasPending_ || waitingForOthers()) return;
  hasPending_ = false;
  auto keep = shared_from_this();
  applyState(pending_);
}

void GestureRecognizer::sendActions() {
  // A copy, since an action may add or remove targets while the loop runs.
  auto due = targets_;
  for (auto& e : due) e.action(this);
}

void GestureRecognizer::releaseTouches() {
  for (auto& t : touches_) eraseFrom(t->gestureRecognizers, static_cast<const GestureRecognizer*>(this));
  touches_.clear();
}

void GestureRecognizer::resetFinished() {
  // The flag and the list are cleared before any reset runs, so a recogniser finishing meanwhile
  // goes into a fresh list and queues its own turn.
  resetQueued = false;
  auto due = std::move(finished);
  finished.clear();
  for (auto& w : due) {
    auto g = w.lock();
    if (!g) continue;
    if (g->state_ == State::Ended || g->state_ == State::Cancelled || g->state_ == State::Failed) g->reset();
  }
}

// ---- Tap ----

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  // The next tap came down in time, so the failure set by failLater is called off.
  if (timer_) {
    timer_.cancel();
    timer_ = {};
  }
  if (tapsDone_ > 0 && distance(touches.front()->locationInWindow, firstPoint_) > kMultiTapDistance) {
    setState(State::Failed);
    return;
  }
  if (tapsDone_ == 0 && down_ == 0) firstPoint_ = touches.front()->locationInWindow;
  // The Touch pointer serves only as a key to match against touches(); it is not dereferenced.
  for (auto& t : touches) starts_.emplace_back(t.get(), t->locationInWindow);
  down_ += touches.size();
  maxDown_ = std::max(maxDown_, down_);
  if (down_ > std::size_t(fingers_)) setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  // Each followed touch against where it came down.
  for (auto& t : touches()) {
    for (auto& [touch, start] : starts_) {
      if (touch == t.get() && distance(t->locationInWindow, start) > kTapAllowableMovement) {
        setState(State::Failed);
        return;
      }
    }
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
  // The lift position is held to the movement limit as well.
  touchesMoved(touches, event);
  if (state() != State::Possible) return;
  // The min keeps the unsigned count from wrapping below zero.
  down_ -= std::min(down_, touches.size());
  if (down_ > 0) return;
  // The fingers need not land together but must all be down at once. For a two-finger tap, counts
  // of 1, 2, 1, 0 pass with a peak of 2; 1, 0 fails with a peak of 1.
  const bool allFingers = maxDown_ == std::size_t(fingers_);
  maxDown_ = 0;
  starts_.clear();
  if (!allFingers) {
    setState(State::Failed);
    return;
  }
  // For a double tap the first lift gives 1 of 2 and starts the timer, the second gives 2 and ends
  // it.
  if (++tapsDone_ >= taps_) {
    setState(State::Ended);
    return;
  }
  failLater();
}

// This failure is what lets a single tap waiting on a double tap go out, 0.35 s after the lift.
// The weak pointer keeps the timer from extending the recogniser's life.
void TapGestureRecognizer::failLater() {
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = fnd::MainQueue::main().postAfter(toDuration(kMultiTapInterval), [weak] {
    auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
    if (!self) return;
    self->timer_ = {};
    if (self->state() == State::Possible) self->setState(State::Failed);
  });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(State::Failed); }

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  // A timer left running could fail the next, unrelated tap.
  if (timer_) timer_.cancel();
  timer_ = {};
  tapsDone_ = 0;
  down_ = maxDown_ = 0;
  starts_.clear();
}

// ---- Swipe ----

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  if (this->touches().size() > 1) {
    setState(State::Failed);
    return;
  }
  start_ = touches.front()->locationInWindow;
  startTime_ = touches.front()->timestamp;
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  if (state() != State::Possible || this->touches().empty()) return;
  const Touch& t = *this->touches().front();
  (void)touches;
  // Checked only when an event arrives; no timer fails a finger that rests without moving.
  if (t.timestamp - startTime_ > kSwipeMaximumDuration) {
    setState(State::Failed);
    return;
  }
  const Point d = t.locationInWindow - start_;
  struct Axis {
    unsigned dir;
    double along, across;
  };
  const Axis axes[] = {{SwipeGestureRecognizerDirectionRight, d.x, std::abs(d.y)},
                       {SwipeGestureRecognizerDirectionLeft, -d.x, std::abs(d.y)},
                       {SwipeGestureRecognizerDirectionUp, -d.y, std::abs(d.x)},
                       {SwipeGestureRecognizerDirectionDown, d.y, std::abs(d.x)}};
  bool stillPossible = false;
  // One allowed direction still in reach is enough to go on. For right, a move of (60, 20) ends
  // the swipe, (30, 10) keeps it open, and (-40, 0) rules it out as more than 35 points backwards.
  for (auto& a : axes) {
    if (!(direction_ & a.dir)) continue;
    if (a.across > kSwipeMaximumDeviation || a.along < -kSwipeMaximumDeviation) continue;
    if (a.along >= kSwipeMinimumDistance) {
      setState(State::Ended);
      return;
    }
    stillPossible = true;
  }
  if (!stillPossible) setState(State::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
  // The lift position is judged as one last move.
  touchesMoved(touches, event);
  if (state() == State::Possible) setState(State::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(State::Failed); }

// ---- Long press ----

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  if (state() != State::Possible) return;
  if (this->touches().size() > 1) {
    setState(State::Failed);
    return;
  }
  start_ = touches.front()->locationInWindow;
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = fnd::MainQueue::main().postAfter(toDuration(duration_), [weak] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (!self) return;
    self->timer_ = {};
    // A press that failed or lost its touches before the timer fired must not begin.
    if (self->state() == State::Possible && !self->touches().empty()) self->setState(State::Began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  if (state() == State::Possible) {
    // The movement limit applies only before the press begins; afterwards the finger may travel
    // freely.
    if (!touches().empty() && distance(touches().front()->locationInWindow, start_) > movement_) setState(State::Failed);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else {
    setState(State::Failed);
  }
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  setState(state() == State::Possible ? State::Failed : State::Cancelled);
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  // Without this, a press lifted at 0.2 s would leave its timer running, and a finger landing at
  // 0.3 s could begin after only 0.2 s.
  if (timer_) timer_.cancel();
  timer_ = {};
}

// ---- Pinch ----

double PinchGestureRecognizer::distance() const {
  const auto& t = touches();
  if (t.size() < 2) return 0;
  return ui::distance(t[0]->locationInWindow, t[1]->locationInWindow);
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  if (touches().size() > 2) {
    // The index stays at 2 because ignoreTouch shrinks the list on each pass.
    for (std::size_t i = 2; i < touches().size();) ignoreTouch(touches()[i], Event{});
  }
  if (touches().size() == 2 && state() == State::Possible) startDistance_ = distance();
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  // The start distance is the divisor below; it is 0 until two fingers are down.
  if (touches().size() < 2 || startDistance_ <= 0) return;
  const double d = distance();
  if (state() == State::Possible) {
    // Fingers first 100 points apart begin at 108 or 92, so the first scale reported is about 1.08
    // or 0.92, not 1.
    if (std::abs(d - startDistance_) < kPinchHysteresis) return;
    scale_ = d / startDistance_;
    setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    scale_ = d / startDistance_;
    setState(State::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else if (state() == State::Possible) {
    setState(State::Failed);
  }
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  setState(state() == State::Possible ? State::Failed : State::Cancelled);
}

void PinchGestureRecognizer::reset() {
  GestureRecognizer::reset();
  startDistance_ = 0;
}

// ---- Pan ----

Point PanGestureRecognizer::translationInView(const View* v) const {
  const Point now = locationInView(nullptr);
  if (!v) return now - start_;
  // Both points are converted before subtracting, so the view's offset cancels and only its axes
  // and scale count.
  return v->convertPointFrom(now, nullptr) - v->convertPointFrom(start_, nullptr);
}

// Moves the start point so that translationInView now returns t. After a drag from 100 to 130,
// setting zero puts the start at 130, and a move to 135 reads 5.
void PanGestureRecognizer::setTranslation(Point t, const View* v) {
  const Point now = locationInView(nullptr);
  if (!v) {
    start_ = now - t;
    return;
  }
  start_ = v->convertPoint(v->convertPointFrom(now, nullptr) - t, nullptr);
}

Point PanGestureRecognizer::velocityInView(const View* v) const {
  if (!v) return velocity_;
  // Velocity is a vector, so the converted origin is subtracted to remove the view's offset.
  return v->convertPointFrom(velocity_, nullptr) - v->convertPointFrom({0, 0}, nullptr);
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  // Only the first fingers set the start. A later one shifts the centroid, and updating last_
  // keeps that jump out of the velocity.
  if (this->touches().size() == touches.size()) start_ = locationInView(nullptr);
  last_ = locationInView(nullptr);
  lastTime_ = touches.front()->timestamp;
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  const Point now = locationInView(nullptr);
  const double t = touches.front()->timestamp;
  // Moves with the same timestamp keep the old velocity and avoid a division by zero. Ten points
  // in 0.02 s give 500 points per second.
  if (t > lastTime_) velocity_ = {(now.x - last_.x) / (t - lastTime_), (now.y - last_.y) / (t - lastTime_)};
  last_ = now;
  lastTime_ = t;
  if (state() == State::Possible) {
    if (ui::distance(now, start_) >= kPanHysteresis) setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
  // touches() still includes the lifting fingers here, so a larger count means others stay down.
  if (this->touches().size() > touches.size()) return;  // fingers remain
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else {
    setState(State::Failed);
  }
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  setState(state() == State::Possible ? State::Failed : State::Cancelled);
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  // The start and last points need no clearing, as the next touchesBegan sets them.
  velocity_ = {};
}

}  // namespace ui
