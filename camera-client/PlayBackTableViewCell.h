// A file row of the memory-card playback list (storyboard prototype "PlayBackCell"): the file's
// name (the last component of its path on the card), its length and its size.
#pragma once

#include <memory>

#include "camera-client/QVMRecordFileInfo.h"
#include "platform/ui/table_view.h"

class PlayBackTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PlayBackCell";

  PlayBackTableViewCell();
  // The prototype as the table registers it.
  static std::shared_ptr<ui::TableViewCell> makePrototype();

  // Stores the file (when it is another object) and fills the three labels.
  void setModel(const std::shared_ptr<QVMRecordFileInfo>& model);
  const std::shared_ptr<QVMRecordFileInfo>& model() const { return model_; }

  ui::Label* titleLable() const { return titleLable_.get(); }
  ui::Label* timeLable() const { return timeLable_.get(); }
  ui::Label* sizeLable() const { return sizeLable_.get(); }

 private:
  std::shared_ptr<ui::Label> titleLable_, timeLable_, sizeLable_;
  std::shared_ptr<QVMRecordFileInfo> model_;
};
