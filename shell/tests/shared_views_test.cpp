#include <gtest/gtest.h>

#include "platform/ui/storyboard.h"
#include "shell/CALayer+AddUIColor.h"
#include "shell/MyButton.h"
#include "shell/SettingHeaderView.h"
#include "shell/UIButton+FillColor.h"
#include "shell/UIColor+HexString.h"
#include "testkit/ui/ui_probe.h"

namespace {

TEST(HexString, ParsesSixDigitsInEveryAcceptedSpellingAndRefusesTheRest) {
  const ui::Color want = ui::Color::colorWithRed(0x1A / 255.0, 0x2B / 255.0, 0x3C / 255.0, 1);
  for (const char* text : {"1a2b3c", "1A2B3C", "#1a2b3c", "0x1A2B3C", "0X1a2b3c", "0x#1A2B3C", " \n1a2b3c\t\r\n "}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(colorWithHexString(text), want);
  }
  for (const char* text : {"#123", "12345", "1234567", "#1A2B3C4", "#0x1A2B3C", "", "      ", "0x12345"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(colorWithHexString(text), ui::Color::clearColor());
  }
  // Reading a pair stops at its first character that is not a hexadecimal digit.
  EXPECT_EQ(colorWithHexString("#G1A2ZZ", 0.5), ui::Color::colorWithRed(0, 0xA2 / 255.0, 0, 0.5));
  EXPECT_EQ(colorWithHexString("1Z2B3C"), ui::Color::colorWithRed(1 / 255.0, 0x2B / 255.0, 0x3C / 255.0, 1));
  // Six characters that are six UTF-16 units: not digits, so black.
  EXPECT_EQ(colorWithHexString("同同同同同同"), ui::Color::colorWithRed(0, 0, 0, 1));
}

struct Counter : MyButtonDelegate {
  void clickOfMyButton(MyButton& b) override {
    ++clicks;
    b.setSelected(!b.isSelected());
  }
  int clicks = 0;
};

TEST(SharedViews, MyButtonReportsTapsToALiveDelegateOnly) {
  testkit::UiProbe probe;
  auto screen = std::make_shared<ui::ViewController>();
  probe.show(screen);
  auto b = std::make_shared<MyButton>(ui::Rect(10, 100, 60, 40));
  screen->view()->addSubview(b);
  probe.tap(b.get());  // no delegate: nothing
  auto d = std::make_shared<Counter>();
  b->setDelegate(d);
  probe.tap(b.get());
  EXPECT_EQ(d->clicks, 1);
  EXPECT_TRUE(b->isSelected());
  d.reset();
  probe.tap(b.get());  // delegate gone
  EXPECT_TRUE(b->isSelected());
}

TEST(SharedViews, SettingHeaderTapsFlipAndReport) {
  ui::Nib::resetRegistry();
  SettingHeaderView::registerNib();
  auto header = ui::Nib::instantiateAs<SettingHeaderView>(SettingHeaderView::kNibName);
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->titleLab(), nullptr);
  ASSERT_NE(header->arrowImgView(), nullptr);
  EXPECT_FALSE(header->isSpread());
  header->tapOfContentView(nullptr);  // no block: only flips
  std::vector<bool> seen;
  header->setBlock([&](bool spread) { seen.push_back(spread); });
  header->tapOfContentView(nullptr);
  header->tapOfContentView(nullptr);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  ui::Nib::resetRegistry();
}

TEST(SharedViews, FillColourAndLayerBorderColour) {
  auto img = imageWithColor(ui::Color::whiteColor());
  EXPECT_EQ(img->size(), (ui::Size{1, 1}));
  EXPECT_EQ(img->pixelAt(0, 0), (ui::Pixel{255, 255, 255, 255}));
  ui::Button b;
  setBackgroundColor(b, ui::Color::redColor(), ui::ControlStateHighlighted);
  EXPECT_EQ(b.backgroundImageForState(ui::ControlStateHighlighted)->pixelAt(0, 0), (ui::Pixel{255, 0, 0, 255}));
  EXPECT_EQ(b.currentBackgroundImage(), nullptr);
  b.setHighlighted(true);
  EXPECT_NE(b.currentBackgroundImage(), nullptr);

  ui::Layer layer;
  EXPECT_FALSE(borderColorFromUIColor(layer).has_value());
  setBorderColorFromUIColor(layer, ui::Color::blueColor());
  EXPECT_EQ(borderColorFromUIColor(layer), ui::Color::blueColor());
  EXPECT_EQ(layer.borderColor, ui::Color::blueColor());
}

}  // namespace
