// The overlay picker of the appliance remotes: a dimmed screen with a white panel, a title and one
// round key per entry of titleArr, four to a row. A key reports its title and the picker's tag to
// the delegate once, then the picker slides out and removes itself; a tap on the dimmed part closes
// it without a report. It lives in the key window, above the navigation bar, not on the stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class NumPickViewDelegate {
 public:
  virtual ~NumPickViewDelegate() = default;
  virtual void numPickViewDidClickButtonTitle(const std::string& title, long tag) = 0;
};

class NumberPickView : public ui::View {
 public:
  static constexpr double kSlideDuration = 0.3;

  explicit NumberPickView(const ui::Rect& frame);

  // Opens a picker as the remotes do: made just off the right edge of the main screen, titled,
  // given its keys, delegate and tag, added to the key window and slid in over 0.3 s. Null when
  // there is no key window.
  static std::shared_ptr<NumberPickView> show(const std::string& title, std::vector<std::string> titles,
                                              std::weak_ptr<NumPickViewDelegate> delegate, long tag);

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::vector<std::string>& titleArr() const { return titleArr_; }
  void setTitleArr(std::vector<std::string> titles);
  std::shared_ptr<NumPickViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NumPickViewDelegate> d) { delegate_ = std::move(d); }

  ui::View& bgWhiteView() { return *bgWhiteView_; }

  // A key's action: the delegate hears the key's title and the picker's tag, then the picker closes.
  void passBtn(ui::Button* sender);
  // Slides the picker out; it leaves the window when the slide ends.
  void tapHandle();
  // Takes the picker out of the window at once, telling nobody (its opener is going away).
  void dismissSilently();

 private:
  void build();

  std::string title_;
  std::vector<std::string> titleArr_;
  std::weak_ptr<NumPickViewDelegate> delegate_;
  std::shared_ptr<ui::View> dimView_;
  std::shared_ptr<ui::View> bgWhiteView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::vector<std::shared_ptr<ui::Button>> keys_;
  bool built_ = false;
  bool closing_ = false;
};
