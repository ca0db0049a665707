/*
 * Lays out one row of three labels in code and fills them from a recording's path, length in
 * seconds and size in kilobytes.
 */
#include "camera-client/PlayBackTableViewCell.h"

#include <string>

#include "platform/ui/font.h"

PlayBackTableViewCell::PlayBackTableViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame(ui::Rect(0, 0, 320, 50));
  // The columns span x = 15 to 185, 190 to 245 and 245 to 315 of the 320-point row.
  titleLable_ = std::make_shared<ui::Label>(ui::Rect(15, 10, 170, 30));
  timeLable_ = std::make_shared<ui::Label>(ui::Rect(190, 10, 55, 30));
  sizeLable_ = std::make_shared<ui::Label>(ui::Rect(245, 10, 70, 30));
  for (auto* l : {titleLable_.get(), timeLable_.get(), sizeLable_.get()}) l->setFont(ui::Font::systemFontOfSize(14));
  timeLable_->setTextAlignment(ui::TextAlignment::Right);
  sizeLable_->setTextAlignment(ui::TextAlignment::Right);
  contentView()->addSubview(titleLable_);
  contentView()->addSubview(timeLable_);
  contentView()->addSubview(sizeLable_);
}

std::shared_ptr<ui::TableViewCell> PlayBackTableViewCell::makePrototype() {
  auto cell = std::make_shared<PlayBackTableViewCell>();
  cell->awakeFromNib();
  return cell;
}

// A null model is stored too, but returns before the labels are touched.
void PlayBackTableViewCell::setModel(const std::shared_ptr<QVMRecordFileInfo>& model) {
  if (model != model_) model_ = model;
  if (!model_) return;
  const std::string& path = model_->m_sFilePath;
  const auto slash = path.rfind('/');
  // "/a/b/x.avi" gives "x.avi"; a path without a slash is shown whole.
  titleLable_->setText(slash == std::string::npos ? path : path.substr(slash + 1));
  timeLable_->setText(std::to_string(model_->m_nTimeLength_Sec) + "s");
  sizeLable_->setText(std::to_string(model_->m_nFileSize_KB) + "kb");
}
