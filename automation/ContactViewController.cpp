/*
 * Builds a two-field form in code, fills it from a contact record when one was handed over, and
 * turns a tap on save into a single request. Control then waits for the host: each message that
 * parses goes to the store first and is next offered to the pending save held in save_, whose
 * answer arrives in saveAnswered. Only a confirmed save closes the form. The record has to be set
 * before the view loads, because the fields are filled from it once, at the end of viewDidLoad.
 */
#include "automation/ContactViewController.h"

#include <iostream>

#include "automation/AutomationEditorCommon.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/text.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
  // Advances one lead byte at a time and then over its continuation bytes (10xxxxxx), so the cut
  // never splits a character: for "é12" and a count of 2, i goes 0, 2, 3 and "é1" is returned. A
  // shorter text comes back whole.
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace

void ContactViewController::setModel(std::shared_ptr<fnd::Record> model) {
  automation::takeModel(model, model_, "ContactViewController", "contact");
}

void ContactViewController::loadView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::colorWithWhite(0.15));

  auto phone = std::make_shared<ui::TextField>(ui::Rect(15, 84, screen.size.width - 30, 40));
  phone->setPlaceholder(fnd::localized("login_user_name"));
  phone->setTextColor(ui::Color::whiteColor());
  root->addSubview(phone);
  // The outlet is weak, so the field must already be in the view tree, which keeps it alive once
  // this function's local pointer is gone.
  phoneNumTF_ = phone;

  auto message = std::make_shared<ui::TextField>(ui::Rect(15, 134, screen.size.width - 30, 40));
  message->setPlaceholder(fnd::localized("contact_message"));
  message->setTextColor(ui::Color::whiteColor());
  root->addSubview(message);
  messageTF_ = message;

  auto save = std::make_shared<ui::Button>(ui::Rect(15, 194, screen.size.width - 30, 44));
  save->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  save->setBackgroundColor(ui::Color::colorWithWhite(0.3));
  root->addSubview(save);
  saveButton_ = save;
  setView(root);
}

void ContactViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  auto self = this->self<ContactViewController>();
  setTag(kWriteTag);
  // Fixed titles of the form, not localised.
  setTitle(opration() != 0 ? "新的联系人" : "修改联系人");
  if (auto phone = phoneNumTF()) {
    phone->setDelegate(self);
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    phone->addTarget(self, &ContactViewController::textFieldDidChange, ui::ControlEventEditingChanged);
  }
  if (auto message = messageTF()) message->setDelegate(self);
  if (auto save = saveButton()) save->addTarget(self, &ContactViewController::saveButtonClick, ui::ControlEventTouchUpInside);
  loadData();
}

void ContactViewController::loadData() {
  // Without a record the form stays blank and the number stays editable, as adding needs.
  if (!model_) return;
  if (auto phone = phoneNumTF()) {
    // The stored number may be text or another JSON value; text is taken as it is, the rest is
    // converted for display.
    phone->setText(model_->number().is_string() ? model_->number().get<std::string>() : fnd::asString(model_->number()));
    phone->setEnabled(false);  // the number is the contact's key
  }
  if (auto message = messageTF()) {
    message->setText(shownMessage(model_->data().is_string() ? model_->data().get<std::string>() : std::string()));
  }
}

std::string ContactViewController::shownMessage(const std::string& stored) {
  // Shown as stored, the text would be escaped once more by the next save ("%" -> "%00%00%00%25"),
  // so every unchanged save would change the contact's message.
  auto text = fnd::percentUnescapedUtf32BE(stored);
  return text ? *text : stored;
}

bool ContactViewController::validateNumber(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool ContactViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::Range, const std::string& replacement) {
  // This object is the delegate of both fields, so the message field is let through unfiltered
  // here.
  if (&field != phoneNumTF().get()) return true;
  // Only the inserted text is judged: deleting passes because its replacement is empty, and
  // pasting "12-3" is refused whole.
  return validateNumber(replacement);
}

void ContactViewController::textFieldDidChange(ui::TextField* sender) {
  if (!sender) return;
  // The length is checked after the edit, so a long paste is trimmed, not refused: 9 digits plus 5
  // pasted make 14, and the first 11 stay.
  if (ui::utf16Length(sender->text()) > kMaxNumberLength) sender->setText(firstCharacters(sender->text(), kMaxNumberLength));
}

bool ContactViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void ContactViewController::saveButtonClick(ui::Button*) {
  auto phone = phoneNumTF();
  auto message = messageTF();
  if (!phone || !message || phone->text().empty() || message->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("fillin_infor"));
    return;
  }
  auto escaped = fnd::percentEscapedUtf32BE(message->text());
  if (!escaped) {
    std::cerr << "ContactViewController: a message that is not UTF-8 was not sent\n";
    return;
  }
  // The mode alone picks the operation; the number is read from the field either way, since when
  // modifying the disabled field still holds the contact's key.
  const int64_t active = opration() != 0 ? ActiveAdd : ActiveModify;
  const fnd::Value d{{"number", phone->text()}, {"ph_msg", 1}, {"ph_mms", 1}, {"data", *escaped}, {"data1", *escaped}};
  sendSaveRequest(save_, KeywordContact, active, kDirectionRequest, d);
}

void ContactViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  handToStore(*reply, StoreRule::OkOnly);
  takeSaveAnswer(save_, *reply);
}

void ContactViewController::saveAnswered(const fnd::Value& reply, bool) {
  auto reading = automation::readSaveAnswer(reply);
  // A refused save leaves the form open with its texts, so the user can try again.
  if (reading.kind != automation::EditorReply::Kind::Saved) return;
  // The text needs code and mode to agree, such as Active 16 with opration 0; otherwise no alert
  // appears, yet the form still closes.
  if (auto key = automation::successTextKey(reading.active, opration())) {
    showAlertWith(fnd::localized("tips"), fnd::localized(*key));
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
