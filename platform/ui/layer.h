#pragma once
// Layers: the look of a view's edge (corner radius, border, clipping, mask) and stand-alone layers
// placed in a view's layer (a capture preview, a shape mask).
#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/object.h"

namespace ui {

class View;

// A path of lines and arcs (the mask shapes screens build). Kept as points and arcs, not drawn.
class BezierPath {
 public:
  struct Element {
    enum Kind { Move, Line, Arc, Close } kind = Move;
    Point point;  // Move, Line: the point; Arc: the centre
    double radius = 0, startAngle = 0, endAngle = 0;
    bool clockwise = true;
  };

  static BezierPath bezierPathWithRect(const Rect& r);
  static BezierPath bezierPathWithArcCenter(Point center, double radius, double startAngle,
                                            double endAngle, bool clockwise);
  void moveToPoint(Point p);
  void addLineToPoint(Point p);
  void addArcWithCenter(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void closePath();
  const std::vector<Element>& elements() const { return elements_; }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<Element> elements_;
};

class Layer : public Object, public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;

  // A view's own layer follows the view's frame; a stand-alone layer keeps its own.
  Rect frame() const;
  void setFrame(const Rect& r) { frame_ = r; }
  Rect bounds() const { return {{0, 0}, frame().size}; }

  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::blackColor();
  Color backgroundColor = Color::clearColor();
  bool masksToBounds = false;
  double opacity = 1;
  bool hidden = false;
  std::string name;

  const std::shared_ptr<Layer>& mask() const { return mask_; }
  void setMask(std::shared_ptr<Layer> mask) { mask_ = std::move(mask); }

  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  // index 0 is the bottom.
  void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
  void removeFromSuperlayer();
  Layer* superlayer() const { return superlayer_; }

  // The view whose layer this is, if any.
  View* delegateView() const { return view_; }

  // Values kept with the layer under a key (as categories keep theirs).
  void setAssociatedObject(const std::string& key, std::any value) { associated_[key] = std::move(value); }
  const std::any* associatedObject(const std::string& key) const;

  virtual ~Layer();

 private:
  friend class View;
  View* view_ = nullptr;
  Layer* superlayer_ = nullptr;
  Rect frame_;
  std::shared_ptr<Layer> mask_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::map<std::string, std::any> associated_;
};

class ShapeLayer : public Layer {
 public:
  BezierPath path;
  Color fillColor = Color::blackColor();
  Color strokeColor = Color::clearColor();
  double lineWidth = 1;
};

}  // namespace ui
