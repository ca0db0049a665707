#pragma once
// A button that reports its taps (touch-up-inside) to a delegate. Made in code or by the
// storyboard alike; a delegate that is gone is never called.
#include <memory>

#include "platform/ui/button.h"

class MyButton;

class MyButtonDelegate {
 public:
  virtual ~MyButtonDelegate() = default;
  virtual void clickOfMyButton(MyButton& button) = 0;
};

class MyButton : public ui::Button {
 public:
  explicit MyButton(const ui::Rect& frame = {});

  std::shared_ptr<MyButtonDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MyButtonDelegate> d) { delegate_ = std::move(d); }

  void buttonClick(ui::Button* sender);

 private:
  std::weak_ptr<MyButtonDelegate> delegate_;
};
