/*
 * Tests the small view helpers that the screens share: colours from hexadecimal text, a button
 * that reports to a delegate, a collapsible section header, fill images and layer borders. Most
 * tests drive one helper directly; the last puts the header into a real table, where a tap flips a
 * flag in the data source and the reload asks that source again. The nib registry is shared by the
 * whole process, so the tests that use it reset it before and after.
 */
#include <gtest/gtest.h>

#include "platform/ui/storyboard.h"
#include "shell/CALayer+AddUIColor.h"
#include "shell/MyButton.h"
#include "shell/SettingHeaderView.h"
#include "shell/UIButton+FillColor.h"
#include "shell/UIColor+HexString.h"
#include "shell/UITableView+line.h"
#include "platform/ui/gesture_recognizer.h"
#include "testkit/ui/ui_probe.h"

namespace {

TEST(HexString, ParsesSixDigitsInEveryAcceptedSpellingAndRefusesTheRest) {
  const ui::Color want = ui::Color::colorWithRed(0x1A / 255.0, 0x2B / 255.0, 0x3C / 255.0, 1);
  // The spellings cover letter case, the prefixes alone and combined, and white space around the
  // text, with wide and no-break spaces among it. In "0x#1A2B3C" the 0x is taken off first and
  // then the #.
  for (const char* text : {"1a2b3c", "1A2B3C", "#1a2b3c", "0x1A2B3C", "0X1a2b3c", "0x#1A2B3C", " \n1a2b3c\t\r\n ",
                           "\u3000#1a2b3c\u00A0\u2003"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(colorWithHexString(text), want);
  }
  // Refused texts give the clear colour, not black. The order of the prefixes matters: "#0x1A2B3C"
  // loses only its #, which leaves eight characters, and "0x12345" leaves five.
  for (const char* text : {"#123", "12345", "1234567", "#1A2B3C4", "#0x1A2B3C", "", "      ", "0x12345"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(colorWithHexString(text), ui::Color::clearColor());
  }
  // Reading a pair stops at its first character that is not a hexadecimal digit.
  EXPECT_EQ(colorWithHexString("#G1A2ZZ", 0.5), ui::Color::colorWithRed(0, 0xA2 / 255.0, 0, 0.5));
  // Here "1Z" reads as 1, so red is 1/255. In the line above, "G1" gives 0 at once, "A2" gives 162
  // and "ZZ" gives 0.
  EXPECT_EQ(colorWithHexString("1Z2B3C"), ui::Color::colorWithRed(1 / 255.0, 0x2B / 255.0, 0x3C / 255.0, 1));
  // Six characters that are six UTF-16 units: not digits, so black.
  EXPECT_EQ(colorWithHexString("同同同同同同"), ui::Color::colorWithRed(0, 0, 0, 1));
}

// Flipping the selection leaves a trace on the button itself, which can still be read once the
// delegate is gone.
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
  // This was the last owner, so the button must hold its delegate weakly. A call would flip the
  // selection back to false; it stays true.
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
  // The block gets the state after the flip. The header starts closed, the tap without a block
  // opened it, so the next two taps report false and then true.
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
  // The image was set for the highlighted state only, so a button in its normal state has none
  // until it is highlighted.
  EXPECT_EQ(b.currentBackgroundImage(), nullptr);
  b.setHighlighted(true);
  EXPECT_NE(b.currentBackgroundImage(), nullptr);

  ui::Layer layer;
  EXPECT_FALSE(borderColorFromUIColor(layer).has_value());
  setBorderColorFromUIColor(layer, ui::Color::blueColor());
  EXPECT_EQ(borderColorFromUIColor(layer), ui::Color::blueColor());
  EXPECT_EQ(layer.borderColor, ui::Color::blueColor());
}

// An editor's collapsible sections: headers from the nib under "header", tagged 900 + section, a tap
// recogniser added on every showing; the screen keeps the open sections and reloads one section.
class Sections : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  std::vector<bool> open{false, false};
  long numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  // A closed section has no rows but keeps its header, so it can still be tapped open.
  long numberOfRowsInSection(ui::TableView&, long s) override { return open[std::size_t(s)] ? 2 : 0; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return std::make_shared<ui::TableViewCell>();
  }
  double heightForHeaderInSection(ui::TableView&, long) override { return 50; }
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& t, long s) override {
    auto header = std::dynamic_pointer_cast<SettingHeaderView>(t.dequeueReusableHeaderFooterViewWithIdentifier("header"));
    header->titleLab()->setText("section " + std::to_string(s));
    header->setTag(900 + s);
    // Held weakly, since the table keeps the header, the header its recogniser and the recogniser
    // this closure; a strong pointer would close the circle and nothing would be freed.
    std::weak_ptr<ui::TableView> table = std::static_pointer_cast<ui::TableView>(t.shared_from_this());
    header->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this, table](ui::Object* sender) {
      auto* g = static_cast<ui::GestureRecognizer*>(sender);
      // The section is read from the tag at the time of the tap, not captured, because a reused
      // header may by then stand for another section.
      const long section = g->view()->tag() - 900;
      // The flag flips before the reload, since the reload asks the data source for the new number
      // of rows.
      open[std::size_t(section)] = !open[std::size_t(section)];
      if (auto tv = table.lock()) tv->reloadSections({section}, ui::TableViewRowAnimation::None);
    }));
    return header;
  }
};

TEST(SharedViews, SettingHeadersAreReusedTableHeadersThatToggleTheirSectionOnce) {
  ui::Nib::resetRegistry();
  SettingHeaderView::registerNib();
  testkit::UiProbe probe;
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 20, 320, 400));
  table->registerNibForHeaderFooterView(SettingHeaderView::kNibName, "header");
  auto sections = std::make_shared<Sections>();
  table->setDataSource(sections);
  table->setDelegate(sections);
  setExtraCellLineHidden(*table);
  EXPECT_FALSE(table->showsSeparatorsBelowLastRow());
  EXPECT_EQ(table->tableFooterView()->backgroundColor(), ui::Color::clearColor());
  probe.window().addSubview(table);

  auto* header = dynamic_cast<SettingHeaderView*>(table->headerViewForSection(1).get());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->tag(), 901);
  ASSERT_TRUE(probe.tap(header));
  EXPECT_EQ(sections->open, (std::vector<bool>{false, true}));
  EXPECT_EQ(table->numberOfRowsInSection(1), 2);
  // The reloaded section got its header back from the pool, with one more recogniser on it.
  auto* again = dynamic_cast<SettingHeaderView*>(table->headerViewForSection(1).get());
  // The same object came back, so the recogniser of the first showing is still on it beside the
  // new one.
  EXPECT_EQ(again, header);
  EXPECT_EQ(again->gestureRecognizers().size(), 2u);
  ASSERT_TRUE(probe.tap(again));
  // Had both recognisers acted on the one tap, the section would have closed and opened again,
  // leaving true here.
  EXPECT_EQ(sections->open, (std::vector<bool>{false, false}));
  ui::Nib::resetRegistry();
}

}  // namespace
