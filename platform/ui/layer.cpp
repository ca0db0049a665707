/*
 * Builds paths as lists of elements and maintains the tree of layers. A parent owns its sublayers
 * through shared pointers, while each sublayer points back with a plain pointer, so every change
 * to the tree must update both sides.
 */
#include "platform/ui/layer.h"

#include <algorithm>

#include "platform/ui/view.h"

namespace ui {

BezierPath BezierPath::bezierPathWithRect(const Rect& r) {
  BezierPath p;
  p.moveToPoint(r.origin);
  p.addLineToPoint({r.maxX(), r.minY()});
  p.addLineToPoint({r.maxX(), r.maxY()});
  p.addLineToPoint({r.minX(), r.maxY()});
  p.closePath();
  return p;
}

BezierPath BezierPath::bezierPathWithArcCenter(Point c, double radius, double a0, double a1, bool cw) {
  BezierPath p;
  p.addArcWithCenter(c, radius, a0, a1, cw);
  return p;
}

void BezierPath::moveToPoint(Point p) { elements_.push_back({Element::Move, p}); }
void BezierPath::addLineToPoint(Point p) { elements_.push_back({Element::Line, p}); }
void BezierPath::addArcWithCenter(Point c, double r, double a0, double a1, bool cw) {
  elements_.push_back({Element::Arc, c, r, a0, a1, cw});
}
void BezierPath::closePath() { elements_.push_back({Element::Close, {}}); }

Layer::~Layer() {
  // A sublayer held elsewhere outlives this layer, so its plain back pointer must be cleared.
  for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

Rect Layer::frame() const { return view_ ? view_->frame() : frame_; }

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  // The argument may refer to an entry of the very list that the removal erases; the copy keeps
  // both the pointer and the layer alive.
  auto keep = layer;
  keep->removeFromSuperlayer();
  // Clamped after the removal, which may have shortened this same list: moving one of three
  // sublayers to index 3 puts it at 2.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
  if (!superlayer_) return;
  auto& s = superlayer_->sublayers_;
  // Cleared before the erase, since the parent's list may hold the last reference and erasing it
  // would destroy this layer.
  superlayer_ = nullptr;
  std::erase_if(s, [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
}

const std::any* Layer::associatedObject(const std::string& key) const {
  auto it = associated_.find(key);
  return it == associated_.end() ? nullptr : &it->second;
}

}  // namespace ui
