/*
 * Checks the layer tree, text measuring and the path of touches through the view hierarchy. The
 * layer and label tests work on bare views and need no window. The responder test shows a screen
 * through the probe, because a tap has to be hit-tested in the window before it can climb from a
 * view to the screen that owns it.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/text_field.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

TEST(Layer, ArcMasksAndSublayersAtTheBottom) {
  View v(Rect(0, 0, 100, 100));
  v.layer().cornerRadius = 5;
  v.layer().borderWidth = 1;
  auto mask = std::make_shared<ShapeLayer>();
  mask->path = BezierPath::bezierPathWithArcCenter({50, 50}, 50, 0, 2 * std::numbers::pi, true);
  v.layer().setMask(mask);
  ASSERT_EQ(mask->path.elements().size(), 1u);
  EXPECT_EQ(mask->path.elements()[0].radius, 50);
  EXPECT_EQ(v.layer().frame(), v.frame());  // a view's layer follows the view

  auto top = std::make_shared<Layer>();
  auto preview = std::make_shared<Layer>();
  preview->setFrame(Rect(0, 0, 320, 240));
  v.layer().addSublayer(top);
  // Index 0 is the back, so the preview lands beneath a layer that was added before it.
  v.layer().insertSublayer(preview, 0);
  EXPECT_EQ(v.layer().sublayers().front(), preview);
  EXPECT_EQ(preview->superlayer(), &v.layer());
  preview->removeFromSuperlayer();
  EXPECT_EQ(v.layer().sublayers().size(), 1u);
}

TEST(Label, MeasuresTextAndShrinksToFitWidth) {
  Label l(Rect(0, 0, 100, 20));
  EXPECT_FALSE(l.isUserInteractionEnabled());
  l.setFont(Font::systemFontOfSize(20));
  l.setText("abcd");  // 4 x 11
  EXPECT_EQ(l.sizeThatFits({}), (Size{44, 24}));
  l.setText("同步");
  // Each of these characters is 20 wide, the full font size, against 11 for a Latin letter. Width
  // goes by character, not by UTF-8 byte.
  EXPECT_EQ(l.sizeThatFits({}).width, 40);
  l.setText(std::string(20, 'a'));  // 220 wide
  EXPECT_EQ(l.displayedFontSize(), 20);
  l.setAdjustsFontSizeToFitWidth(true);
  EXPECT_NEAR(l.displayedFontSize(), 20 * 100 / 220.0, 1e-9);
  l.setMinimumScaleFactor(0.6);
  // Fitting 220 into 100 would need about 9.09 points, but the scale factor stops the shrinking at
  // 0.6 * 20 = 12.
  EXPECT_EQ(l.displayedFontSize(), 12);
  // Several lines wrap at the width.
  l.setNumberOfLines(0);
  l.setText("aaaa bbbb cccc");
  // Each word is 44 wide and two with a space are 99, over the limit of 60, so there are three
  // lines of 24. The height of 0 sets no limit.
  EXPECT_EQ(l.sizeThatFits({60, 0}).height, 72);
}

TEST(Responders, TouchesClimbFromTheViewToItsScreenAndTextViewsKeepTheirs) {
  struct Screen : ViewController {
    void touchesBegan(const TouchSet& t, const Event&) override {
      began.push_back(t.front()->locationInView(view().get()));
    }
    std::vector<Point> began;
  };
  testkit::UiProbe probe;
  auto screen = std::make_shared<Screen>();
  probe.show(screen);
  auto panel = make<View>(Rect(0, 100, 320, 200));
  auto image = make<ImageView>(Rect(10, 10, 50, 50));
  panel->addSubview(image);
  screen->view()->addSubview(panel);
  probe.tapAt({20, 120});  // on the image view, which takes no touches: the panel gets it
  ASSERT_EQ(screen->began.size(), 1u);
  // The panel has no handler either, so the touch climbs on to the screen, which reads it in its
  // own view's coordinates.
  EXPECT_EQ(screen->began[0], (Point{20, 120}));
  auto text = make<TextView>(Rect(0, 400, 320, 100));
  screen->view()->addSubview(text);
  EXPECT_TRUE(probe.type(text.get(), "hi"));
  EXPECT_EQ(text->text(), "hi");
  EXPECT_EQ(screen->began.size(), 1u);
  EXPECT_EQ(probe.findByText("hi", screen->view().get()), text.get());
}

}  // namespace
