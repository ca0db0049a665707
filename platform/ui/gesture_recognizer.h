#pragma once
// Gesture recognisers: objects attached to a view that watch the touches landing on it (or on its
// subviews) and turn them into taps, swipes, long presses, pinches, pans or a screen's own gesture.
//
// States as on the phone: Possible, Began, Changed, Ended (Recognized for discrete gestures),
// Cancelled, Failed. Setting Began, Changed, Ended or Cancelled sends the recogniser's actions at
// once (also Changed after Changed), and so does Failed after the gesture had begun (its owner
// hears that it stopped); a recogniser that fails without having begun sends nothing, so a tap
// handler that does not look at the state never runs for a tap that was not one. After Ended, Failed or
// Cancelled the recogniser lets go of its touches and gets reset() when the event that finished
// it has been delivered (or, for a finish driven by a timer, on the next turn of the main queue).
//
// Delivery (Window): the recognisers of the view a touch began on and of all its ancestors get the
// touch, deepest first, before the view itself; a recogniser that has finished or is waiting for
// another to fail gets no new touches.
// Arbitration:
// - when one recogniser recognises (Possible -> Began or Ended) every other recogniser that shares
//   a touch with it and is still Possible fails;
// - a recogniser that must wait for another to fail keeps its result until that one fails, and
//   fails itself when that one recognises; one that is disabled or taken off its view (also by the
//   view's end) counts as failed for those waiting (they hear it on the next turn of the main queue);
// - a recogniser that recognises with cancelsTouchesInView (the default) sends touchesCancelled to
//   the views of its touches, which then see no more of them;
// - a view may refuse recognisers of its ancestors (View::allowsAncestorRecognizer): a control
//   refuses single taps, so a button's own tap wins over a tap recogniser above it; sliders and
//   picker wheels also refuse pans and swipes, so their drags stay theirs.
//
// Tolerances, fixed here so that screens can rely on them: a tap fails when its finger moves more
// than kTapAllowableMovement points; the next tap of a multiple tap must come down within
// kMultiTapInterval seconds of the previous lift and within kMultiTapDistance points of the first
// tap; a long press needs minimumPressDuration (0.5 s by default) without moving more than
// allowableMovement (10 points); a swipe needs kSwipeMinimumDistance points along its direction,
// at most kSwipeMaximumDeviation points across it, within kSwipeMaximumDuration seconds; a pan
// begins after kPanHysteresis points; a pinch begins when the fingers' distance has changed by
// kPinchHysteresis points.
#include <memory>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/ui/responder.h"

namespace ui {

class View;
class GestureRecognizer;

inline constexpr double kTapAllowableMovement = 10;
inline constexpr double kMultiTapInterval = 0.35;
inline constexpr double kMultiTapDistance = 45;
inline constexpr double kSwipeMinimumDistance = 50;
inline constexpr double kSwipeMaximumDeviation = 35;
inline constexpr double kSwipeMaximumDuration = 0.5;
inline constexpr double kPanHysteresis = 10;
inline constexpr double kPinchHysteresis = 8;

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureRecognizerState GestureRecognizerStateRecognized = GestureRecognizerState::Ended;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  // Asked when the recogniser would leave Possible; false makes it fail.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  // Asked before a new touch is given to the recogniser.
  virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

class GestureRecognizer : public Object, public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using State = GestureRecognizerState;

  GestureRecognizer() = default;
  // initWithTarget:action: — the action is called with the recogniser as sender.
  explicit GestureRecognizer(ActionFn action);
  ~GestureRecognizer() override;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  void addTarget(const void* target, ActionFn action);
  template <class T, class S>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(S*)) {
    addTarget(target.get(), bindAction(target, method));
  }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)()) {
    addTarget(target.get(), bindAction(target, method));
  }
  void removeTarget(const void* target);

  State state() const { return state_; }
  // Recognised, but holding the result until the recognisers it requires to fail have failed.
  bool isWaitingToRecognize() const { return hasPending_; }
  // The view it is attached to (null when detached).
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser in the middle of a gesture cancels it (or fails it while Possible).
  void setEnabled(bool e);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

  // This recogniser recognises only once other has failed (a single tap waiting for a double tap).
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // The centroid of the touches it follows, in v's coordinates (the window's when v is null).
  Point locationInView(const View* v) const;
  std::size_t numberOfTouches() const { return touches_.size(); }
  const TouchSet& touches() const { return touches_; }

  // Touch callbacks, overridden by each kind of recogniser.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);
  // Back to Possible with no touches; called by the platform after Ended, Failed or Cancelled.
  virtual void reset();

  // Stops following one touch of the event (the touch still reaches its view and others).
  void ignoreTouch(const std::shared_ptr<Touch>& touch, const Event& event);

  // For the platform's delivery: gives the recogniser a touch's phase. Not for screens.
  void deliver(TouchPhase phase, const TouchSet& touches, const Event& event);
  static void resetFinished();

 protected:
  // Moves the state; see the header comment for the actions and the arbitration it triggers.
  void setState(State s);
  // Asked, like the delegate, when the recogniser would leave Possible; false makes it fail.
  virtual bool canBegin() { return true; }

 private:
  friend class View;
  void attach(View* v) { view_ = v; }
  void sendActions();
  void applyState(State s);
  void recognized();
  void releaseTouches();
  // One of those this recogniser waits for has failed: the held result goes out once none is left.
  void otherFailed();
  void releaseWaiters();
  bool waitingForOthers() const;

  struct Entry {
    const void* target;
    ActionFn action;
  };
  std::vector<Entry> targets_;
  State state_ = State::Possible;
  View* view_ = nullptr;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool hasPending_ = false;
  State pending_ = State::Possible;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;   // we wait for these
  std::vector<std::weak_ptr<GestureRecognizer>> waiters_;    // these wait for us
  TouchSet touches_;
  Point lastLocation_;
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

// Taps: numberOfTapsRequired taps of numberOfTouchesRequired fingers each. Discrete: Ended when the
// last tap lifts.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int n) { taps_ = n < 1 ? 1 : n; }
  int numberOfTouchesRequired() const { return fingers_; }
  void setNumberOfTouchesRequired(int n) { fingers_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  void failLater();
  int taps_ = 1, fingers_ = 1;
  int tapsDone_ = 0;
  std::size_t down_ = 0, maxDown_ = 0;
  Point firstPoint_;
  std::vector<std::pair<const Touch*, Point>> starts_;
  fnd::TimerHandle timer_;
};

enum SwipeGestureRecognizerDirection : unsigned {
  SwipeGestureRecognizerDirectionRight = 1 << 0,
  SwipeGestureRecognizerDirectionLeft = 1 << 1,
  SwipeGestureRecognizerDirectionUp = 1 << 2,
  SwipeGestureRecognizerDirectionDown = 1 << 3,
};

// One-finger swipes in the directions of direction() (right by default). Discrete: Ended as soon as
// the finger has travelled far enough.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  unsigned numberOfTouchesRequired() const { return 1; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 private:
  unsigned direction_ = SwipeGestureRecognizerDirectionRight;
  Point start_;
  double startTime_ = 0;
};

// A finger held still: Began after minimumPressDuration, Changed on moves, Ended on lift.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double minimumPressDuration() const { return duration_; }
  void setMinimumPressDuration(double s) { duration_ = s; }
  double allowableMovement() const { return movement_; }
  void setAllowableMovement(double p) { movement_ = p; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  double duration_ = 0.5, movement_ = 10;
  Point start_;
  fnd::TimerHandle timer_;
};

// Two fingers: scale is the fingers' distance over their distance when they both came down.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double scale() const { return scale_; }
  void setScale(double s) { scale_ = s; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  double distance() const;
  double scale_ = 1, startDistance_ = 0;
};

// A dragging finger: Began after kPanHysteresis points, Changed on moves, Ended on lift.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  // The distance moved since the gesture's start, in v's coordinates (v's axes; a null view gives
  // the window's).
  Point translationInView(const View* v) const;
  void setTranslation(Point t, const View* v);
  // Points per second, from the last two moves.
  Point velocityInView(const View* v) const;

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  Point start_;      // window coordinates, moved by setTranslation
  Point velocity_;   // window coordinates
  Point last_;
  double lastTime_ = 0;
};

}  // namespace ui
