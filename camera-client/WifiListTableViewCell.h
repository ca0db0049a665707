// A row of the camera's Wi-Fi list (prototype "cell"): the network's name.
#pragma once

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class WifiListTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cell";

  WifiListTableViewCell();
  // The scene's prototype, for TableView::registerClass.
  static std::shared_ptr<ui::TableViewCell> makePrototype();

  ui::Label* nameLabel() const { return nameLabel_.get(); }

 private:
  std::shared_ptr<ui::Label> nameLabel_;
};
