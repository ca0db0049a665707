/*
 * Feeds touch sequences to gesture recognisers and checks which of them report, in which states
 * and at what time. The fixture puts a Pad straight into the probe's window; add() attaches a
 * recogniser whose action writes to the shared Log, while the Pad keeps its own list of the touch
 * callbacks it gets. Comparing the two shows who won a touch. Time is virtual, so a test must
 * advance it before a waiting recogniser can decide, and tests that run several gestures clear the
 * log between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;
using State = GestureRecognizerState;
using Phase = TouchPhase;

namespace {

// A plain view that notes the touches it hears.
class Pad : public View {
 public:
  using View::View;
  // One entry per callback, however many touches the set holds.
  std::vector<std::string> heard;
  void touchesBegan(const TouchSet&, const Event&) override { heard.push_back("began"); }
  void touchesMoved(const TouchSet&, const Event&) override { heard.push_back("moved"); }
  void touchesEnded(const TouchSet&, const Event&) override { heard.push_back("ended"); }
  void touchesCancelled(const TouchSet&, const Event&) override { heard.push_back("cancelled"); }
};

// Notes every state a recogniser reports through its action.
struct Log {
  std::vector<std::pair<std::string, State>> entries;
  ActionFn note(const std::string& name) {
    return [this, name](Object* sender) {
      // The state is read while the action runs, since the recogniser is back at Possible once the
      // gesture is over. The closure keeps a pointer to this Log, which must therefore outlive any
      // reporting.
      entries.emplace_back(name, static_cast<GestureRecognizer*>(sender)->state());
    };
  }
  // Drops the states, for tests that ask who reported and how often. A continuous gesture repeats
  // its name once per reported state.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.first);
    return out;
  }
};

// The members are public because the case table's install lambdas reach them through a Gestures
// reference, which protected access would not allow from a derived test class.
class Gestures : public ::testing::Test {
 public:
  void SetUp() override {
    pad = std::make_shared<Pad>(Rect(0, 100, 320, 300));
    probe.window().addSubview(pad);
  }
  // Attaches to the pad unless another view is given. The returned pointer lets the caller
  // configure the recogniser afterwards.
  template <class G>
  std::shared_ptr<G> add(const std::string& name, View* on = nullptr) {
    auto g = std::make_shared<G>(log.note(name));
    (on ? on : pad.get())->addGestureRecognizer(g);
    return g;
  }
  // In window coordinates, as touch sequences need: the pad's centre (160, 150) plus its origin
  // (0, 100) gives (160, 250).
  Point center() const { return pad->convertPoint(pad->bounds().center(), nullptr); }

  testkit::UiProbe probe;
  std::shared_ptr<Pad> pad;
  Log log;
};

TEST_F(Gestures, EachKindRecognisesItsOwnTouchSequence) {
  struct Case {
    const char* name;
    std::function<void(Gestures&)> install;
    std::function<void(testkit::UiProbe&, View*)> perform;
    std::vector<State> expected;
  };
  // Taps and swipes report once, with Ended. Pans, pinches and long presses report Began, then any
  // changes, then Ended: a pan in three steps gives Began, two Changed and Ended. An empty list
  // means the gesture must stay silent. The first swipe case sets no direction, so it also pins
  // right as the default.
  const std::vector<Case> cases = {
      {"tap", [](Gestures& t) { t.add<TapGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.tap(v); }, {State::Ended}},
      {"swipe right",
       [](Gestures& t) { t.add<SwipeGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.swipe(v, SwipeGestureRecognizerDirectionRight); }, {State::Ended}},
      {"swipe up",
       [](Gestures& t) { t.add<SwipeGestureRecognizer>("g")->setDirection(SwipeGestureRecognizerDirectionUp); },
       [](testkit::UiProbe& p, View* v) { p.swipe(v, SwipeGestureRecognizerDirectionUp); }, {State::Ended}},
      {"swipe in the wrong direction",
       [](Gestures& t) { t.add<SwipeGestureRecognizer>("g")->setDirection(SwipeGestureRecognizerDirectionDown); },
       [](testkit::UiProbe& p, View* v) { p.swipe(v, SwipeGestureRecognizerDirectionLeft); }, {}},
      {"slow drag is no swipe",
       [](Gestures& t) { t.add<SwipeGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.pan(v, 120, 0, 20); }, {}},
      {"long press",
       [](Gestures& t) { t.add<LongPressGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.longPress(v, 1.0); }, {State::Began, State::Ended}},
      {"pinch out",
       [](Gestures& t) { t.add<PinchGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.pinch(v, 2.0); },
       {State::Began, State::Changed, State::Changed, State::Changed, State::Ended}},
      {"pan",
       [](Gestures& t) { t.add<PanGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.pan(v, 0, 60, 3); },
       {State::Began, State::Changed, State::Changed, State::Ended}},
      {"drag past the tap's tolerance is no tap",
       [](Gestures& t) { t.add<TapGestureRecognizer>("g"); },
       [](testkit::UiProbe& p, View* v) { p.pan(v, kTapAllowableMovement + 2, 0, 2); }, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loops over a copy, because removing a recogniser changes the pad's own list.
    for (auto& g : std::vector(pad->gestureRecognizers())) pad->removeGestureRecognizer(g.get());
    log.entries.clear();
    c.install(*this);
    c.perform(probe, pad.get());
    std::vector<State> got;
    for (auto& e : log.entries) got.push_back(e.second);
    EXPECT_EQ(got, c.expected);
    // The loop above removed the earlier recognisers, so the front one belongs to this case. A
    // state left over from the gesture would spoil the next one.
    EXPECT_EQ(pad->gestureRecognizers().front()->state(), State::Possible) << "reset after the gesture";
  }
}

TEST_F(Gestures, PinchScaleAndPanTranslationFollowTheFingers) {
  auto pinch = add<PinchGestureRecognizer>("pinch");
  double scale = 0;
  // A second action beside the logging one. It runs on each report, so the variable ends up with
  // the scale of the last one.
  pinch->addTarget(nullptr, [&](Object*) { scale = pinch->scale(); });
  probe.pinch(pad.get(), 0.5);
  EXPECT_NEAR(scale, 0.5, 1e-9);

  auto pan = add<PanGestureRecognizer>("pan");
  Point moved;
  pan->addTarget(nullptr, [&](Object*) { moved = pan->translationInView(pad.get()); });
  // Leaves the pan as the pad's sole recogniser for the next gesture.
  pad->removeGestureRecognizer(pinch.get());
  probe.pan(pad.get(), 30, -40);
  // The full distance is expected, so the movement made before the pan was recognised counts too.
  EXPECT_EQ(moved, (Point{30, -40}));
}

TEST_F(Gestures, DoubleTapWinsOverASingleTapThatWaitsForIt) {
  auto single = add<TapGestureRecognizer>("single");
  auto twice = add<TapGestureRecognizer>("double");
  twice->setNumberOfTapsRequired(2);
  single->requireGestureRecognizerToFail(twice);

  probe.doubleTap(pad.get());
  // Gives a wrongly waiting single tap time to show itself before the log is compared.
  probe.advance(1);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"double"}));

  // One tap: the single tap reports only when the double tap has given up.
  log.entries.clear();
  const Point p = center();
  // Times are offsets from the start of the sequence, and each touch is given as finger number,
  // phase and window point.
  probe.touchSequence({{0, {{0, Phase::Began, p}}}, {0.05, {{0, Phase::Ended, p}}}});
  EXPECT_TRUE(log.entries.empty());
  // The wait runs from the lift: counted from the touch-down 0.05 s earlier, it would already be
  // over here. The next step takes the clock 0.01 s past the interval.
  probe.advance(kMultiTapInterval - 0.01);
  EXPECT_TRUE(log.entries.empty());
  probe.advance(0.02);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"single"}));

  // Two taps too far apart in time are two single taps.
  log.entries.clear();
  probe.tap(pad.get());
  probe.advance(1);
  probe.tap(pad.get());
  probe.advance(1);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"single", "single"}));
}

TEST_F(Gestures, ASingleTapIsNotHeldForEverByADoubleTapThatGoesAway) {
  // Between the two taps of a double tap (on a picture inside the pad), the double tap is disabled,
  // taken off its view or goes with its view: for the single tap it has failed, so the first tap
  // counts and later taps still come.
  struct Way {
    const char* name;
    // Takes both pointers by reference so that the last way can clear the test's own copies.
    std::function<void(std::shared_ptr<View>&, std::shared_ptr<TapGestureRecognizer>&)> away;
  };
  const std::vector<Way> ways = {
      {"disabled", [](auto&, auto& g) { g->setEnabled(false); }},
      {"taken off its view", [](auto& picture, auto& g) { picture->removeGestureRecognizer(g.get()); }},
      {"gone with its view", [](auto& picture, auto& g) {
         // After these three steps the test itself holds neither the picture nor its double tap,
         // so the single tap has to cope with the one it waits for having gone.
         picture->removeFromSuperview();
         picture.reset();
         g.reset();
       }},
  };
  for (auto& w : ways) {
    SCOPED_TRACE(w.name);
    for (auto& g : std::vector(pad->gestureRecognizers())) pad->removeGestureRecognizer(g.get());
    auto picture = std::make_shared<View>(Rect(0, 0, 320, 150));
    // The picture covers the upper half of the pad, so a touch there concerns both the double tap
    // on the picture and the single tap on the pad.
    pad->addSubview(picture);
    log.entries.clear();
    auto single = add<TapGestureRecognizer>("single");
    auto twice = add<TapGestureRecognizer>("double", picture.get());
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    const Point p = picture->convertPoint(picture->bounds().center(), nullptr);
    probe.touchSequence({{0, {{0, Phase::Began, p}}}, {0.05, {{0, Phase::Ended, p}}}});
    EXPECT_TRUE(log.entries.empty());
    w.away(picture, twice);
    probe.runUntilIdle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"single"}));
    // With the picture gone or not, this point is still over the pad, and the single tap must now
    // report without being stuck on the old requirement.
    probe.tapAt(p);
    probe.advance(1);
    EXPECT_EQ(log.names(), (std::vector<std::string>{"single", "single"}));
    // Null after the last way. In the other two the picture must go, or it would still cover the
    // pad in the next round.
    if (picture) picture->removeFromSuperview();
  }
}

TEST_F(Gestures, AFullSetOnOneViewTellsEachGestureApart) {
  // A camera picture's set: pinch, a single tap that waits for the double tap, the double tap, a
  // swipe per direction and a 2 s long press. Each gesture reaches only its own recogniser.
  add<PinchGestureRecognizer>("pinch");
  auto single = add<TapGestureRecognizer>("single");
  auto twice = add<TapGestureRecognizer>("double");
  twice->setNumberOfTapsRequired(2);
  single->requireGestureRecognizerToFail(twice);
  const std::pair<const char*, unsigned> directions[] = {{"up", SwipeGestureRecognizerDirectionUp},
                                                         {"down", SwipeGestureRecognizerDirectionDown},
                                                         {"left", SwipeGestureRecognizerDirectionLeft},
                                                         {"right", SwipeGestureRecognizerDirectionRight}};
  for (auto& [name, d] : directions) add<SwipeGestureRecognizer>(name)->setDirection(d);
  add<LongPressGestureRecognizer>("press")->setMinimumPressDuration(2);

  struct Case {
    const char* name;
    std::function<void()> perform;
    std::vector<std::string> heard;
  };
  // Repeated names are the states of one gesture: "press" twice is Began and Ended, and "pinch"
  // five times is Began, three Changed and Ended.
  const std::vector<Case> cases = {
      {"tap", [&] { probe.tap(pad.get()); }, {"single"}},
      {"double tap", [&] { probe.doubleTap(pad.get()); }, {"double"}},
      {"swipe up", [&] { probe.swipe(pad.get(), SwipeGestureRecognizerDirectionUp); }, {"up"}},
      {"swipe down", [&] { probe.swipe(pad.get(), SwipeGestureRecognizerDirectionDown); }, {"down"}},
      {"swipe left", [&] { probe.swipe(pad.get(), SwipeGestureRecognizerDirectionLeft); }, {"left"}},
      {"swipe right", [&] { probe.swipe(pad.get(), SwipeGestureRecognizerDirectionRight); }, {"right"}},
      {"held 1 s: shorter than the press, so a tap", [&] { probe.longPress(pad.get(), 1); }, {"single"}},
      {"held 3 s", [&] { probe.longPress(pad.get(), 3); }, {"press", "press"}},
      {"pinch", [&] { probe.pinch(pad.get(), 1.5); }, {"pinch", "pinch", "pinch", "pinch", "pinch"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.entries.clear();
    c.perform();
    probe.advance(1);  // past the double tap's interval
    EXPECT_EQ(log.names(), c.heard);
    // Recognisers that lost must return to Possible as well as the winner, because the next case
    // uses the same set.
    for (auto& g : pad->gestureRecognizers()) EXPECT_EQ(g->state(), State::Possible);
  }
}

TEST_F(Gestures, LongPressReportsItsStatesInTime) {
  auto press = add<LongPressGestureRecognizer>("press");
  press->setMinimumPressDuration(2);
  const Point p = center();
  // Stops 0.01 s short of the 2 s. The 3 point move is small enough not to fail the press.
  probe.touchSequence({{0, {{0, Phase::Began, p}}}, {1.99, {{0, Phase::Moved, {p.x + 3, p.y}}}}});
  EXPECT_TRUE(log.entries.empty());
  // The time passes 2 s during the first 0.02 s, so Began comes before the move. Once begun, even
  // a 40 point move gives Changed instead of a failure.
  probe.touchSequence({{0.02, {{0, Phase::Moved, {p.x + 40, p.y}}}}, {0.1, {{0, Phase::Ended, {p.x + 40, p.y}}}}});
  ASSERT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(log.entries[0].second, State::Began);
  EXPECT_EQ(log.entries[1].second, State::Changed);
  EXPECT_EQ(log.entries[2].second, State::Ended);

  // Lifted early, or moved away before the time: nothing.
  log.entries.clear();
  probe.touchSequence({{0, {{0, Phase::Began, p}}}, {1.5, {{0, Phase::Ended, p}}}});
  // The 20 point move at 0.5 s fails the press, and holding on until 3 s does not revive it.
  probe.touchSequence({{0, {{0, Phase::Began, p}}}, {0.5, {{0, Phase::Moved, {p.x, p.y + 20}}}}, {3, {{0, Phase::Ended, p}}}});
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(Gestures, ALongPressOnAButtonTakesTheTouchFromItsTap) {
  auto button = std::make_shared<Button>(Rect(10, 10, 80, 40));
  pad->addSubview(button);
  int taps = 0, cancels = 0;
  button->addTarget(nullptr, [&](Object*) { ++taps; }, ControlEventTouchUpInside);
  button->addTarget(nullptr, [&](Object*) { ++cancels; }, ControlEventTouchCancel);
  add<LongPressGestureRecognizer>("press", button.get());

  // The press is recognised while the finger is down, so the button gets a cancel in place of a
  // touch-up. The two log entries are Began and Ended.
  probe.longPress(button.get(), 1);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(log.entries.size(), 2u);

  log.entries.clear();
  // A short tap fails the press and leaves the touch to the button.
  probe.tap(button.get());
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(Gestures, AButtonsOwnTapWinsOverATapRecogniserAboveIt) {
  auto button = std::make_shared<Button>(Rect(10, 10, 80, 40));
  pad->addSubview(button);
  int taps = 0;
  button->addTarget(nullptr, [&](Object*) { ++taps; }, ControlEventTouchUpInside);
  add<TapGestureRecognizer>("pad tap");
  probe.tap(button.get());
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(log.entries.empty());
  // Inside the pad, which spans y 100 to 400, but away from the button. It proves that the pad's
  // recogniser works when no button claims the touch.
  probe.tapAt({200, 350});
  EXPECT_EQ(log.names(), (std::vector<std::string>{"pad tap"}));
}

TEST_F(Gestures, OnlyOneOfSeveralTapRecognisersOnAViewRecognises) {
  // A reused header that got a new recogniser each time it was shown toggles once per tap.
  add<TapGestureRecognizer>("first");
  add<TapGestureRecognizer>("second");
  add<TapGestureRecognizer>("third");
  probe.tap(pad.get());
  // The recogniser added first wins, and the others stay silent.
  EXPECT_EQ(log.names(), (std::vector<std::string>{"first"}));
}

TEST_F(Gestures, TheViewHearsTouchesBeganBeforeARecogniserTakesTheTouch) {
  auto tap = add<TapGestureRecognizer>("tap");
  probe.tap(pad.get());
  // The touch goes to the view at once, without waiting for the recogniser. The tap is recognised
  // on the lift, so the view hears "cancelled" where "ended" would have come.
  EXPECT_EQ(pad->heard, (std::vector<std::string>{"began", "cancelled"}));

  // A recogniser that leaves the view its touches.
  pad->heard.clear();
  tap->setCancelsTouchesInView(false);
  probe.tap(pad.get());
  EXPECT_EQ(pad->heard, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(Gestures, DisablingARecogniserWhileItsTouchIsDownFailsIt) {
  // As the home screen does with the menu's pan when a touch begins on its picture.
  auto inner = std::make_shared<Pad>(Rect(0, 0, 320, 100));
  pad->addSubview(inner);
  auto pan = add<PanGestureRecognizer>("pan");
  auto swipe = add<SwipeGestureRecognizer>("swipe", inner.get());
  swipe->setDirection(SwipeGestureRecognizerDirectionLeft);
  struct Disabler : Pad {
    std::shared_ptr<GestureRecognizer> target;
    using Pad::Pad;
    void touchesBegan(const TouchSet& t, const Event& e) override {
      // Runs while the touch is being delivered, so the pan is disabled in the middle of its own
      // gesture.
      if (target) target->setEnabled(false);
      Pad::touchesBegan(t, e);
    }
  };
  auto picture = std::make_shared<Disabler>(Rect(0, 0, 320, 100));
  picture->target = pan;
  inner->addSubview(picture);
  // The touch starts on the picture, two levels below the pad, so both the swipe on inner and the
  // pan on the pad could follow it. With the pan disabled, the swipe is left to report.
  probe.swipe(picture.get(), SwipeGestureRecognizerDirectionLeft);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"swipe"}));
  EXPECT_FALSE(pan->isEnabled());
  pan->setEnabled(true);
  // Without this the next touch would disable the pan again.
  picture->target.reset();
  probe.pan(picture.get(), 0, 60);
  EXPECT_EQ(log.names().back(), "pan");
}

// A one-finger recogniser written by a screen, in the manner of a rotation gesture: it follows one
// finger, ignores a second one, fails on two fingers at once and on a lift before it changed.
class OneFinger : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  // Set from the first touch until reset(); it also marks that a finger is already being followed.
  std::shared_ptr<Touch> tracked;
  int resets = 0;
  int moves = 0;
  void touchesBegan(const TouchSet& touches, const Event& event) override {
    // Checked before the count below, so a finger that joins later is ignored, while two that land
    // together fail the gesture.
    if (tracked) {
      for (auto& t : touches) ignoreTouch(t, event);
      return;
    }
    if (event.touchesForGestureRecognizer(this).size() >= 2) {
      setState(State::Failed);
      return;
    }
    tracked = touches.front();
  }
  // These times and the counters survive reset(), so a test can read them after the gesture has
  // ended.
  double firstMoveTime = 0, lastMoveTime = 0;
  void touchesMoved(const TouchSet&, const Event&) override {
    // The state is still Possible on the first move, because setState comes last.
    if (state() == State::Possible) firstMoveTime = tracked->timestamp;
    lastMoveTime = tracked->timestamp;
    ++moves;
    setState(state() == State::Possible ? State::Began : State::Changed);
  }
  void touchesEnded(const TouchSet&, const Event&) override {
    // One move leaves the state at Began, so lifting then fails; it takes a second move to reach
    // Changed and end properly.
    setState(state() == State::Changed ? State::Ended : State::Failed);
  }
  void touchesCancelled(const TouchSet&, const Event&) override { setState(State::Cancelled); }
  void reset() override {
    GestureRecognizer::reset();
    // A touch kept here would make the next gesture's first finger look like a second one, and it
    // would be ignored.
    tracked.reset();
    ++resets;
  }
};

TEST_F(Gestures, AScreensOwnRecogniserGetsTouchesStatesAndResets) {
  auto g = add<OneFinger>("own");
  const Point p = center();
  // Began then a lift: Failed, reported after Began, then reset.
  probe.touchSequence({{0, {{0, Phase::Began, p}}}, {0.1, {{0, Phase::Moved, {p.x + 5, p.y}}}}, {0.2, {{0, Phase::Ended, p}}}});
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].second, State::Began);
  EXPECT_EQ(log.entries[1].second, State::Failed);
  EXPECT_EQ(g->resets, 1);
  EXPECT_EQ(g->tracked, nullptr);

  // A second finger is ignored: its moves never reach the recogniser.
  log.entries.clear();
  probe.touchSequence({{0, {{0, Phase::Began, p}}},
                       {0.1, {{1, Phase::Began, {p.x + 50, p.y}}}},
                       {0.2, {{1, Phase::Moved, {p.x + 60, p.y}}}},
                       {0.3, {{0, Phase::Moved, {p.x + 5, p.y}}}},
                       {0.4, {{0, Phase::Moved, {p.x + 9, p.y}}}},
                       {0.5, {{0, Phase::Ended, p}, {1, Phase::Ended, p}}}});
  std::vector<State> got;
  for (auto& e : log.entries) got.push_back(e.second);
  // Finger 1's move at 0.2 s leaves no trace. Finger 0's moves at 0.3 s and 0.4 s give Began and
  // Changed, which also explains the 0.1 s difference checked below.
  EXPECT_EQ(got, (std::vector<State>{State::Began, State::Changed, State::Ended}));
  EXPECT_EQ(g->resets, 2);
  EXPECT_NEAR(g->lastMoveTime - g->firstMoveTime, 0.1, 1e-6) << "touch times follow virtual time";

  // Two fingers in one event: Failed at once, nothing reported.
  log.entries.clear();
  g->moves = 0;
  probe.touchSequence({{0, {{0, Phase::Began, p}, {1, Phase::Began, {p.x + 40, p.y}}}},
                       {0.1, {{0, Phase::Moved, {p.x + 5, p.y}}}},
                       {0.2, {{0, Phase::Ended, p}, {1, Phase::Ended, p}}}});
  // A failure straight from Possible is not reported, unlike the one after Began in the first
  // sequence.
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(g->moves, 0);
  // The count runs on through the test: one reset per gesture, including the failed ones.
  EXPECT_EQ(g->resets, 3);
}

TEST_F(Gestures, ARecogniserWhoseViewIsGoneHearsNoMore) {
  auto child = std::make_shared<View>(Rect(0, 0, 100, 100));
  pad->addSubview(child);
  auto g = add<TapGestureRecognizer>("child", child.get());
  const Point p = child->convertPoint(child->bounds().center(), nullptr);
  // Sent as separate halves so that the view can be taken away while the finger is still down.
  probe.window().sendTouch(Phase::Began, p);
  child->removeFromSuperview();
  child.reset();
  // The recogniser, kept alive by the test, does not keep its view alive, and its pointer is
  // cleared when the view goes.
  EXPECT_EQ(g->view(), nullptr);
  probe.window().sendTouch(Phase::Ended, p);
  probe.runUntilIdle();
  EXPECT_TRUE(log.entries.empty());
  // It saw the touch begin but never its end, and must still be back at Possible.
  EXPECT_EQ(g->state(), State::Possible);
}

}  // namespace
