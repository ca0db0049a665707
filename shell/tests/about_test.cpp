/*
 * Drives the About screen through the UI probe and checks what the user sees, what the host
 * receives and what reaches the store. Each test begins with open(), which pushes the screen above
 * a plain one and sets nav. From there the tests type and tap as a user would, or push host
 * messages, and wait for the result, since requests and replies travel asynchronously.
 */
#include "platform/ui/keyboard.h"
#include "shell/AboutViewController.h"
#include "shell/tests/settings_support.h"

namespace settings_test {
namespace {

class AboutIntegration : public SignedInHome {
 protected:
  std::shared_ptr<AboutViewController> open() {
    // Created through the storyboard rather than directly, so the registered identifier and
    // factory are tested as well.
    auto about = std::dynamic_pointer_cast<AboutViewController>(
        ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
            ->instantiateViewControllerWithIdentifier(AboutViewController::kIdentifier));
    EXPECT_NE(about, nullptr);
    // EXPECT_NE records a failure but does not stop, so the null has to be returned before it is
    // used.
    if (!about) return nullptr;
    about->setTitle("row text");
    // The plain screen underneath gives the About screen something to go back to.
    nav = probe.show(std::make_shared<ui::ViewController>());
    nav->pushViewController(about, false);
    probe.runUntilIdle();
    return about;
  }
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(AboutIntegration, ShowsTheVersionAndSendsSuggestionsOfUpTo128Units) {
  auto about = open();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->title(), fnd::localized("about_us"));
  EXPECT_EQ(about->versionLabel()->text(), fnd::localized("current_version") + SMARTHOME_SHORT_VERSION);
  EXPECT_EQ(about->aboutLab()->text(), fnd::localized("aboutus_str"));
  EXPECT_EQ(about->placeHolder()->text(), fnd::localized("opinion_input"));
  EXPECT_FALSE(about->placeHolder()->isHidden());
  EXPECT_EQ(about->tag(), 12);
  EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), about);
  EXPECT_EQ(nav->navigationBar().barTintColor(), ui::Color::colorWithRed(0, 0.0235, 0.0353));

  const std::string emoji = "\U0001F600";  // two UTF-16 units
  struct Case {
    std::string text;
    const char* refusal;  // null: sent
  };
  // The limit counts UTF-16 units, not characters: 126 letters and the emoji make 128 and are
  // sent, while 127 letters and the emoji make 129 and are refused although they are only 128
  // characters.
  const Case cases[] = {
      {"", "text_intput"},
      {std::string(128, 'a'), nullptr},
      {std::string(129, 'a'), "text_intput_long"},
      {std::string(126, 'b') + emoji, nullptr},
      {std::string(127, 'c') + emoji, "text_intput_long"},
      {"   ", nullptr},  // only blanks: sent as they are
      {"同じ", nullptr},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts with an empty field, as a sent text is cleared by the screen and a refused
    // one by the loop below.
    if (!c.text.empty()) {
      ASSERT_TRUE(probe.type(about->tipTextView(), c.text));
    }
    ASSERT_TRUE(probe.tap(about->submitBtn()));
    if (c.refusal) {
      EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
      EXPECT_EQ(probe.alertMessage(), fnd::localized(c.refusal));
      ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
      EXPECT_EQ(about->tipTextView()->text(), c.text);  // kept for correcting
      // The refused text is deleted here because the next case would otherwise be typed onto its
      // end.
      about->tipTextView()->becomeFirstResponder();
      while (!about->tipTextView()->text().empty()) about->tipTextView()->deleteBackward();
      continue;
    }
    ++sent;
    // Waits until the host has as many feedback requests as texts were accepted; the last one is
    // then the one just sent.
    ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordFeedback, 0).size() == sent; }));
    const Value request = requestsOf(KeywordFeedback, 0).back();
    // The whole message is compared, so a surplus field fails the test just as a missing one does.
    EXPECT_TRUE(fnd::isEqual(request, Value{{"Keyword", 0}, {"Active", 0}, {"Direction", 5},
                                            {"MsgData", {{"userid", kHost}, {"suggestion", c.text}}},
                                            {"Mac", ClientMac()}}))
        << request.dump();
    EXPECT_EQ(probe.alert(), nullptr);
    EXPECT_TRUE(about->tipTextView()->text().empty());
    EXPECT_FALSE(about->placeHolder()->isHidden());
    EXPECT_FALSE(about->tipTextView()->isFirstResponder());
  }
  settle();
  EXPECT_EQ(probe.alert(), nullptr);  // the host's answers show nothing
}

TEST_F(AboutIntegration, ReturnClosesTheKeyboardAndTheHintShowsExactlyOnAnEmptyText) {
  auto about = open();
  ui::TextView* text = about->tipTextView();
  ui::Label* hint = about->placeHolder();
  // The line break acts as the return key and takes the focus away, so "cd" is never entered.
  ASSERT_TRUE(probe.type(text, "ab\ncd"));
  EXPECT_EQ(text->text(), "ab");
  EXPECT_FALSE(text->isFirstResponder());
  EXPECT_FALSE(ui::Keyboard::isVisible());

  struct Edit {
    std::string before;
    ui::Range range;
    std::string replacement;
    bool hintShown;
  };
  // The hint must follow from the length after the edit, although the field still holds the old
  // text when asked. Deleting one unit of "a" leaves 1 - 1 + 0 = 0 and shows the hint; an empty
  // range on "a" leaves 1 and keeps it hidden.
  const Edit edits[] = {
      {"", {0, 0}, "a", false},
      {"a", {0, 1}, "", true},          // the last character deleted
      {"abc", {0, 3}, "", true},        // everything selected and cut
      {"a", {0, 0}, "", false},         // a backspace before the only character deletes nothing
      {"ab", {1, 1}, "", false},
      {"", {0, 0}, "", true},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.before + "|" + e.replacement);
    text->setText(e.before);
    // Puts the hint in the state that fits the old text, so that each case starts out consistent
    // whatever the one before left.
    hint->setHidden(!e.before.empty());
    EXPECT_TRUE(about->shouldChangeTextInRange(*text, e.range, e.replacement));
    EXPECT_EQ(hint->isHidden(), !e.hintShown);
  }
  text->setText("");
  ASSERT_TRUE(probe.type(text, "x"));
  EXPECT_TRUE(hint->isHidden());
  ASSERT_TRUE(text->deleteBackward());
  EXPECT_FALSE(hint->isHidden());
}

TEST_F(AboutIntegration, TheKeyboardLiftsTheSendButtonClearOfIt) {
  auto about = open();
  EXPECT_EQ(about->view()->bounds().origin.y, 0);
  ASSERT_TRUE(probe.tap(about->tipTextView()));
  ASSERT_TRUE(ui::Keyboard::isVisible());
  const double rise = about->submitBtn()->frame().maxY() + ui::Keyboard::kHeight + 5 - 568;
  // Without an overlap there would be nothing to lift, and the check below would prove little. The
  // lift is made through the bounds origin, where a positive y moves the content up.
  ASSERT_GT(rise, 0);
  EXPECT_EQ(about->view()->bounds().origin.y, rise);
  probe.endEditing();
  probe.advance(0.6);
  EXPECT_EQ(about->view()->bounds().origin.y, 0);

  // The keyboard observers do not keep the screen: left by its back button, it is released.
  std::weak_ptr<AboutViewController> weak = about;
  // Drops the test's own reference; the navigation controller still holds the screen until the
  // back button pops it.
  about.reset();
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), nav->viewControllers().front());
  EXPECT_TRUE(weak.expired());
}

TEST_F(AboutIntegration, OnlySuccessfulRepliesReachTheStore) {
  auto about = open();
  auto& store = MsgManager::sharedInstance();
  push(KeywordRoom, ActiveAdd, Value{{"room_id", 9}, {"room_name", "Hall"}, {"camer_id", 0}}, 2);  // positive but not 1
  push(KeywordRoom, ActiveAdd, Value{{"room_id", 10}, {"room_name", "Attic"}, {"camer_id", 0}}, ResultOk, "other");
  // The room that should be stored is pushed after the one that should not. Once it has arrived, a
  // count of 4 leaves no place for room 9, and settle() gives a late addition time to show.
  ASSERT_TRUE(runUntil([&] { return store.roomArray.size() == 4; }));
  settle();
  EXPECT_EQ(store.roomArray.size(), 4u);
  EXPECT_EQ(store.roomArray.back()->room_id(), 10);
  EXPECT_EQ(probe.alert(), nullptr);
}

}  // namespace
}  // namespace settings_test
