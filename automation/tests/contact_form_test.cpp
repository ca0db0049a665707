// The alarm-contact form through the probe against the home-host simulator: adding and changing a
// contact, the phone field's rules, the message's escaping and how a stored message is shown.
#include "automation/ContactViewController.h"
#include "automation/tests/form_fixture.h"
#include "core/cloud_message.h"
#include "platform/foundation/localization.h"

using fnd::Value;
using formtest::runUntil;

namespace {

// Adds to the default home a contact whose message is already escaped. Its text is "100% sure":
// the percent sign is stored as %00%00%00%25 and the space as %00%00%00%20, while digits and
// letters stand as they are.
Value fixtureWithContacts() {
  Value f = testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath());
  f["contacts"].push_back(Value{{"number", "13900000001"}, {"ph_msg", 1}, {"ph_mms", 1},
                                {"data", "100%00%00%00%25%00%00%00%20sure"}, {"data1", "100%00%00%00%25%00%00%00%20sure"}});
  return f;
}

// Builds a new model from the given copy of the home, so a test that wants to see the effect of a
// save must call it again with a fresh host.home(). An unknown number gives null, which callers
// that read data() directly do not expect.
std::shared_ptr<ContactModel> contact(const Value& home, const std::string& number) {
  for (const auto& c : home["contacts"]) {
    if (c["number"] == number) {
      auto m = std::make_shared<ContactModel>();
      m->setValuesForKeysWithDictionary(c);
      return m;
    }
  }
  return nullptr;
}

}  // namespace

class ContactFormIntegration : public formtest::FormIntegration {
 protected:
  ContactFormIntegration() : formtest::FormIntegration(fixtureWithContacts()) {}
};

TEST_F(ContactFormIntegration, AddingSendsTheEscapedMessageTwiceAndCloses) {
  auto form = open<ContactViewController>("Contact", 1);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "新的联系人");
  EXPECT_EQ(form->phoneNumTF()->keyboardType(), ui::KeyboardType::NumberPad);
  ASSERT_TRUE(probe.type(form->phoneNumTF().get(), "13700000000"));
  ASSERT_TRUE(probe.type(form->messageTF().get(), "Hi you \xe4\xbd\xa0"));
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  EXPECT_FALSE(probe.hud().showing);  // no HUD while the request is under way
  Value r = nextRequest(KeywordContact);
  EXPECT_EQ(r["Active"], 14);
  // An escaped character becomes the four bytes of its code point, high byte first: the space
  // U+0020 gives %00%00%00%20 and U+4F60 gives %00%00%4F%60. Plain letters are kept.
  const std::string escaped = "Hi%00%00%00%20you%00%00%00%20%00%00%4F%60";
  EXPECT_EQ(r["MsgData"], (Value{{"number", "13700000000"}, {"ph_msg", 1}, {"ph_mms", 1}, {"data", escaped}, {"data1", escaped}}));
  ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), root);
  EXPECT_EQ(contact(host.home(), "13700000000")->data(), escaped);  // the host keeps it as sent
}

TEST_F(ContactFormIntegration, EmptyFieldsAskForEverythingAndSendNothing) {
  struct Case {
    const char* number;
    const char* message;
  } cases[] = {{"", "Hello"}, {"139", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + "/" + c.message);
    auto form = open<ContactViewController>("Contact", 1);
    // A field meant to be empty is not typed into at all, so the case checks its untouched state.
    if (*c.number) { ASSERT_TRUE(probe.type(form->phoneNumTF().get(), c.number)); }
    if (*c.message) { ASSERT_TRUE(probe.type(form->messageTF().get(), c.message)); }
    ASSERT_TRUE(probe.tap(form->saveButton().get()));
    // The alert is there right after the tap, with no wait for the host: the form itself turns the
    // save down.
    EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("fillin_infor"));
    ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
    deliver({});
    EXPECT_EQ(requestsOf(KeywordContact), 0u);
    EXPECT_EQ(probe.topScreen(), form);
    // The form is still on screen after a save that was turned down, so it is popped before the
    // next case opens its own.
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }
}

TEST_F(ContactFormIntegration, ThePhoneFieldTakesDigitsOnlyAndAtMostEleven) {
  auto form = open<ContactViewController>("Contact", 1);
  auto* phone = form->phoneNumTF().get();
  // Too long an insertion is cut, not refused: the first eleven of the fourteen digits stay.
  ASSERT_TRUE(probe.type(phone, "13812345678901"));  // one insertion of 14 digits
  EXPECT_EQ(phone->text(), "13812345678");
  // Eight digits leave room for three more, so "1a", the non-ASCII digit and the space would fit
  // by length and are refused for their characters alone.
  ASSERT_TRUE(probe.deleteBackward(phone, 3));
  EXPECT_EQ(phone->text(), "13812345");
  // Refused whole: a hyphen among digits, letters, a digit outside ASCII.
  for (const char* refused : {"12-34", "1a", "\xd9\xa3", " "}) {
    // Calls insertText() directly because its return value tells a refusal from an insertion.
    EXPECT_FALSE(phone->insertText(refused)) << refused;
    EXPECT_EQ(phone->text(), "13812345");
  }
  EXPECT_TRUE(phone->insertText("9"));
  EXPECT_EQ(phone->text(), "138123459");
  // The message field takes anything.
  ASSERT_TRUE(probe.type(form->messageTF().get(), "a-b 1"));
  EXPECT_EQ(form->messageTF()->text(), "a-b 1");
}

TEST_F(ContactFormIntegration, ModifyingSendsTheStoredNumberWithActive16) {
  auto form = open<ContactViewController>("Contact", 0, contact(host.home(), "13900000000"));
  EXPECT_EQ(form->title(), "修改联系人");
  EXPECT_EQ(form->phoneNumTF()->text(), "13900000000");
  // The number names the contact to change in the request, so it is shown but cannot be edited.
  EXPECT_FALSE(form->phoneNumTF()->isEnabled());
  EXPECT_EQ(form->messageTF()->text(), "Alarm at home");  // not our escaping: shown as stored
  form->messageTF()->setText("Away");
  // A refused save leaves the form as it was.
  host.refuseNext(KeywordContact, 16, 0);
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  // Kept for comparison with the second attempt: equal requests show that the refusal altered
  // nothing the form sends, such as escaping the message once more.
  Value refused = nextRequest(KeywordContact);
  deliver({});
  EXPECT_EQ(probe.topScreen(), form);
  // No alert so far, so the one awaited below belongs to the second save.
  EXPECT_EQ(probe.alertCount(), 0u);
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  Value r = nextRequest(KeywordContact);
  EXPECT_EQ(r, refused);
  EXPECT_EQ(r["Active"], 16);
  EXPECT_EQ(r["MsgData"]["number"], "13900000000");
  EXPECT_EQ(r["MsgData"]["data"], "Away");
  ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), root);
  EXPECT_EQ(contact(host.home(), "13900000000")->data(), "Away");
}

// A message the form escaped is shown as it was typed; saved unchanged, the host gets the same
// "data" again instead of an escaping of the escaping.
TEST_F(ContactFormIntegration, AnEscapedMessageSavedUnchangedKeepsItsData) {
  // Must equal the text in fixtureWithContacts(). Escaping it again would turn every % into
  // %00%00%00%25, and the comparisons below would fail.
  const std::string stored = "100%00%00%00%25%00%00%00%20sure";
  auto form = open<ContactViewController>("Contact", 0, contact(host.home(), "13900000001"));
  EXPECT_EQ(form->messageTF()->text(), "100% sure");
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  Value r = nextRequest(KeywordContact);
  EXPECT_EQ(r["MsgData"]["data"], stored);
  EXPECT_EQ(r["MsgData"]["data1"], stored);
  ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(contact(host.home(), "13900000001")->data(), stored);
}

// Text is decoded only if the form's own escaping could have produced it. U+1F600 is one group of
// four bytes, %00%01%F6%00, not a surrogate pair. A group cut short, as in "%00%00%00", leaves the
// whole text as stored.
TEST(ContactForm, StoredMessagesShowDecodedOnlyWhenTheyAreOurEscaping) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"Hi%00%00%00%20you", "Hi you"},
      {"%00%00%4F%60", "\xe4\xbd\xa0"},
      {"%00%01%F6%00", "\xf0\x9f\x98\x80"},
      {"Alarm at home", "Alarm at home"},  // a raw space: stored by someone else
      {"Hi%20you", "Hi%20you"},            // another escaping
      {"%00%00%00%41", "%00%00%00%41"},    // a kept letter escaped
      {"%00%00%4f%60", "%00%00%4f%60"},    // lower case
      {"100%", "100%"},
      {"%00%00%00", "%00%00%00"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ContactViewController::shownMessage(c.stored), c.shown) << c.stored;
}

TEST_F(ContactFormIntegration, RepliesOfOthersLeaveTheFormOpen) {
  auto form = open<ContactViewController>("Contact", 1);
  // Measured against a success for this form (5632, Active 14, Result 1, this phone's "Mac"), the
  // messages differ in turn by the sender, the keyword, the result and the Active code with its
  // array; the last is not an object at all.
  deliver({Value{{"Keyword", 5632}, {"Active", 14}, {"Result", 1}, {"MsgData", Value::object()}, {"Mac", "someone"}},
           Value{{"Keyword", 5376}, {"Active", 14}, {"Result", 1}, {"MsgData", Value::object()}, {"Mac", ClientMac()}},
           Value{{"Keyword", 5632}, {"Active", 14}, {"Result", 0}, {"MsgData", Value::object()}, {"Mac", ClientMac()}},
           Value{{"Keyword", 5632}, {"Active", 25}, {"Result", 1}, {"MsgData", Value::array()}, {"Mac", ClientMac()}},
           Value::array({1})});
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(probe.alertCount(), 0u);
}
