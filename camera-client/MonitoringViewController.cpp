/*
 * Builds a form of four text fields, fills it from an optional camera entry and sends the contents
 * as one save request. A tap on save goes through an emptiness check to the request; the reply
 * comes back through dataFromServer, which passes it to the store and then to save_, the
 * confirmation that also accompanied the request. The value of opration() selects adding or
 * modifying in the title, in the request and again when the answer is judged, so those three
 * places have to agree.
 */
#include "camera-client/MonitoringViewController.h"

#include <cstdio>

#include "core/cloud_message.h"
#include "platform/foundation/localization.h"
#include "platform/services/capture.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {
constexpr int64_t kKeywordCamera = 4864;
}  // namespace

std::string MonitoringViewController::firstCharacters(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t c = 0; c < n && i < text.size(); ++c) {
    // Steps over one lead byte, then over the UTF-8 continuation bytes (10xxxxxx) behind it. With
    // n = 1, the two bytes C3 A9 of "é" are both kept. A text shorter than n comes back whole.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Takes only an IpcamerModel. A null record is passed over silently, one of another type is
// reported on stderr, and in both cases the model already held stays.
void MonitoringViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto camera = std::dynamic_pointer_cast<IpcamerModel>(record)) {
    model = std::move(camera);
  } else if (record) {
    std::fprintf(stderr, "camera form: a record that is no camera entry was not taken\n");
  }
}

void MonitoringViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  setTag(4);
  setTitle(fnd::localized(opration() != 0 ? "add_camera" : "modify_camera"));
  // The storyboard scene's fields and save button, built here.
  const double w = ui::Screen::mainScreen().bounds().size.width;
  // On a screen 320 points wide a field runs from x = 100 to 300, which leaves 100 points on the
  // left and 20 on the right.
  auto field = [&](double y) {
    auto f = std::make_shared<ui::TextField>(ui::Rect(100, y, w - 120, 40));
    view()->addSubview(f);
    return f;
  };
  didTF_ = field(90);
  userNameTF_ = field(140);
  passwordTF_ = field(190);
  nameTF_ = field(240);
  saveButton_ = std::make_shared<ui::Button>(ui::Rect(36, 310, w - 72, 40), ui::ButtonType::Custom);
  saveButton_->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  saveButton_->addTarget(self<MonitoringViewController>(), &MonitoringViewController::saveButton,
                         ui::ControlEventTouchUpInside);
  view()->addSubview(saveButton_);
  // Both calls dereference didTF_, and loadData also uses the other fields, so they must come
  // after the fields are created.
  loadData();
  loadUI();
}

void MonitoringViewController::loadData() {
  if (model) {
    // A value that is not a string, such as a null or a number, shows as an empty field, which the
    // user then has to fill before saving.
    auto text = [](const fnd::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
    didTF_->setText(text(model->did()));
    userNameTF_->setText(text(model->user()));
    passwordTF_->setText(text(model->password()));
    nameTF_->setText(text(model->alias()));
  }
  didTF_->setPlaceholder(fnd::localized("str_sq_scan"));
  nameTF_->setPlaceholder(fnd::localized("enter_name"));
  didTF_->addTarget(self<MonitoringViewController>(), &MonitoringViewController::textFieldDidChange,
                    ui::ControlEventEditingChanged);
}

void MonitoringViewController::loadUI() {
  qrButton_ = std::make_shared<ui::Button>(ui::Rect(2, 2, 36, 36), ui::ButtonType::System);
  qrButton_->setBackgroundImage(ui::Image::imageNamed("erweima"), ui::ControlStateNormal);
  qrButton_->addTarget(self<MonitoringViewController>(), &MonitoringViewController::scanBegin,
                       ui::ControlEventTouchUpInside);
  didTF_->setRightView(qrButton_);
  didTF_->setRightViewMode(ui::TextFieldViewMode::Always);
  didTF_->addSubview(qrButton_);
}

void MonitoringViewController::textFieldDidChange(ui::TextField* field) {
  if (!field) return;
  const std::string cut = firstCharacters(field->text(), kDidCharacters);
  // The cut text is a prefix of the old one, so equal sizes mean nothing was removed and the field
  // need not be written again.
  if (cut.size() != field->text().size()) field->setText(cut);
}

void MonitoringViewController::saveButton(ui::Button*) {
  if (didTF_->text().empty() || userNameTF_->text().empty() || passwordTF_->text().empty() ||
      nameTF_->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("fillin_infor"));
    return;
  }
  sendDataToServer();
}

void MonitoringViewController::sendDataToServer() {
  fnd::Value d = fnd::Value::object();
  d["did"] = didTF_->text();
  d["user"] = userNameTF_->text();
  d["password"] = passwordTF_->text();
  d["alias"] = nameTF_->text();
  // The row number counts from 0 and the id sent from 1: row 0 is sent as id 1.
  d["id"] = index + 1;
  // saveAnswered compares the reply with these same two numbers, 14 for adding and 16 for
  // modifying; change them together.
  const int64_t active = opration() != 0 ? 14 : 16;
  sendSaveRequest(save_, kKeywordCamera, active, 0, d);
}

void MonitoringViewController::scanBegin(ui::Button*) {
  const auto status = svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo);
  // Only these two states stop the scan. Any other status, including one where the user has not
  // been asked yet, goes on to the scanner.
  if (status == svc::AuthorizationStatus::Restricted || status == svc::AuthorizationStatus::Denied) {
    auto alert = std::make_shared<ui::AlertView>(fnd::localized("tips"), fnd::localized("camera_tips"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), fnd::localized("determine"));
    alert->show();
    return;
  }
  auto scanner = std::make_shared<ScanViewController>();
  scanner->delegate = self<MonitoringViewController>();
  if (auto* nav = navigationController()) nav->pushViewController(scanner, false);
}

void MonitoringViewController::didReciveScanResult(const std::optional<std::string>& result) {
  // Applies the length limit itself instead of relying on the field's editing event. A missing
  // result empties the field, including anything typed there before.
  didTF_->setText(result ? firstCharacters(*result, kDidCharacters) : std::string());
}

void MonitoringViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) return;
  handToStore(*message, StoreRule::OkOnly);
  // Only the answer to this form's own save closes it: a late answer to a save made in a form
  // already left behind would close this one over what was typed.
  takeSaveAnswer(save_, *message);
}

void MonitoringViewController::saveAnswered(const fnd::Value& message, bool) {
  // After any other result the form stays open with its text, so the user can correct it and save
  // again.
  if (resultOf(message) != 1) return;
  const int64_t active = activeOf(message);
  if (opration() == 0 && active == 16) {
    showAlertWith(fnd::localized("tips"), fnd::localized("Modify_success"));
  } else if (active == 14 && opration() == 1) {
    showAlertWith(fnd::localized("tips"), fnd::localized("Add_success"));
  }
  // Runs whether or not one of the two alerts matched: a result of 1 is enough to close the form.
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
