#include <gtest/gtest.h>

#include "shell/UIWindow+YzdHUD.h"
#include "testkit/ui/ui_probe.h"

namespace {

class Hud : public ::testing::Test {
 protected:
  void SetUp() override { probe.show(std::make_shared<ui::ViewController>()); }
  void show(const std::string& text, unsigned type) { showHUDWithText(&probe.window(), text, type, true); }
  double plateAlpha() const { return YzdHUDBackgroundView::shareHUDView()->alpha(); }
  ui::Size plateSize() const { return YzdHUDBackgroundView::shareHUDView()->bounds().size; }
  ui::Size imageSize() const { return YzdHUDImageView::shareHUDView()->bounds().size; }
  testkit::UiProbe probe;
};

TEST_F(Hud, FirstCallInstallsTheViewsAboutTheWindowCentreOnce) {
  EXPECT_FALSE(probe.hud().installed);
  show("", 3);
  ASSERT_TRUE(probe.hud().installed);
  EXPECT_FALSE(probe.hud().showing);
  auto& w = probe.window();
  const auto& subs = w.subviews();
  ASSERT_GE(subs.size(), 4u);
  // plate, image, label, spinner on top, above the navigation stack
  EXPECT_EQ(subs[subs.size() - 4], YzdHUDBackgroundView::shareHUDView());
  EXPECT_EQ(subs.back(), YzdHUDIndicator::shareHUDView());
  EXPECT_EQ(YzdHUDBackgroundView::shareHUDView()->center(), (ui::Point{160, 284}));
  EXPECT_NEAR(YzdHUDLabel::shareHUDView()->center().y, 284 + 100 / 3.5, 1e-9);
  EXPECT_NEAR(YzdHUDImageView::shareHUDView()->center().y, 284 - 100 / 6.0, 1e-9);
  EXPECT_EQ(YzdHUDLabel::shareHUDView()->bounds().size, (ui::Size{100, 40}));
  EXPECT_EQ(plateSize(), (ui::Size{150, 150}));
  // Later calls never move the views, whatever they carry.
  showHUDWithText(&w, "x", 0, true, ui::Rect(0, 0, 200, 200), {10, 10}, 1, 0.15, 1, 0.15);
  EXPECT_EQ(YzdHUDBackgroundView::shareHUDView()->center(), (ui::Point{160, 284}));
  EXPECT_EQ(plateSize(), (ui::Size{200, 200}));
}

TEST_F(Hud, BusyKeepsItsFirstTextUntilATickReplacesItAtOnce) {
  show("Saveing", 0);
  auto s = probe.hud();
  EXPECT_TRUE(s.showing);
  EXPECT_TRUE(s.busy);
  EXPECT_EQ(s.text, "Saveing");
  EXPECT_EQ(plateAlpha(), 1);
  EXPECT_EQ(plateSize(), (ui::Size{100, 100}));
  show("second", 0);
  EXPECT_EQ(probe.hud().text, "Saveing");
  probe.advance(60);  // no time-out of its own
  EXPECT_TRUE(probe.hud().busy);

  show("done", 1);
  s = probe.hud();
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(s.text, "done");
  EXPECT_EQ(s.imageName, "HUD_YES");
  EXPECT_EQ(imageSize(), (ui::Size{35, 35}));  // shrinks in from 70 x 70 to its come size
  // Come 0.15 s, stay 1.0 s (the plate moves by 0.01), go 0.15 s.
  probe.advance(0.15);
  EXPECT_DOUBLE_EQ(plateAlpha(), 0.99);
  probe.advance(0.99);
  EXPECT_TRUE(probe.hud().showing);
  probe.advance(0.01);
  EXPECT_FALSE(probe.hud().showing);
  EXPECT_EQ(plateSize(), (ui::Size{150, 150}));
  EXPECT_EQ(imageSize(), (ui::Size{70, 70}));
}

TEST_F(Hud, TickIgnoresCallsDuringItsComeAndStayStepsAndAcceptsThemOnceItGoes) {
  show("ok", 1);
  probe.advance(0.5);
  show("busy", 0);
  show("no", 2);
  auto s = probe.hud();
  EXPECT_EQ(s.text, "ok");
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(s.imageName, "HUD_YES");
  probe.advance(0.65);  // the go step has begun
  show("no", 2);
  s = probe.hud();
  EXPECT_TRUE(s.showing);
  EXPECT_EQ(s.imageName, "HUD_NO");
  EXPECT_EQ(s.text, "no");
}

TEST_F(Hud, DismissCancelsTheTicksRemainingStepsSoALaterBusyHudStays) {
  show("ok", 1);
  probe.advance(0.05);
  show("", 3);
  auto s = probe.hud();
  EXPECT_FALSE(s.showing);
  EXPECT_EQ(s.text, "");
  EXPECT_EQ(YzdHUDImageView::shareHUDView()->image(), nullptr);
  // The tick's stay step would have begun here and shown the empty plate again.
  probe.advance(0.2);
  EXPECT_FALSE(probe.hud().showing);
  show("Saveing", 0);
  // ... and its go step would have hidden this busy HUD at 1.3 s.
  probe.advance(2);
  s = probe.hud();
  EXPECT_TRUE(s.showing);
  EXPECT_TRUE(s.busy);
  EXPECT_EQ(s.text, "Saveing");
}

TEST_F(Hud, AFreshStartLeavesTheOldTicksStepsNothingToActOn) {
  show("ok", 1);
  probe.advance(0.05);
  ui::Application::sharedApplication().reset();  // the HUD starts afresh; the tick's steps are still due
  EXPECT_FALSE(probe.hud().installed);
  show("Saveing", 0);
  probe.advance(2);
  const auto s = probe.hud();
  EXPECT_TRUE(s.showing);
  EXPECT_TRUE(s.busy);
  EXPECT_DOUBLE_EQ(plateAlpha(), 1);
}

TEST_F(Hud, BusyAfterATickThatRanItsCourseIsShown) {
  show("ok", 2);
  probe.advance(1.3);
  show("Saveing", 0);
  EXPECT_TRUE(probe.hud().busy);
  probe.advance(5);
  EXPECT_TRUE(probe.hud().showing);
}

TEST_F(Hud, EnabledSetsTheWindowsUserInteractionOnEveryCallEvenUnknownTypes) {
  showHUDWithText(&probe.window(), "x", 9, false);
  EXPECT_TRUE(probe.hud().installed);
  EXPECT_FALSE(probe.hud().showing);
  EXPECT_FALSE(probe.window().isUserInteractionEnabled());
  show("x", 0);
  EXPECT_TRUE(probe.window().isUserInteractionEnabled());
  // The faded views stay in the window but never take taps meant for the screen below.
  show("", 3);
  auto button = std::make_shared<ui::Button>(ui::Rect(110, 234, 100, 100));
  probe.topScreen()->view()->addSubview(button);
  EXPECT_TRUE(probe.isTappable(button.get()));
  showHUDWithText(nullptr, "x", 0, true);  // a screen outside a window: nothing happens
}

TEST_F(Hud, LongTextsSwitchTheLabelToTheSmallFontForGood) {
  const double defaultSize = YzdHUDLabel::shareHUDView()->font().pointSize;
  show("abcdefghij", 0);  // weighted length 5: 95 < 100
  EXPECT_EQ(YzdHUDLabel::shareHUDView()->font().pointSize, defaultSize);
  show("", 3);
  show("同步数据中啊", 0);  // six Chinese characters: 6
  EXPECT_EQ(YzdHUDLabel::shareHUDView()->font().pointSize, 15);
  show("", 3);
  show("ok", 1);
  EXPECT_EQ(YzdHUDLabel::shareHUDView()->font().pointSize, 15);
}

TEST(HudTextLength, WeighsWideCharactersDouble) {
  struct Case {
    const char* text;
    int length;
  };
  for (const Case& c : {Case{"", 0}, Case{"a", 1}, Case{"abcd", 2}, Case{"abcde", 3}, Case{"同步数据中啊", 6},
                        Case{"é", 1}, Case{"😀", 1}, Case{"a同", 2}, Case{"ab同", 2}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textLength(c.text), c.length);
  }
}

}  // namespace
