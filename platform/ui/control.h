#pragma once
// Controls: enabled, selected and highlighted states, target-actions per control event, and the
// touch tracking that turns touches into events (touch-down, touch-up-inside, ...).
#include <cstdint>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

// Control events, with the phone's values (screens and nibs name them by number too).
enum ControlEvent : uint32_t {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEvents = 0xFFFFFFFF,
};
using ControlEvents = uint32_t;

// Control states; per-state values fall back to Normal.
enum ControlState : uint32_t {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

class Control : public View {
 public:
  using View::View;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e) { enabled_ = e; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s) { selected_ = s; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h) { highlighted_ = h; }
  uint32_t state() const;
  bool isTracking() const { return tracking_; }

  // target identifies the action for removal (may be null); the action holds the target weakly
  // when it was made with bindAction().
  void addTarget(const void* target, ActionFn action, ControlEvents events);
  template <class T, class S>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(S*), ControlEvents events) {
    addTarget(target.get(), bindAction(target, method), events);
  }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), ControlEvents events) {
    addTarget(target.get(), bindAction(target, method), events);
  }
  // Removes the actions of target (every target when null) for the given events.
  void removeTarget(const void* target, ControlEvents events);
  std::size_t actionCount(ControlEvents events) const;
  // Calls the actions registered for any of the events, in the order they were added.
  void sendActionsForControlEvents(ControlEvents events);

  bool receivesTouches() const override { return enabled_ && View::receivesTouches(); }
  // A single tap above a control never takes the control's own tap.
  bool allowsAncestorRecognizer(const GestureRecognizer& g) const override;

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 protected:
  // Tracking hooks; a control that tracks values (a slider) overrides them.
  virtual bool beginTrackingWithTouch(const Touch&) { return true; }
  virtual bool continueTrackingWithTouch(const Touch&) { return true; }
  virtual void endTrackingWithTouch(const Touch&, bool /*inside*/) {}
  virtual void cancelTracking() {}
  // Extra room around the bounds in which a moving finger still counts as inside.
  virtual double trackingSlop() const { return 70; }
  void describeSelf(std::string& out) const override;
  // Ends the tracking of a touch without sending any event.
  void stopTrackingSilently() {
    tracking_ = false;
    setHighlighted(false);
  }

 private:
  struct Entry {
    const void* target;
    ActionFn action;
    ControlEvents events;
  };
  bool insideWithSlop(const Touch& t) const;
  std::vector<Entry> actions_;
  bool enabled_ = true, selected_ = false, highlighted_ = false;
  bool tracking_ = false, wasInside_ = false;
};

}  // namespace ui
