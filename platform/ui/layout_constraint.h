#pragma once
// Layout constraints as screens use them: a constant that the screen reads and changes. A width or
// height constraint on a view sizes it (its frame keeps its origin); other attributes hold their
// constant for whoever laid the screen out (onChange).
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/object.h"

namespace ui {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

class LayoutConstraint : public Object {
 public:
  LayoutConstraint(std::weak_ptr<View> firstItem, LayoutAttribute firstAttribute, double constant);

  std::shared_ptr<View> firstItem() const { return firstItem_.lock(); }
  LayoutAttribute firstAttribute() const { return attribute_; }
  double constant() const { return constant_; }
  void setConstant(double c);
  bool isActive() const { return active_; }
  void setActive(bool a) { active_ = a; }
  // Runs after each change of the constant (a screen's layout set up in code).
  void setOnChange(std::function<void(double)> f) { onChange_ = std::move(f); }

 private:
  std::weak_ptr<View> firstItem_;
  LayoutAttribute attribute_;
  double constant_;
  bool active_ = true;
  std::function<void(double)> onChange_;
};

}  // namespace ui
