#pragma once
// The alarm-contact form ("Contact" in "MainStoryboard_iPhone"): adds a contact to the host
// (opration 1, no model) or changes the message of one (opration 0, its ContactModel), with one
// KeywordContact request. The phone number takes ASCII digits only, at most 11; a contact's number
// is its key and cannot be changed. The message goes to the host escaped (percentEscapedUtf32BE)
// in "data" and "data1"; a stored message that is exactly such an escaping is shown as the text
// it stands for, so saving it unchanged sends the same "data" again.
#include <memory>
#include <string>

#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"

class ContactViewController : public SubOfParentViewController, public ui::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "Contact";
  static constexpr int64_t kWriteTag = 7;
  static constexpr std::size_t kMaxNumberLength = 11;

  // The contact to change: a ContactModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<ContactModel>& model() const { return model_; }

  void loadView() override;
  void viewDidLoad() override;

  void saveButtonClick(ui::Button* sender);
  void textFieldDidChange(ui::TextField* sender);
  // True when every character of the text is an ASCII digit (also for the empty text).
  static bool validateNumber(const std::string& text);
  // The message text the field shows for a stored "data": the text it escapes, when it is exactly
  // our escaping's output, else as stored.
  static std::string shownMessage(const std::string& stored);

  bool shouldChangeCharactersInRange(ui::TextField& field, ui::Range range, const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField& field) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;

  std::shared_ptr<ui::TextField> phoneNumTF() const { return phoneNumTF_.lock(); }
  std::shared_ptr<ui::TextField> messageTF() const { return messageTF_.lock(); }
  std::shared_ptr<ui::Button> saveButton() const { return saveButton_.lock(); }

 private:
  void loadData();

  std::shared_ptr<ContactModel> model_;
  std::weak_ptr<ui::TextField> phoneNumTF_, messageTF_;
  std::weak_ptr<ui::Button> saveButton_;
  SaveConfirmation save_{"number", "number", {"data"}};  // the number is the contact's key
};
