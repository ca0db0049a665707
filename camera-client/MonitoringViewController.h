// The camera entry form ("Monitoring"): adds a camera to the home or changes an entry, with the
// camera's DID (typed or read from a QR code), login user, password and alias, stored on the host
// by one KeywordCamera request. Opened by the cameras list with opration 1, or with opration 0, the
// row's IpcamerModel and the row number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "shell/ScanViewController.h"

class MonitoringViewController : public SubOfParentViewController, public ScanCodeDelegate {
 public:
  static constexpr std::size_t kDidCharacters = 20;

  std::shared_ptr<IpcamerModel> model;
  int64_t index = 0;

  void setModel(std::shared_ptr<fnd::Record> record) override;
  void setIndex(int64_t i) override { index = i; }

  ui::TextField* didTF() const { return didTF_.get(); }
  ui::TextField* userNameTF() const { return userNameTF_.get(); }
  ui::TextField* passwordTF() const { return passwordTF_.get(); }
  ui::TextField* nameTF() const { return nameTF_.get(); }
  ui::Button* qrButton() const { return qrButton_.get(); }
  ui::Button* saveButtonView() const { return saveButton_.get(); }

  void viewDidLoad() override;
  void loadData();
  void loadUI();
  void saveButton(ui::Button* sender);
  void scanBegin(ui::Button* sender);
  void didReciveScanResult(const std::optional<std::string>& result) override;
  void textFieldDidChange(ui::TextField* field);
  void sendDataToServer();
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;

  // The first n characters (code points) of a text, never splitting one.
  static std::string firstCharacters(const std::string& text, std::size_t n);

 private:
  std::shared_ptr<ui::TextField> didTF_, userNameTF_, passwordTF_, nameTF_;
  std::shared_ptr<ui::Button> qrButton_, saveButton_;
  SaveConfirmation save_{"did", "did", {"alias", "user", "password"}};
};
