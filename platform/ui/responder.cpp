/*
 * Keeps track of the one responder that has the focus and passes unhandled touches and
 * remote-control events to the next responder. The focus is a weak reference shared by all
 * responders, so it lapses when its holder is destroyed. An event that reaches a responder with no
 * next one is dropped.
 */
#include "platform/ui/responder.h"

#include "platform/ui/view.h"

namespace ui {
namespace {
std::weak_ptr<Responder> firstResponder;
}

Point Touch::locationInView(const View* v) const {
  return v ? v->convertPointFrom(locationInWindow, nullptr) : locationInWindow;
}

Point Touch::previousLocationInView(const View* v) const {
  return v ? v->convertPointFrom(previousLocationInWindow, nullptr) : previousLocationInWindow;
}

std::shared_ptr<Responder> Responder::currentFirstResponder() { return firstResponder.lock(); }

// Replaces the holder directly, without asking the old one to resign.
void Responder::setFirstResponder(const std::shared_ptr<Responder>& r) { firstResponder = r; }

bool Responder::isFirstResponder() const { return firstResponder.lock().get() == this; }

// The new responder is asked before the old one resigns, so a refusal leaves the focus where it
// was. An old holder whose override refuses to resign also keeps it.
bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto old = firstResponder.lock(); old && !old->resignFirstResponder()) return false;
  firstResponder = shared_from_this();
  return true;
}

bool Responder::resignFirstResponder() {
  if (isFirstResponder()) firstResponder.reset();
  return true;
}

void Responder::touchesBegan(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::remoteControlReceivedWithEvent(RemoteControlEvent e) {
  if (auto* n = nextResponder()) n->remoteControlReceivedWithEvent(e);
}

void Responder::touchesCancelled(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesCancelled(t, e);
}

}  // namespace ui
