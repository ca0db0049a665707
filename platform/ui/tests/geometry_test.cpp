#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(AffineTransform, ConcatInvertApply) {
  const auto t = AffineTransform::translation(10, 20);
  const auto r = AffineTransform::rotation(std::numbers::pi / 2);
  // Turn first, then move: (1, 0) turns to (0, 1) on screen, then moves to (10, 21).
  expectNear(r.concat(t).apply(Point{1, 0}), {10, 21});
  // Move first, then turn: (11, 20) turns to (-20, 11).
  expectNear(t.concat(r).apply(Point{1, 0}), {-20, 11});
  const auto m = r.concat(t).scaled(2, 3);
  expectNear(m.inverted().apply(m.apply(Point{3, -7})), {3, -7});
  // A transform that cannot be inverted comes back unchanged.
  const auto flat = AffineTransform::scale(0, 1);
  EXPECT_EQ(flat.inverted(), flat);
  EXPECT_TRUE(AffineTransform::identity().isIdentity());
}

TEST(View, FrameFollowsCenterBoundsAndTransform) {
  View v(Rect(10, 20, 100, 50));
  EXPECT_EQ(v.center(), (Point{60, 45}));
  v.setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  const Rect f = v.frame();
  EXPECT_NEAR(f.minX(), 35, 1e-9);
  EXPECT_NEAR(f.minY(), -5, 1e-9);
  EXPECT_NEAR(f.width(), 50, 1e-9);
  EXPECT_NEAR(f.height(), 100, 1e-9);
  EXPECT_EQ(v.bounds().size, (Size{100, 50}));
}

TEST(View, ConvertsPointsThroughBoundsOriginsAndTransforms) {
  auto root = make<View>(Rect(0, 0, 320, 568));
  auto a = make<View>(Rect(100, 100, 100, 100));
  auto b = make<View>(Rect(10, 10, 20, 20));
  root->addSubview(a);
  a->addSubview(b);
  expectNear(b->convertPoint({0, 0}, root.get()), {110, 110});
  // Moving a's bounds origin scrolls its content: b moves up-left on screen.
  a->setBounds(Rect(5, 30, 100, 100));
  expectNear(b->convertPoint({0, 0}, root.get()), {105, 80});
  // Turning a by a quarter about its centre (150, 150).
  a->setBounds(Rect(0, 0, 100, 100));
  a->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  // b's origin is (10, 10) in a: (-40, -40) from a's centre, turned to (40, -40).
  expectNear(b->convertPoint({0, 0}, root.get()), {190, 110});
  expectNear(b->convertPointFrom({190, 110}, root.get()), {0, 0});
  // Between siblings in different branches.
  auto c = make<View>(Rect(200, 300, 10, 10));
  root->addSubview(c);
  expectNear(c->convertPoint({0, 0}, b.get()), b->convertPointFrom({200, 300}, root.get()));
}

TEST(View, TreeOperationsAndTags) {
  auto root = make<View>();
  auto a = make<View>(), b = make<View>(), c = make<View>();
  a->setTag(1), b->setTag(2), c->setTag(3);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubviewAboveSubview(c, a.get());
  ASSERT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{a, c, b}));
  root->bringSubviewToFront(a.get());
  EXPECT_EQ(root->subviews().back(), a);
  auto inner = make<View>();
  inner->setTag(7);
  b->addSubview(inner);
  EXPECT_EQ(root->viewWithTag(7), inner.get());
  EXPECT_EQ(root->viewWithTag(99), nullptr);
  // Adding to another superview moves the view.
  a->addSubview(inner);
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_EQ(inner->superview(), a.get());
  inner->removeFromSuperview();
  EXPECT_EQ(inner->superview(), nullptr);
  // A view never becomes its own ancestor.
  a->addSubview(inner);
  inner->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
}

TEST(View, DescribeGivesATextTree) {
  auto root = make<View>(Rect(0, 0, 320, 568));
  auto child = make<View>(Rect(1, 2, 3, 4));
  child->setTag(5);
  child->setHidden(true);
  root->addSubview(child);
  EXPECT_EQ(root->describe(), "ui::View (0 0; 320 568)\n  ui::View (1 2; 3 4) tag=5 hidden\n");
}

}  // namespace
