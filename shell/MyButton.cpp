#include "shell/MyButton.h"

MyButton::MyButton(const ui::Rect& frame) : ui::Button(frame) {
  // The button is its own target: the action lives exactly as long as the button.
  addTarget(this, [this](ui::Object*) { buttonClick(this); }, ui::ControlEventTouchUpInside);
}

void MyButton::buttonClick(ui::Button*) {
  if (auto d = delegate()) d->clickOfMyButton(*this);
}
