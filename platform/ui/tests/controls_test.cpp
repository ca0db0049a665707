/*
 * Drives buttons, text fields, sliders, scroll views and animations as a finger or keyboard would,
 * and checks what the controls report back. A typical test puts a control on the host screen's
 * view, registers closures that write to locals, acts through the probe and compares the result
 * with an exact sequence, so order and count matter as much as content. Touches that no control
 * takes end up in the host's own log. The animation test moves time by hand through the probe,
 * which lets it look between two completions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// A screen whose view the tests fill with controls; it logs the touches that reach it.
class Host : public ViewController {
 public:
  void touchesBegan(const TouchSet&, const Event&) override { touches.push_back("began"); }
  void touchesEnded(const TouchSet&, const Event&) override {
    touches.push_back("ended");
    // Ends editing in whichever field below this view has the focus; the last part of the text
    // field test relies on it to bring the keyboard down.
    view()->endEditing(true);
  }
  std::vector<std::string> touches;
};

// GoogleTest builds a new fixture for each test, so the host's log and the probe start fresh. Both
// members exist before SetUp runs, and the probe, declared last, is destroyed first.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override { probe.show(host); }
  std::shared_ptr<Host> host = std::make_shared<Host>();
  testkit::UiProbe probe;
};

TEST_F(Controls, TapsHitTheTopmostViewThatTakesTouches) {
  auto button = make<Button>(Rect(100, 100, 100, 40));
  int taps = 0;
  button->addTarget(nullptr, [&](Object*) { ++taps; }, ControlEventTouchUpInside);
  host->view()->addSubview(button);
  EXPECT_TRUE(probe.tap(button.get()));
  EXPECT_EQ(taps, 1);

  struct Case {
    const char* what;
    std::function<void(View&)> cover;
    bool blocks;
  };
  // The two small alpha values pin the limit: 0.009 lets the touch through, while exactly 0.01
  // still blocks it.
  const std::vector<Case> cases = {
      {"opaque view on top", [](View&) {}, true},
      {"hidden view on top", [](View& v) { v.setHidden(true); }, false},
      {"view faded to alpha 0", [](View& v) { v.setAlpha(0); }, false},
      {"view at alpha 0.009", [](View& v) { v.setAlpha(0.009); }, false},
      {"view at alpha 0.01", [](View& v) { v.setAlpha(0.01); }, true},
      {"view that takes no touches", [](View& v) { v.setUserInteractionEnabled(false); }, false},
      {"label on top", [](View&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The label case is picked by its text, so the string here and the one in the table must
    // change together; otherwise a plain view would be built, and that blocks. The label needs no
    // set-up because it takes no touches by default.
    std::shared_ptr<View> cover = std::string(c.what) == "label on top" ? make<Label>(Rect(0, 0, 320, 568))
                                                                          : make<View>(Rect(0, 0, 320, 568));
    c.cover(*cover);
    probe.window().addSubview(cover);  // an overlay above the navigation stack
    EXPECT_EQ(probe.isTappable(button.get()), !c.blocks);
    // A blocking cover left in place would make the later non-blocking cases fail.
    cover->removeFromSuperview();
  }
  // A disabled button is never hit; the touch falls through to the screen.
  button->setEnabled(false);
  EXPECT_FALSE(probe.isTappable(button.get()));
  probe.tapAt(button->convertPoint(button->bounds().center(), nullptr));
  EXPECT_EQ(taps, 1);
  // One pair of entries, from the last tap: the button consumed the first tap, and asking
  // isTappable sends no touches.
  EXPECT_EQ(host->touches, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(Controls, ButtonTitlesImagesAndEventsFollowTheState) {
  auto b = make<Button>(Rect(0, 100, 50, 50));
  host->view()->addSubview(b);
  b->setTitle("off", ControlStateNormal);
  b->setTitle("on", ControlStateSelected);
  b->setImage(Image::imageNamed("eye-close"), ControlStateNormal);
  b->setImage(Image::imageNamed("eye-open"), ControlStateSelected);
  EXPECT_EQ(b->currentTitle(), "off");
  b->setSelected(true);
  EXPECT_EQ(b->currentTitle(), "on");
  EXPECT_EQ(b->currentImage()->name(), "eye-open");
  EXPECT_EQ(b->titleLabel().text(), "on");
  b->setEnabled(false);  // disabled and selected: falls back to the selected title
  EXPECT_EQ(b->currentTitle(), "on");
  b->setEnabled(true);
  EXPECT_EQ(probe.findByImage("eye-open"), b.get());

  std::vector<std::string> events;
  b->addTarget(nullptr, [&](Object*) { events.push_back("down"); }, ControlEventTouchDown);
  b->addTarget(nullptr, [&](Object*) { events.push_back("up"); }, ControlEventTouchUpInside);
  b->addTarget(nullptr, [&](Object*) { events.push_back("outside"); }, ControlEventTouchUpOutside);
  // The tap adds "down" and "up". The button spans x 0 to 50 and y 100 to 150, so the drag below
  // starts at its centre and lifts well outside, adding "down" and "outside".
  probe.tap(b.get());
  // Dragged far away before the lift: touch-up-outside.
  probe.drag({{25, 125}, {300, 500}});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up", "down", "outside"}));
  b->removeTarget(nullptr, ControlEventTouchDown);
  // Three closures less the one for touch-down leaves two; the mask counts across event kinds.
  EXPECT_EQ(b->actionCount(ControlEventAllEvents), 2u);
}

TEST_F(Controls, ActionsBoundToAReleasedTargetAreNeverCalled) {
  struct Target {
    void clicked(Button* sender) { last = sender; }
    Button* last = nullptr;
  };
  auto b = make<Button>(Rect(0, 100, 50, 50));
  host->view()->addSubview(b);
  auto t = std::make_shared<Target>();
  b->addTarget(t, &Target::clicked, ControlEventTouchUpInside);
  probe.tap(b.get());
  EXPECT_EQ(t->last, b.get());
  // Drops the test's own reference. The second tap has no expectation to check, as there is no
  // object left to ask; it has to run through without a call.
  t.reset();
  probe.tap(b.get());  // must not touch the released target
}

TEST_F(Controls, TextFieldTypingGoesThroughTheDelegateAndTheKeyboardPostsItsNotifications) {
  struct Delegate : TextFieldDelegate {
    bool shouldChangeCharactersInRange(TextField& f, Range r, const std::string& s) override {
      // Logged before the verdict, so refused edits show up in the log too.
      log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
      // Length after the edit: current, less the replaced range, plus the new text. With "ab中" (3
      // units) the emoji gives 3 - 0 + 2 = 5 and is refused, while deleting one character gives 3
      // - 1 + 0 = 2 and passes.
      return utf16Length(f.text()) - r.length + utf16Length(s) <= 3;  // at most 3 UTF-16 units
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { log.push_back("end"); }
    bool textFieldShouldReturn(TextField& f) override {
      // Return ends editing because the delegate gives up the focus here.
      f.resignFirstResponder();
      return true;
    }
    std::vector<std::string> log;
  };
  std::vector<std::string> notes;
  std::vector<Rect> frames;
  auto& nc = fnd::NotificationCenter::defaultCenter();
  auto t1 = nc.addObserver(kKeyboardWillChangeFrameNotification, [&](const fnd::Notification& n) {
    notes.push_back("change");
    frames.push_back(keyboardFrameEnd(n));
    EXPECT_EQ(keyboardAnimationDuration(n), 0.25);
  });
  auto t2 = nc.addObserver(kKeyboardWillShowNotification, [&](const fnd::Notification&) { notes.push_back("show"); });
  auto t3 = nc.addObserver(kKeyboardWillHideNotification, [&](const fnd::Notification&) { notes.push_back("hide"); });

  auto field = make<TextField>(Rect(20, 100, 200, 30));
  auto other = make<TextField>(Rect(20, 140, 200, 30));
  host->view()->addSubview(field);
  host->view()->addSubview(other);
  auto d = std::make_shared<Delegate>();
  field->setDelegate(d);
  int changed = 0;
  field->addTarget(nullptr, [&](Object*) { ++changed; }, ControlEventEditingChanged);

  // Typing focuses the field first, hence "begin", then enters one character at a time. The
  // refused emoji leaves the insertion point at 3, so 'x' is offered at 3 as well. The result is
  // true even though two characters were refused.
  EXPECT_TRUE(probe.type(field.get(), "ab中😀x"));
  EXPECT_EQ(field->text(), "ab中");  // the emoji would take two more UTF-16 units, x one
  // Counts accepted edits: a, b and 中.
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(d->log, (std::vector<std::string>{"begin", "change 0,0 'a'", "change 1,0 'b'", "change 2,0 '中'",
                                              "change 3,0 '😀'", "change 3,0 'x'"}));
  EXPECT_TRUE(Keyboard::isVisible());
  // Focus moves to the other field: the keyboard stays up and posts nothing.
  EXPECT_TRUE(probe.tap(other.get()));
  EXPECT_EQ(d->log.back(), "end");
  EXPECT_TRUE(probe.type(field.get(), "Z"));  // refused by the delegate
  probe.deleteBackward(field.get(), 1);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(d->log.back(), "change 2,1 ''");
  EXPECT_TRUE(probe.pressReturn(field.get()));
  EXPECT_FALSE(field->isFirstResponder());
  // One pair for the keyboard coming up and one for Return taking it down; the focus moves between
  // the fields add none. This is compared before the last part, which raises the keyboard again.
  EXPECT_EQ(notes, (std::vector<std::string>{"change", "show", "change", "hide"}));
  ASSERT_EQ(frames.size(), 2u);
  // The screen is 320 by 568 and the keyboard 216 high, so it rests at y 352 when up and just
  // below the screen, at 568, when down.
  EXPECT_EQ(frames[0], Rect(0, 568 - 216, 320, 216));
  EXPECT_EQ(frames[1], Rect(0, 568, 320, 216));

  // A touch that ends on the screen's view ends editing there.
  probe.tap(other.get());
  // This point lies within the keyboard's frame, yet the touch reaches the host, whose
  // touchesEnded ends the editing.
  probe.tapAt({300, 500});
  EXPECT_FALSE(other->isFirstResponder());
  EXPECT_FALSE(Keyboard::isVisible());
}

TEST_F(Controls, TextFieldAccessoryViewsTakeTouchesAndSecureEntryHidesTheText) {
  auto field = make<TextField>(Rect(20, 100, 200, 30));
  host->view()->addSubview(field);
  auto eye = make<Button>(Rect(0, 0, 30, 30));
  int eyeTaps = 0;
  eye->addTarget(nullptr, [&](Object*) { ++eyeTaps; }, ControlEventTouchUpInside);
  field->setRightView(eye);
  field->setRightViewMode(TextFieldViewMode::Always);
  field->setSecureTextEntry(true);
  field->setText("pw");
  EXPECT_TRUE(probe.tap(eye.get()));
  EXPECT_EQ(eyeTaps, 1);
  // The accessory consumes the tap, so the field around it must not gain the focus.
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_NE(probe.describe().find("text=\"**\""), std::string::npos);
}

TEST_F(Controls, SliderSendsOnlyWhatATouchWouldAndKeepsItsValueInRange) {
  auto s = make<Slider>(Rect(10, 200, 200, 30));
  host->view()->addSubview(s);
  // Values are clamped to the limits in force when they are set, so the range is widened before
  // the first value.
  s->setMaximumValue(100);
  std::vector<std::string> events;
  s->addTarget(nullptr, [&](Object* o) { events.push_back("changed " + std::to_string(int(static_cast<Slider*>(o)->value()))); },
               ControlEventValueChanged);
  s->addTarget(nullptr, [&](Object*) { events.push_back("up"); }, ControlEventTouchUpInside);
  s->setValue(30);
  EXPECT_TRUE(events.empty());  // setting the value in code sends nothing
  probe.slide(s.get(), 49);
  EXPECT_DOUBLE_EQ(s->value(), 49);
  EXPECT_EQ(events, (std::vector<std::string>{"changed 49", "up"}));
  events.clear();
  // A non-continuous slider reports its value on the lift. Lifting inside gives the same log as
  // before; the outside lift further down shows the difference, since neither action fires.
  s->setContinuous(false);
  probe.slide(s.get(), 80);
  EXPECT_EQ(events, (std::vector<std::string>{"changed 80", "up"}));
  events.clear();
  probe.slide(s.get(), 20, /*liftInside=*/false);
  EXPECT_TRUE(events.empty());  // released outside: nothing

  s->setValue(500);
  EXPECT_EQ(s->value(), 100);
  s->setMaximumValue(50);
  EXPECT_EQ(s->value(), 50);
  // A minimum above the maximum pushes the maximum up: 70 against 50 makes both limits 70, and the
  // value follows from 50 to 70.
  s->setMinimumValue(70);
  EXPECT_EQ(s->maximumValue(), 70);
  EXPECT_EQ(s->value(), 70);
}

TEST_F(Controls, ScrollViewOffsetMovesContentAndZoomStaysWithinLimits) {
  auto scroll = make<ScrollView>(Rect(0, 0, 320, 200));
  auto content = make<View>(Rect(0, 0, 320, 1000));
  scroll->addSubview(content);
  host->view()->addSubview(scroll);
  scroll->setContentOffset({0, 300});
  // Content point y 300 less the offset of 300 lands on the scroll view's top edge, which is the
  // host view's origin.
  EXPECT_EQ(content->convertPoint({0, 300}, host->view().get()), (Point{0, 0}));
  scroll->setMaximumZoomScale(3);
  scroll->setZoomScale(5);
  EXPECT_EQ(scroll->zoomScale(), 3);
  // Lowering the limit pulls the current zoom down with it, from 3 to 2.
  scroll->setMaximumZoomScale(2);
  EXPECT_EQ(scroll->zoomScale(), 2);
}

TEST_F(Controls, AnimationsTakeEndValuesAtOnceAndCompleteAfterTheirDuration) {
  auto v = make<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> done;
  // The inner animation keeps its own 0.1 s instead of taking the outer 0.3 s, so it completes
  // first. "outer?" would show up if the completion reported an unfinished animation.
  View::animateWithDuration(0.3, [&] {
    v->setAlpha(0);
    View::animateWithDuration(0.1, [&] { v->setCenter({50, 50}); }, [&](bool) { done.push_back("inner"); });
  }, [&](bool finished) { done.push_back(finished ? "outer" : "outer?"); });
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->center(), (Point{50, 50}));
  EXPECT_TRUE(done.empty());
  probe.advance(0.1);
  EXPECT_EQ(done, std::vector<std::string>{"inner"});
  probe.advance(0.2);
  EXPECT_EQ(done, (std::vector<std::string>{"inner", "outer"}));
}

}  // namespace
