/*
 * Builds the alert and returns it without presenting it, which is left to the caller. The fields
 * are added in the order first, second, and the confirm action reads them back in that order.
 */
#include "camera-client/camera_prompt.h"

#include "platform/foundation/localization.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

namespace camera_prompt {

std::shared_ptr<ui::AlertController> twoFieldPrompt(
    const std::string& title, const Field& first, const Field& second,
    std::function<void(const std::string&, const std::string&)> confirm) {
  auto prompt = std::make_shared<ui::AlertController>(title, std::string(), ui::AlertController::Style::Alert);
  for (const Field* field : {&first, &second}) {
    prompt->addTextFieldWithConfigurationHandler([field](ui::TextField& f) {
      auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 60, 30));
      label->setText(field->label);
      label->setTextAlignment(ui::TextAlignment::Center);
      label->setFont(ui::Font::systemFontOfSize(15));
      f.setLeftView(label);
      f.setLeftViewMode(ui::TextFieldViewMode::Always);
      f.setSecureTextEntry(false);
      f.setText(field->text);
      f.setEnabled(field->editable);
    });
  }
  // The prompt owns its actions, so a strong pointer inside one would form a cycle and the prompt
  // would never be freed.
  std::weak_ptr<ui::AlertController> weak = prompt;
  prompt->addAction(ui::AlertAction(fnd::localized("determine"), ui::AlertAction::Style::Default,
                                    [weak, confirm = std::move(confirm)](ui::AlertAction&) {
                                      auto p = weak.lock();
                                      if (!p || !confirm) return;
                                      const auto fields = p->textFields();
                                      // Both indexes exist because the loop above added two
                                      // fields. The texts are read at the tap, so they include
                                      // what the user typed; a field that is not editable returns
                                      // its preset text.
                                      confirm(fields[0]->text(), fields[1]->text());
                                    }));
  prompt->addAction(ui::AlertAction(fnd::localized("cancle"), ui::AlertAction::Style::Cancel, nullptr));
  return prompt;
}

}  // namespace camera_prompt
