/*
 * Stores a constant and, while the constraint is active, applies each change to the view's width
 * or height before telling the change handler, which therefore sees the view already resized.
 */
#include "platform/ui/layout_constraint.h"

#include "platform/ui/view.h"

namespace ui {

LayoutConstraint::LayoutConstraint(std::weak_ptr<View> firstItem, LayoutAttribute firstAttribute, double constant)
    : firstItem_(std::move(firstItem)), attribute_(firstAttribute), constant_(constant) {}

void LayoutConstraint::setConstant(double c) {
  constant_ = c;
  // An inactive constraint keeps the new constant but neither resizes nor notifies, and activating
  // it later does not apply it.
  if (!active_) return;
  if (auto v = firstItem_.lock(); v && (attribute_ == LayoutAttribute::Width || attribute_ == LayoutAttribute::Height)) {
    Rect f = v->frame();
    (attribute_ == LayoutAttribute::Width ? f.size.width : f.size.height) = c;
    v->setFrame(f);
  }
  if (onChange_) onChange_(c);
}

}  // namespace ui
