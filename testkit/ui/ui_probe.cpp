/*
 * Drives a ui::Window inside the test process as a person would, with touches, typing and pickers,
 * and reads back what shows. The gestures on a view take a point on it, check that a touch there
 * would reach it, send the touches to the window and run the main queue until idle, so the test
 * sees the settled result. Timed gestures go through touchSequence, which also moves the test
 * clock between steps. The find methods share one depth-first walk of the view tree. Alerts are
 * held by the shared application and not by the window, so the touch methods ask for them
 * separately.
 */
#include "testkit/ui/ui_probe.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <typeinfo>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/keyboard.h"

namespace testkit {
namespace {

// One character (UTF-8 sequence) after another, as keys are pressed.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3, which starts a two-byte letter, is at least 0xC0 but
    // below 0xE0, so n is 2. A stray continuation byte counts as one character, and the next line
    // cuts a sequence that the string ends too early.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

UiProbe::UiProbe() : window_(std::make_shared<ui::Window>()) {
  // The application object and the picker's source types are shared by the whole process, so they
  // are reset both here and in the destructor; otherwise one test's alerts or settings could reach
  // the next.
  ui::Application::sharedApplication().reset();
  ui::ImagePickerController::resetSourceTypes();
  window_->makeKeyAndVisible();
}

UiProbe::~UiProbe() {
  // The local pointer keeps the controller alive until the window has let go of it, so it is not
  // destroyed in the middle of the call.
  if (auto root = window_->rootViewController()) window_->setRootViewController(nullptr);
  ui::Application::sharedApplication().reset();
  ui::ImagePickerController::resetSourceTypes();
}

void UiProbe::advance(double seconds) {
  // Rounded to the nearest tick, not cut off: a difference such as 0.15 - 0.05 is not exact in a
  // double, and truncating could lose a tick.
  time_.advance(std::chrono::round<fnd::Duration>(std::chrono::duration<double>(seconds)));
}

void UiProbe::runUntilIdle() { fnd::MainQueue::main().runUntilIdle(); }

// The timeout is in real time and not on the test clock. A failure is recorded without ending the
// test, so a caller that cannot go on without the condition must look at the result.
bool UiProbe::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  if (fnd::MainQueue::main().runUntil(done, realTimeout)) return true;
  ADD_FAILURE() << "run until: the condition did not hold within " << realTimeout.count() << " ms\n" << describe();
  return false;
}

std::shared_ptr<ui::NavigationController> UiProbe::show(std::shared_ptr<ui::ViewController> root) {
  auto nav = std::make_shared<ui::NavigationController>(std::move(root));
  setRoot(nav);
  return nav;
}

// Runs the queue after the change, so work that the new screen posts while it appears is done
// before the test looks at it.
void UiProbe::setRoot(std::shared_ptr<ui::ViewController> root) {
  window_->setRootViewController(std::move(root));
  runUntilIdle();
}

// Null when the root is another kind of controller. The pointer is borrowed from the window's root
// and must not be kept past a change of root.
ui::NavigationController* UiProbe::navigation() const {
  auto root = window_->rootViewController();
  return dynamic_cast<ui::NavigationController*>(root.get());
}

// Follows the presented controllers to the front one first and only then looks into a navigation
// stack. With screens A and B pushed and M presented over them the result is M; with nothing
// presented it is B.
std::shared_ptr<ui::ViewController> UiProbe::topScreen() const {
  auto front = window_->rootViewController();
  while (front && front->presentedViewController()) front = front->presentedViewController();
  if (auto* nav = dynamic_cast<ui::NavigationController*>(front.get())) return nav->topViewController();
  return front;
}

// Gives the last controller in the chain of presented ones, or null when there is no root or
// nothing is presented.
std::shared_ptr<ui::ViewController> UiProbe::presentedScreen() const {
  auto root = window_->rootViewController();
  std::shared_ptr<ui::ViewController> shown;
  for (auto p = root ? root->presentedViewController() : nullptr; p; p = p->presentedViewController()) shown = p;
  return shown;
}

bool UiProbe::pickImage(ui::ImagePtr image) {
  // The cast gives null both when nothing is presented and when the front screen is not a picker,
  // so one failure covers both, as well as a picker that refuses the image.
  auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(presentedScreen());
  if (!picker || !picker->pick(std::move(image))) {
    ADD_FAILURE() << "pick image: no image picker is up";
    return false;
  }
  runUntilIdle();
  return true;
}

bool UiProbe::cancelImagePicker() {
  auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(presentedScreen());
  if (!picker || !picker->cancel()) {
    ADD_FAILURE() << "cancel image picker: no image picker is up";
    return false;
  }
  runUntilIdle();
  return true;
}

void UiProbe::enterBackground() {
  ui::Application::sharedApplication().enterBackground();
  runUntilIdle();
}

void UiProbe::enterForeground() {
  ui::Application::sharedApplication().enterForeground();
  runUntilIdle();
}

std::vector<std::string> UiProbe::stackClassNames() const {
  std::vector<std::string> out;
  if (auto* nav = navigation()) {
    for (auto& vc : nav->viewControllers()) {
      // The class of the screen's root view says little; name the screen by its own type.
      const ui::ViewController& screen = *vc;
      // Applied to a reference to a polymorphic object, typeid gives the dynamic type, so a
      // derived screen is named by its own class.
      const char* mangled = typeid(screen).name();
      int status = 0;
      char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
      // The name is copied into the list before the buffer is freed. __cxa_demangle allocates with
      // malloc, hence std::free; when it fails, the mangled name is used and freeing null does
      // nothing.
      out.push_back(status == 0 && d ? d : mangled);
      std::free(d);
    }
  }
  return out;
}

std::size_t UiProbe::stackDepth() const {
  auto* nav = navigation();
  return nav ? nav->viewControllers().size() : 0;
}

// Visits a view before its subviews and ends the whole walk as soon as visit returns true. A null
// root means the window.
void UiProbe::walk(ui::View* root, const std::function<bool(ui::View*)>& visit) const {
  std::function<bool(ui::View*)> rec = [&](ui::View* v) {
    if (visit(v)) return true;
    for (auto& s : v->subviews()) {
      if (rec(s.get())) return true;
    }
    return false;
  };
  rec(root ? root : window_.get());
}

// Since parents come before children, a container that matches wins over a matching view inside
// it. Visibility is not looked at, so a hidden view can be the result; null means no match.
ui::View* UiProbe::first(ui::View* root, const std::function<bool(ui::View*)>& match) const {
  ui::View* found = nullptr;
  walk(root, [&](ui::View* v) {
    if (!match(v)) return false;
    found = v;
    return true;
  });
  return found;
}

ui::View* UiProbe::findByTag(long tag, ui::View* root) const {
  return first(root, [&](ui::View* v) { return v->tag() == tag; });
}

ui::View* UiProbe::findByText(const std::string& text, ui::View* root) const {
  return first(root, [&](ui::View* v) { return v->shownText() == text; });
}

ui::View* UiProbe::findByImage(const std::string& name, ui::View* root) const {
  return first(root, [&](ui::View* v) {
    auto img = v->shownImage();
    return img && img->name() == name;
  });
}

ui::View* UiProbe::findByClassName(const std::string& name, ui::View* root) const {
  return first(root, [&](ui::View* v) { return v->className() == name; });
}

// The result is in window coordinates, as hitTest and sendTouch on the window expect. It is the
// middle of the bounds, so gestures that use it depend on that one spot being uncovered.
ui::Point UiProbe::windowCenterOf(ui::View* v) const {
  const ui::Rect b = v->bounds();
  return v->convertPoint(b.center(), nullptr);
}

// An alert is not part of the window's view tree, so a hit test would not notice it. Records the
// failure itself, which lets callers just return false.
bool UiProbe::blockedByAlert(const char* action) const {
  auto a = alert();
  if (!a) return false;
  ADD_FAILURE() << action << ": the alert \"" << a->title() << "\" is up and takes every touch";
  return true;
}

// The loop does not stop at the first match: when several are showing, the last in findAll's order
// is returned. bubbleMenu() follows the same rule.
ui::ProgressIndicatorView* UiProbe::progressIndicator(ui::View* root) const {
  ui::ProgressIndicatorView* front = nullptr;
  for (auto* indicator : findAll<ui::ProgressIndicatorView>(root))
    if (indicator->isShowing()) front = indicator;
  return front;
}

ui::BubbleMenu* UiProbe::bubbleMenu(ui::View* root) const {
  ui::BubbleMenu* front = nullptr;
  for (auto* menu : findAll<ui::BubbleMenu>(root))
    if (menu->isShowing()) front = menu;
  return front;
}

bool UiProbe::tapBubble(std::size_t index, ui::View* root) {
  auto* menu = bubbleMenu(root);
  // The menu is tested before its bubbles are counted, so no menu and an index past the end share
  // one failure. The bubble then still has to pass the checks in tap().
  if (!menu || index >= menu->bubbles().size()) {
    ADD_FAILURE() << "tap bubble " << index << ": no bubble menu with that bubble is showing\n" << describe();
    return false;
  }
  return tap(menu->bubbles()[index].get());
}

// Makes the same checks as tap() but records no failure, so a test can also use it to assert that
// a view cannot be touched. Null gives false, which is why the gesture methods need no null test
// of their own.
bool UiProbe::isTappable(ui::View* v) const {
  if (!v || v->window() != window_.get() || alert()) return false;
  ui::View* hit = window_->hitTest(windowCenterOf(v), nullptr);
  return reaches(hit, v);
}

// Decides whether a touch that lands on hit counts as one on v. A hit on v or inside it counts,
// such as the label within a button. The other case is a label without interaction in a row: the
// hit test gives the row, and the label counts as long as it shows.
bool UiProbe::reaches(ui::View* hit, ui::View* v) const {
  if (!hit) return false;
  if (hit->isDescendantOfView(v)) return true;
  // A view that takes no touches itself (a label in a row) passes the finger to the view below it:
  // a tap there counts when nothing else covers it and it shows.
  if (!v->isDescendantOfView(hit) || v->isUserInteractionEnabled()) return false;
  // Starts at v and stops short of hit, which the hit test has already accepted. One hidden or
  // nearly transparent view in between hides v as well, however v itself is set.
  for (ui::View* w = v; w && w != hit; w = w->superview()) {
    if (w->isHidden() || w->alpha() < 0.01) return false;
  }
  return true;
}

// The checks run from the plainest cause to the least plain, so the failure names the real one: no
// view, not in this window, an alert in front, or something covering the centre. The point that
// was tested is then the point touched.
bool UiProbe::tap(ui::View* v) {
  if (!v) {
    ADD_FAILURE() << "tap: no view\n" << describe();
    return false;
  }
  if (v->window() != window_.get()) {
    ADD_FAILURE() << "tap: " << v->className() << " is not in the window";
    return false;
  }
  if (blockedByAlert("tap")) return false;
  const ui::Point p = windowCenterOf(v);
  ui::View* hit = window_->hitTest(p, nullptr);
  if (!reaches(hit, v)) {
    ADD_FAILURE() << "tap: " << v->className() << " cannot be touched (hidden, disabled, transparent or covered by "
                  << (hit ? hit->className() : std::string("nothing")) << ")\n"
                  << describe();
    return false;
  }
  tapAt(p);
  return true;
}

// Touches whatever lies at the point, without checks or recorded failures, and returns the view
// that took the first touch. The queue runs before the return, so the tap may already have taken
// that view off the screen.
ui::View* UiProbe::tapAt(ui::Point p) {
  ui::View* hit = window_->sendTouch(ui::TouchPhase::Began, p);
  window_->sendTouch(ui::TouchPhase::Ended, p);
  runUntilIdle();
  return hit;
}

// Sends all points without moving the test clock, unlike touchSequence, so code that measures time
// sees an instant drag. A single point makes a tap, and an empty list sends nothing and gives
// null.
ui::View* UiProbe::drag(const std::vector<ui::Point>& points) {
  if (points.empty()) return nullptr;
  ui::View* hit = window_->sendTouch(ui::TouchPhase::Began, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) window_->sendTouch(ui::TouchPhase::Moved, points[i]);
  window_->sendTouch(ui::TouchPhase::Ended, points.back());
  runUntilIdle();
  return hit;
}

// Step times count from the start of the gesture, so only the difference is advanced: steps at 0,
// 0.05 and 0.15 move the clock by 0.05 and then by 0.1. A step that is not later than the one
// before is sent at once. The result joins the hit views of all the steps in order.
std::vector<ui::View*> UiProbe::touchSequence(const std::vector<TouchStep>& steps) {
  std::vector<ui::View*> hits;
  double at = 0;
  for (auto& step : steps) {
    if (step.at > at) {
      advance(step.at - at);
      at = step.at;
    }
    auto h = window_->sendTouches(step.fingers);
    hits.insert(hits.end(), h.begin(), h.end());
    // Lets work that the touches posted finish before the clock moves on or the next fingers
    // arrive.
    runUntilIdle();
  }
  return hits;
}

namespace {
using Phase = ui::TouchPhase;
}

bool UiProbe::longPress(ui::View* v, double seconds) {
  if (!isTappable(v)) {
    ADD_FAILURE() << "long press: the view cannot be touched\n" << describe();
    return false;
  }
  const ui::Point p = windowCenterOf(v);
  // The clock moves while the finger is still down, so a timer shorter than the given seconds
  // comes due before the lift.
  touchSequence({{0, {{0, Phase::Began, p}}}, {seconds, {{0, Phase::Ended, p}}}});
  return true;
}

bool UiProbe::doubleTap(ui::View* v) {
  if (!isTappable(v)) {
    ADD_FAILURE() << "double tap: the view cannot be touched\n" << describe();
    return false;
  }
  const ui::Point p = windowCenterOf(v);
  // Two taps of 0.05 s each with 0.1 s between them, at the same point.
  touchSequence({{0, {{0, Phase::Began, p}}},
                 {0.05, {{0, Phase::Ended, p}}},
                 {0.15, {{0, Phase::Began, p}}},
                 {0.2, {{0, Phase::Ended, p}}}});
  return true;
}

bool UiProbe::swipe(ui::View* v, unsigned direction, double distance) {
  if (!isTappable(v)) {
    ADD_FAILURE() << "swipe: the view cannot be touched\n" << describe();
    return false;
  }
  double dx = 0, dy = 0;
  // The direction is a set of bits. Two axes together give a diagonal that moves the full distance
  // along each; of two opposite bits the later test wins, so left beats right and down beats up.
  if (direction & ui::SwipeGestureRecognizerDirectionRight) dx = 1;
  if (direction & ui::SwipeGestureRecognizerDirectionLeft) dx = -1;
  if (direction & ui::SwipeGestureRecognizerDirectionUp) dy = -1;
  if (direction & ui::SwipeGestureRecognizerDirectionDown) dy = 1;
  const ui::Point c = windowCenterOf(v);
  // Starts half the distance before the centre, so the path is centred on the view. A swipe left
  // of 100 around x = 160 starts at 210, passes 185, 160 and 135, and ends at 110.
  const ui::Point from{c.x - dx * distance / 2, c.y - dy * distance / 2};
  std::vector<TouchStep> steps{{0, {{0, Phase::Began, from}}}};
  for (int i = 1; i <= 4; ++i) {
    steps.push_back({0.05 * i, {{0, Phase::Moved, {from.x + dx * distance * i / 4, from.y + dy * distance * i / 4}}}});
  }
  // The last move is also at 0.2 s, so the finger lifts without a pause after moving.
  steps.push_back({0.2, {{0, Phase::Ended, {from.x + dx * distance, from.y + dy * distance}}}});
  touchSequence(steps);
  return true;
}

// Two fingers start 50 to the left and right of the centre and move evenly to 50 * scale. With
// scale 2 the half distance goes 50, 62.5, 75, 87.5, 100; a scale below 1 draws them together.
// Only the centre is checked beforehand, so in a narrow view the fingers may start outside it.
bool UiProbe::pinch(ui::View* v, double scale) {
  if (!isTappable(v)) {
    ADD_FAILURE() << "pinch: the view cannot be touched\n" << describe();
    return false;
  }
  const ui::Point c = windowCenterOf(v);
  auto at = [&](double half, int finger) { return ui::Point{c.x + (finger ? half : -half), c.y}; };
  std::vector<TouchStep> steps{{0, {{0, Phase::Began, at(50, 0)}, {1, Phase::Began, at(50, 1)}}}};
  for (int i = 1; i <= 4; ++i) {
    const double half = 50 + (50 * scale - 50) * i / 4;
    steps.push_back({0.05 * i, {{0, Phase::Moved, at(half, 0)}, {1, Phase::Moved, at(half, 1)}}});
  }
  steps.push_back({0.25, {{0, Phase::Ended, at(50 * scale, 0)}, {1, Phase::Ended, at(50 * scale, 1)}}});
  touchSequence(steps);
  return true;
}

// Moves in n even steps of 0.1 s and lifts 0.05 s after the last one. With dx = 100 and n = 4 the
// finger goes 25 at a time and lifts at 0.45 s. With n = 0 there is no move at all, only a lift at
// the far point.
bool UiProbe::pan(ui::View* v, double dx, double dy, int n) {
  if (!isTappable(v)) {
    ADD_FAILURE() << "pan: the view cannot be touched\n" << describe();
    return false;
  }
  const ui::Point from = windowCenterOf(v);
  std::vector<TouchStep> steps{{0, {{0, Phase::Began, from}}}};
  for (int i = 1; i <= n; ++i) steps.push_back({0.1 * i, {{0, Phase::Moved, {from.x + dx * i / n, from.y + dy * i / n}}}});
  steps.push_back({0.1 * n + 0.05, {{0, Phase::Ended, {from.x + dx, from.y + dy}}}});
  touchSequence(steps);
  return true;
}

// Looks for a place on the row where a touch selects the row itself rather than a button or switch
// in it. The row is scrolled into view first, since the touch needs a cell that is laid out in the
// window.
bool UiProbe::tapRow(ui::TableView* table, ui::IndexPath path) {
  if (!table || !isTappable(table)) {
    ADD_FAILURE() << "tap row: the table cannot be touched\n" << describe();
    return false;
  }
  if (path.row >= table->numberOfRowsInSection(path.section)) {
    ADD_FAILURE() << "tap row: the table has no row " << ui::describe(path);
    return false;
  }
  // As a finger would scroll first: no move when the row already shows clear of the bars.
  table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::None, false);
  auto cell = table->cellForRowAtIndexPath(path);
  if (!cell) {
    ADD_FAILURE() << "tap row: row " << ui::describe(path) << " does not show";
    return false;
  }
  const ui::Rect b = cell->bounds();
  // Tries the middle, then near both ends, then the quarters, all at half height: on a row 320
  // wide that is 160, 8, 312, 80 and 240. The first spot that hits this cell and no control is
  // used.
  for (double x : {b.midX(), b.minX() + 8, b.maxX() - 8, b.minX() + b.width() / 4, b.minX() + b.width() * 3 / 4}) {
    const ui::Point p = cell->convertPoint({x, b.midY()}, nullptr);
    ui::View* hit = window_->hitTest(p, nullptr);
    if (!hit || !hit->isDescendantOfView(cell.get())) continue;
    bool onControl = false;
    // Climbs from the hit view to the cell, because the hit may be a plain view inside a control.
    for (ui::View* v = hit; v && v != cell.get(); v = v->superview()) onControl = onControl || dynamic_cast<ui::Control*>(v);
    if (onControl) continue;
    tapAt(p);
    return true;
  }
  ADD_FAILURE() << "tap row: no free spot on row " << ui::describe(path) << "\n" << describe();
  return false;
}

bool UiProbe::tapItem(ui::CollectionView* cv, ui::IndexPath path) {
  if (!cv || !isTappable(cv)) {
    ADD_FAILURE() << "tap item: the collection cannot be touched\n" << describe();
    return false;
  }
  auto cell = cv->cellForItemAtIndexPath(path);
  if (!cell) {
    const ui::Rect f = cv->frameForItemAtIndexPath(path);
    const ui::Point lo = cv->minimumContentOffset(), hi = cv->maximumContentOffset();
    // Puts the item's top edge at the top of the view, held within the scroll limits: an item at
    // 900 with a largest offset of 700 scrolls to 700. The horizontal offset stays as it is.
    cv->setContentOffset({cv->contentOffset().x, std::clamp(f.minY(), lo.y, hi.y)});
    cell = cv->cellForItemAtIndexPath(path);
  }
  if (!cell) {
    ADD_FAILURE() << "tap item: item " << ui::describe(path) << " does not show";
    return false;
  }
  return tap(cell.get());
}

bool UiProbe::pullToRefresh(ui::ScrollView* sv) {
  if (!sv || !isTappable(sv)) {
    ADD_FAILURE() << "pull to refresh: the list cannot be touched\n" << describe();
    return false;
  }
  // Starts 10 below the top edge of the visible part. The list is not scrolled to its top first,
  // so the pull begins from wherever it stands.
  const ui::Point from = sv->convertPoint({sv->bounds().midX(), sv->bounds().minY() + 10}, nullptr);
  std::vector<TouchStep> steps{{0, {{0, Phase::Began, from}}}};
  // Six moves of 20 bring the finger 120 down in 0.6 s; it then rests for 0.1 s before it lifts.
  for (int i = 1; i <= 6; ++i) steps.push_back({0.1 * i, {{0, Phase::Moved, {from.x, from.y + 20.0 * i}}}});
  steps.push_back({0.7, {{0, Phase::Ended, {from.x, from.y + 120}}}});
  touchSequence(steps);
  return true;
}

// Turns one wheel by dragging it, as a finger would. True means the drag was sent; the row that
// the wheel settled on is not read back, so a test should check it.
bool UiProbe::pickRow(ui::PickerView* picker, long row, long component) {
  if (!picker || !isTappable(picker)) {
    ADD_FAILURE() << "pick: the picker cannot be touched\n" << describe();
    return false;
  }
  if (row < 0 || row >= picker->numberOfRowsInComponent(component)) {
    ADD_FAILURE() << "pick: component " << component << " has no row " << row;
    return false;
  }
  const ui::Rect wheel = picker->rectForComponent(component);
  const double h = picker->rowHeightForComponent(component);
  // The wheel follows the finger, so an earlier row needs a drag down. From row 5 to row 2 with a
  // height of 40, dy is 120: the finger starts 40 above the middle and ends 80 below it.
  const double dy = double(picker->selectedRowInComponent(component) - row) * h;
  // Start above or below the middle so the whole drag stays over the picker where it can.
  const double startY = picker->bounds().midY() - (dy > 0 ? h : -h);
  const ui::Point from = picker->convertPoint({wheel.midX(), startY}, nullptr);
  std::vector<TouchStep> steps{{0, {{0, Phase::Began, from}}}};
  for (int i = 1; i <= 4; ++i) steps.push_back({0.1 * i, {{0, Phase::Moved, {from.x, from.y + dy * i / 4}}}});
  steps.push_back({0.5, {{0, Phase::Ended, {from.x, from.y + dy}}}});
  // Without this case the finger would go down and up on one spot, which is a tap and no drag.
  if (dy == 0) {
    // Already there: a drag away and back settles on it again.
    steps = {{0, {{0, Phase::Began, from}}},
             {0.1, {{0, Phase::Moved, {from.x, from.y + 2 * h}}}},
             {0.2, {{0, Phase::Moved, from}}},
             {0.3, {{0, Phase::Ended, from}}}};
  }
  touchSequence(steps);
  return true;
}

bool UiProbe::pickTime(ui::DatePicker* picker, int hour, int minute) {
  if (!picker) {
    ADD_FAILURE() << "pick time: no date picker";
    return false;
  }
  // Hour and minute are used as row numbers, so this relies on wheels whose rows start at 0 and go
  // up by one. The minute wheel is left alone when the hour fails.
  return pickRow(&picker->wheels(), hour, 0) && pickRow(&picker->wheels(), minute, 1);
}

// Takes the first label with text in each visible cell. A cell without one gives an empty string,
// so the positions in the list still match the visible cells; rows scrolled out of view are not
// included.
std::vector<std::string> UiProbe::rowTexts(ui::TableView* table) const {
  std::vector<std::string> out;
  if (!table) return out;
  for (auto& cell : table->visibleCells()) {
    std::string text;
    for (auto* label : findAll<ui::Label>(cell->contentView().get())) {
      if (!label->text().empty()) {
        text = label->text();
        break;
      }
    }
    out.push_back(text);
  }
  return out;
}

ui::SlideNavigationController* UiProbe::slideNavigation() const {
  return dynamic_cast<ui::SlideNavigationController*>(window_->rootViewController().get());
}

// Drags across 65% of the window's width, away from the menu's side. At a width of 400 the left
// menu is opened by a drag from 60 to 320 and the right one by a drag from 340 to 80.
bool UiProbe::revealMenu(ui::MenuSide side) {
  auto* slide = slideNavigation();
  if (!slide) {
    ADD_FAILURE() << "reveal menu: the window's root is no slide navigation controller";
    return false;
  }
  const double w = window_->bounds().width(), y = window_->bounds().midY();
  const bool left = side == ui::MenuSide::Left;
  const ui::Point from{left ? w * 0.15 : w * 0.85, y};
  const double dx = (left ? 1 : -1) * w * 0.65;
  std::vector<TouchStep> steps{{0, {{0, Phase::Began, from}}}};
  for (int i = 1; i <= 5; ++i) steps.push_back({0.05 * i, {{0, Phase::Moved, {from.x + dx * i / 5, y}}}});
  steps.push_back({0.3, {{0, Phase::Ended, {from.x + dx, y}}}});
  touchSequence(steps);
  // Moves the clock past the opening animation before the menu's state is read. A menu that did
  // not open gives false without a recorded failure.
  advance(ui::SlideNavigationController::kMenuAnimationDuration);
  return slide->isMenuOpen() && slide->visibleMenuSide() == side;
}

// Taps the first view with exactly this text, hidden ones included, so an earlier hidden match
// makes the tap fail even if a later one shows. Pass a root to narrow the search.
bool UiProbe::tapText(const std::string& text, ui::View* root) {
  auto* v = findByText(text, root);
  if (!v) {
    ADD_FAILURE() << "tap: no view shows \"" << text << "\"\n" << describe();
    return false;
  }
  return tap(v);
}

bool UiProbe::tapTag(long tag, ui::View* root) {
  auto* v = findByTag(tag, root);
  if (!v) {
    ADD_FAILURE() << "tap: no view tagged " << tag << "\n" << describe();
    return false;
  }
  return tap(v);
}

// Gives the field focus if it has none, then enters the text one character at a time. A field that
// is already being edited is not tapped again.
bool UiProbe::type(ui::TextField* field, const std::string& text) {
  if (!field) {
    ADD_FAILURE() << "type: no text field";
    return false;
  }
  // The fields of an alert that is up are not in the window; a tap on them focuses them all the same.
  bool inAlert = false;
  if (auto a = alert()) {
    for (auto& f : a->textFields()) inAlert = inAlert || f.get() == field;
  }
  // tap() would refuse this field, both because it is outside the window and because an alert is
  // up, so the focus is set directly.
  if (inAlert && !field->isFirstResponder()) field->becomeFirstResponder();
  if (!field->isFirstResponder() && !tap(field)) return false;
  // Being tapped does not prove that editing began, since the field may decline it; without this
  // test the characters would go to a field without focus.
  if (!field->isFirstResponder()) {
    ADD_FAILURE() << "type: the text field did not begin editing";
    return false;
  }
  // One call per character, so code that reacts to each change, such as a length limit, runs as
  // often as it would for real keys.
  for (auto& c : characters(text)) field->insertText(c);
  runUntilIdle();
  return true;
}

// Works as for a text field but has no path for alerts: a view without focus must pass tap(),
// which fails while an alert is up.
bool UiProbe::type(ui::TextView* view, const std::string& text) {
  if (!view) {
    ADD_FAILURE() << "type: no text view";
    return false;
  }
  if (!view->isFirstResponder() && !tap(view)) return false;
  if (!view->isFirstResponder()) {
    ADD_FAILURE() << "type: the text view did not begin editing";
    return false;
  }
  for (auto& c : characters(text)) view->insertText(c);
  runUntilIdle();
  return true;
}

// A null field gives false without a recorded failure; a failed tap records its own. A count of
// zero or less deletes nothing.
bool UiProbe::deleteBackward(ui::TextField* field, int count) {
  if (!field || (!field->isFirstResponder() && !tap(field))) return false;
  for (int i = 0; i < count; ++i) field->deleteBackward();
  runUntilIdle();
  return true;
}

// Does not give the field focus itself, so call it after type() or a tap.
bool UiProbe::pressReturn(ui::TextField* field) {
  if (!field || !field->isFirstResponder()) {
    ADD_FAILURE() << "return key: the field is not being edited";
    return false;
  }
  field->returnKey();
  runUntilIdle();
  return true;
}

void UiProbe::endEditing() {
  window_->endEditing(true);
  runUntilIdle();
}

// Drags the thumb from the place of the slider's present value to that of the new one, without
// moving the clock.
bool UiProbe::slide(ui::Slider* slider, double value, bool liftInside) {
  if (!slider || !isTappable(slider)) {
    ADD_FAILURE() << "slide: the slider cannot be touched\n" << describe();
    return false;
  }
  const double y = slider->bounds().midY();
  const ui::Point from = slider->convertPoint({slider->positionForValue(slider->value()), y}, nullptr);
  const ui::Point to = slider->convertPoint({slider->positionForValue(value), y}, nullptr);
  // To lift outside, the finger goes 40 below the slider at the same x, so only its height changes
  // after the value is reached.
  const ui::Point lift =
      liftInside ? to : slider->convertPoint({slider->positionForValue(value), slider->bounds().maxY() + 40}, nullptr);
  window_->sendTouch(ui::TouchPhase::Began, from);
  window_->sendTouch(ui::TouchPhase::Moved, to);
  if (!liftInside) window_->sendTouch(ui::TouchPhase::Moved, lift);
  window_->sendTouch(ui::TouchPhase::Ended, lift);
  runUntilIdle();
  return true;
}

bool UiProbe::tapBarItem(const std::shared_ptr<ui::BarButtonItem>& item, const char* which) {
  // Needed here because bar items are not found by a hit test, so nothing else would stop a tap
  // behind an alert.
  if (blockedByAlert("tap bar button")) return false;
  auto* nav = navigation();
  if (!nav || nav->isNavigationBarHidden() || !item) {
    ADD_FAILURE() << "tap: no " << which << " bar button shows";
    return false;
  }
  if (item->kind() == ui::BarButtonItem::Kind::CustomView) {
    // The bar lays out no item views here; a custom control gets the events a tap gives it.
    auto* control = dynamic_cast<ui::Control*>(item->customView().get());
    // Sending the events directly goes past the touch handling, so a disabled control has to be
    // ruled out by hand.
    if (!control || !control->isEnabled()) {
      ADD_FAILURE() << "tap: the " << which << " bar item's view takes no taps";
      return false;
    }
    control->sendActionsForControlEvents(ui::ControlEventTouchDown);
    control->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  } else if (!item->tap()) {
    ADD_FAILURE() << "tap: the " << which << " bar button is disabled or has no action";
    return false;
  }
  runUntilIdle();
  return true;
}

bool UiProbe::tapLeftBarButton() {
  auto* nav = navigation();
  // Without a navigation controller a null item is passed on, so that tapBarItem reports the
  // failure.
  return tapBarItem(nav ? nav->visibleLeftBarButtonItem() : nullptr, "left");
}

bool UiProbe::tapRightBarButton() {
  auto* nav = navigation();
  return tapBarItem(nav ? nav->visibleRightBarButtonItem() : nullptr, "right");
}

std::shared_ptr<ui::Alert> UiProbe::alert() const { return ui::Application::sharedApplication().topAlert(); }

std::size_t UiProbe::alertCount() const { return ui::Application::sharedApplication().visibleAlerts().size(); }

// An empty string can mean no alert or an alert without a title; alert() tells them apart. The
// same goes for alertMessage().
std::string UiProbe::alertTitle() const {
  auto a = alert();
  return a ? a->title() : std::string();
}

std::string UiProbe::alertMessage() const {
  auto a = alert();
  return a ? a->message() : std::string();
}

bool UiProbe::tapAlertButton(const std::string& title) {
  // Only the top alert is asked. The local pointer keeps it alive even if the tap takes it down.
  auto a = alert();
  if (!a || !a->tapButtonWithTitle(title)) {
    ADD_FAILURE() << "alert: no button \"" << title << "\" is up";
    return false;
  }
  runUntilIdle();
  return true;
}

bool UiProbe::tapAlertButtonAtIndex(std::size_t index) {
  auto a = alert();
  if (!a || !a->tapButtonAtIndex(index)) {
    ADD_FAILURE() << "alert: no button " << index << " is up";
    return false;
  }
  runUntilIdle();
  return true;
}

// Reads the progress display from its four views, found by class name. If one is missing or of
// another type, the default state is returned with installed false, so the code below can use all
// four.
HudState UiProbe::hud() const {
  HudState s;
  auto* plate = findByClassName("YzdHUDBackgroundView");
  auto* label = dynamic_cast<ui::Label*>(findByClassName("YzdHUDLabel"));
  auto* image = dynamic_cast<ui::ImageView*>(findByClassName("YzdHUDImageView"));
  auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(findByClassName("YzdHUDIndicator"));
  s.installed = plate && label && image && spinner;
  if (!s.installed) return s;
  // The views may stay in the tree while nothing shows, so the plate's alpha decides and not its
  // presence.
  s.showing = plate->alpha() != 0;
  s.busy = spinner->isAnimating();
  s.text = label->text();
  // Filled only when an image is set and not fully transparent, so a leftover image that has been
  // faded out is not reported.
  if (image->image() && image->alpha() != 0) s.imageName = image->image()->name();
  return s;
}

}  // namespace testkit
