// CurtainTableViewCell ("CurtainCell"): one curtain or rolling screen of the home list with its
// open, pause and close buttons. The buttons carry no state; the home screen wires them to its
// curtain handler, which reads the command from their tags (close 500, open 501, pause 502).
#pragma once

#include <memory>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class CurtainTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CurtainCell";
  static constexpr long kCloseTag = 500;
  static constexpr long kOpenTag = 501;
  static constexpr long kPauseTag = 502;

  CurtainTableViewCell();

  ui::ImageView* headImageView() const { return headImageView_.get(); }
  ui::Label* curtainName() const { return curtainName_.get(); }
  ui::Button* openBtn() const { return openBtn_.get(); }
  ui::Button* pauseBtn() const { return pauseBtn_.get(); }
  ui::Button* closeBtn() const { return closeBtn_.get(); }
  const std::shared_ptr<DeviceModel>& model() const { return model_; }

  // Binds another record: its decoded name and the icon of its type. Given the record it holds
  // already, the cell keeps what it shows.
  void setModel(std::shared_ptr<DeviceModel> model);

 private:
  std::shared_ptr<ui::ImageView> headImageView_;
  std::shared_ptr<ui::Label> curtainName_;
  std::shared_ptr<ui::Button> openBtn_, pauseBtn_, closeBtn_;
  std::shared_ptr<DeviceModel> model_;
};
