// The log screen through the probe against the home-host simulator: the query each title makes,
// the log shown and measured whole, replies that leave the label alone, and the label's font by
// the root view's height.
#include "automation/RemoteViewController.h"
#include "automation/tests/form_fixture.h"
#include "core/cloud_message.h"
#include "platform/foundation/localization.h"
#include "platform/ui/font.h"

using fnd::Value;
using formtest::runUntil;

namespace {

std::string longLog(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "2026-01-01 08:00:00 entry " + std::to_string(i) + (i < lines ? "\n" : "");
  return text;
}

Value fixtureWithLogs() {
  Value f = testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath());
  f["operation_log"] = longLog(5000);
  f["alarm_log"] = Value{{"not", "a text"}};
  return f;
}

double heightConstant(ui::View& v) {
  for (const auto& c : v.constraints()) {
    if (c->firstAttribute() == ui::LayoutAttribute::Height) return c->constant();
  }
  return -1;
}

// A storyboard scene laid out for a taller phone.
class TallRemote : public RemoteViewController {
 public:
  void loadView() override {
    RemoteViewController::loadView();
    view()->setFrame(ui::Rect(0, 0, 375, 667));
  }
};

}  // namespace

class LogScreenIntegration : public formtest::FormIntegration {};

TEST_F(LogScreenIntegration, EachTitleSendsItsQueryWithItsTag) {
  struct Case {
    std::string title;
    int64_t keyword;  // 0: nothing is sent
    int64_t tag;
  } cases[] = {{fnd::localized("log_query"), 6144, 10}, {fnd::localized("defand_log_query"), 4352, 11}, {"Users", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto screen = open<RemoteViewController>("Remote", 1, nullptr, c.title);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tag(), c.tag);
    EXPECT_EQ(screen->topButton()->currentTitle(), fnd::localized("query_recent_log"));
    EXPECT_EQ(screen->explainLab()->text(), "");
    const std::size_t before = host.requests().size();
    ASSERT_TRUE(probe.tap(screen->topButton().get()));
    if (c.keyword == 0) {
      // A marker request shows that nothing went out before it.
      CloudRequestBuilder().send(KeywordMusic, 9, 0, Value::object());
      ASSERT_TRUE(runUntil([&] { return host.requests().size() > before; }));
      EXPECT_EQ(host.requests()[before]["Keyword"], KeywordMusic);
    } else {
      Value r = nextRequest(c.keyword);
      EXPECT_EQ(r, (Value{{"Keyword", c.keyword}, {"Active", 25}, {"Direction", 0}, {"MsgData", Value::array()},
                          {"Mac", ClientMac()}}));
      EXPECT_EQ(SingelSocket::sharedInstance()->tag(), c.tag);
      // Either log's answer fills whichever log screen is open: the answer is taken here, before
      // the next case's screen opens, or it would fill that one.
      ASSERT_TRUE(runUntil([&] { return !screen->explainLab()->text().empty(); }));
    }
    ASSERT_TRUE(probe.tapLeftBarButton());
    probe.advance(0.5);
    EXPECT_EQ(probe.topScreen(), root);
  }
}

TEST_F(LogScreenIntegration, ALogReplyFillsTheLabelAndTheContentGrowsWithIt) {
  auto screen = open<RemoteViewController>("Remote", 1, nullptr, fnd::localized("log_query"));
  ASSERT_TRUE(probe.tap(screen->topButton().get()));
  const std::string log = "2026-01-01 08:00:00 Ceiling on\n2026-01-01 08:05:00 Curtain open";
  ASSERT_TRUE(runUntil([&] { return screen->explainLab()->text() == log; }));
  auto label = screen->explainLab();
  const double text = ui::sizeOfText(log, label->font(), 320).height;
  EXPECT_DOUBLE_EQ(heightConstant(*label), text + 10);
  EXPECT_DOUBLE_EQ(label->frame().size.height, text + 10);
  EXPECT_DOUBLE_EQ(heightConstant(*screen->contentView()), text + 20);
  EXPECT_DOUBLE_EQ(screen->contentView()->frame().size.width, 320);
  EXPECT_DOUBLE_EQ(screen->textScrollView()->contentSize().height, text + 20);
  EXPECT_FALSE(screen->textScrollView()->bounces());

  // Replies that are refused, for another phone, of another family or without a text leave it.
  deliver({Value{{"Keyword", 6144}, {"Active", 25}, {"Result", 0}, {"MsgData", "refused"}, {"Mac", ClientMac()}},
           Value{{"Keyword", 6144}, {"Active", 25}, {"Result", -1}, {"MsgData", "refused"}, {"Mac", ClientMac()}},
           Value{{"Keyword", 4352}, {"Active", 25}, {"Result", -99}, {"MsgData", "host offline"}, {"Mac", ClientMac()}},
           Value{{"Keyword", 6144}, {"Active", 25}, {"Result", 1}, {"MsgData", "other phone"}, {"Mac", "someone"}},
           Value{{"Keyword", 5632}, {"Active", 25}, {"Result", 1}, {"MsgData", "contacts"}, {"Mac", ClientMac()}},
           Value{{"Keyword", 6144}, {"Active", 25}, {"Result", 1}, {"MsgData", Value::array({"x"})}, {"Mac", ClientMac()}},
           Value{{"Keyword", 6144}, {"Active", 25}, {"Result", 1}, {"Mac", ClientMac()}},
           Value{{"Keyword", 6144}, {"Active", 25}, {"Result", "1"}, {"MsgData", 7}, {"Mac", ClientMac()}}});
  EXPECT_EQ(label->text(), log);
  EXPECT_DOUBLE_EQ(heightConstant(*label), text + 10);
  host.sendRaw({'@', 'Q', 'I', 'N', 3, 0, 0, 0, '{', '"', 'K'});
  // Either log's reply fills the label, whichever the screen asked for.
  deliver({Value{{"Keyword", 4352}, {"Active", 25}, {"Result", 1}, {"MsgData", "alarm"}, {"Mac", ClientMac()}}});
  EXPECT_EQ(label->text(), "alarm");
}

TEST_F(LogScreenIntegration, RefusedQueryLeavesTheLabel) {
  auto screen = open<RemoteViewController>("Remote", 1, nullptr, fnd::localized("log_query"));
  ASSERT_TRUE(probe.tap(screen->topButton().get()));
  ASSERT_TRUE(runUntil([&] { return !screen->explainLab()->text().empty(); }));
  const std::string shown = screen->explainLab()->text();
  host.refuseNext(6144, 25, 0);
  ASSERT_TRUE(probe.tap(screen->topButton().get()));
  ASSERT_TRUE(runUntil([&] { return requestsOf(6144) == 2; }));
  deliver({});  // the refused reply came before this marker
  EXPECT_EQ(screen->explainLab()->text(), shown);
}

TEST_F(LogScreenIntegration, RootHeightChoosesTheFont) {
  auto shortScreen = open<RemoteViewController>("Remote", 1, nullptr, fnd::localized("log_query"));
  EXPECT_EQ(shortScreen->explainLab()->font().pointSize, 13);
  auto tall = std::make_shared<TallRemote>();
  tall->setTitle(fnd::localized("log_query"));
  probe.navigation()->pushViewController(tall, false);
  probe.runUntilIdle();
  EXPECT_EQ(tall->explainLab()->font().pointSize, RemoteViewController::kStoryboardFontSize);
}

class LongLogIntegration : public formtest::FormIntegration {
 protected:
  LongLogIntegration() : formtest::FormIntegration(fixtureWithLogs()) {}
};

TEST_F(LongLogIntegration, AFiveThousandLineLogIsMeasuredWholeAndANonTextLogLeavesTheLabel) {
  auto screen = open<RemoteViewController>("Remote", 1, nullptr, fnd::localized("log_query"));
  ASSERT_TRUE(probe.tap(screen->topButton().get()));
  const std::string log = longLog(5000);
  ASSERT_TRUE(runUntil([&] { return screen->explainLab()->text() == log; }));
  auto label = screen->explainLab();
  const double whole = 5000 * label->font().lineHeight();
  EXPECT_DOUBLE_EQ(heightConstant(*label), whole + 10);
  EXPECT_GT(screen->textScrollView()->contentSize().height, whole);

  auto alarms = open<RemoteViewController>("Remote", 1, nullptr, fnd::localized("defand_log_query"));
  ASSERT_TRUE(probe.tap(alarms->topButton().get()));
  ASSERT_FALSE(nextRequest(4352).is_null());
  deliver({});
  EXPECT_EQ(alarms->explainLab()->text(), "");
}

// The settings list titles the screen with "Log query"; the screen looks for "log_query". The
// strings table gives both the same text, so the row's screen asks for the operation log.
TEST_F(LogScreenIntegration, TheSettingsRowTitleIsTheTitleTheScreenLooksFor) {
  ASSERT_TRUE(fnd::loadLocalizationTable(AUTOMATION_TEST_STRINGS_FILE));
  EXPECT_EQ(fnd::localized("Log query"), fnd::localized("log_query"));
  EXPECT_NE(fnd::localized("Log query"), "Log query");
  auto screen = open<RemoteViewController>("Remote", 1, nullptr, fnd::localized("Log query"));
  EXPECT_EQ(screen->tag(), 10);
  ASSERT_TRUE(probe.tap(screen->topButton().get()));
  EXPECT_FALSE(nextRequest(6144).is_null());
  fnd::setLocalizationTable({});
}
