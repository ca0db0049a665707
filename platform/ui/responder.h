#pragma once
// Responders and touches. Touches pass from the view under the finger up the responder chain
// (view, its screen when it is a screen's root view, the superview, ..., the window) until one
// handles them; the defaults pass them on.
#include <memory>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/object.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };
enum class RemoteControlEvent { Play, Pause, Stop, TogglePlayPause, NextTrack, PreviousTrack };

class Touch {
 public:
  Point locationInWindow;
  Point previousLocationInWindow;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  double timestamp = 0;  // seconds of the process clock
  std::weak_ptr<View> view;      // the view hit when the touch began
  std::weak_ptr<Window> window;
  // The recognisers following this touch (set when it began; a recogniser that finishes or
  // ignores the touch drops out).
  std::vector<std::weak_ptr<GestureRecognizer>> gestureRecognizers;
  // False once a recogniser has cancelled the touch in its view: the view hears no more of it.
  bool deliveredToView = true;

  // The touch's location in the coordinates of v (the window's when v is null).
  Point locationInView(const View* v) const;
  Point previousLocationInView(const View* v) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct Event {
  double timestamp = 0;
  TouchSet allTouches;

  // The touches of the event that g follows.
  TouchSet touchesForGestureRecognizer(const GestureRecognizer* g) const;
  TouchSet touchesForView(const View* v) const;
};

class Responder : public Object, public std::enable_shared_from_this<Responder> {
 public:
  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The responder that holds the keyboard focus, if any.
  static std::shared_ptr<Responder> currentFirstResponder();

  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);

  // Remote-control events (play, pause, next track, ...); the default passes them on.
  virtual void remoteControlReceivedWithEvent(RemoteControlEvent e);

  template <class T>
  std::shared_ptr<T> self() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }

 protected:
  // For subclasses that manage focus themselves (text inputs).
  static void setFirstResponder(const std::shared_ptr<Responder>& r);
};

}  // namespace ui
