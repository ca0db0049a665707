// The two-field prompt of the camera screens (camera account, Wi-Fi password): an alert with two
// text fields, each with a 60 x 30 left label (system font 15, centred, always shown), both
// showing their text in clear, and the actions "determine" (confirm, with the two texts) and
// "cancle" (nothing).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/alert.h"

namespace camera_prompt {

struct Field {
  std::string label;
  std::string text;
  bool editable = true;
};

std::shared_ptr<ui::AlertController> twoFieldPrompt(
    const std::string& title, const Field& first, const Field& second,
    std::function<void(const std::string& first, const std::string& second)> confirm);

}  // namespace camera_prompt
