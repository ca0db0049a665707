#pragma once
// TimerTableViewCell ("TimerCell"): a timer with the clock icon, its name as stored (timer names are
// not percent-decoded), its "HH:mm" time and an on/off button (selected: on) whose action the
// owning screen adds. makePrototype() builds the storyboard prototype with its outlets.
#include <memory>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class TimerTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "TimerCell";

  explicit TimerTableViewCell(std::string reuseIdentifier = kReuseIdentifier)
      : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
  static std::shared_ptr<ui::TableViewCell> makePrototype();

  // Shows "ic_clock".
  void awakeFromNib() override;
  void setModel(std::shared_ptr<TimerModel> model);
  const std::shared_ptr<TimerModel>& model() const { return model_; }

  std::shared_ptr<ui::ImageView> headImageView() const { return headImageView_.lock(); }
  void setHeadImageView(const std::shared_ptr<ui::ImageView>& v) { headImageView_ = v; }
  std::shared_ptr<ui::Label> timerName() const { return timerName_.lock(); }
  void setTimerName(const std::shared_ptr<ui::Label>& l) { timerName_ = l; }
  std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_.lock(); }
  void setTimeLabel(const std::shared_ptr<ui::Label>& l) { timeLabel_ = l; }
  std::shared_ptr<ui::Button> switchBtn() const { return switchBtn_.lock(); }
  void setSwitchBtn(const std::shared_ptr<ui::Button>& b) { switchBtn_ = b; }

 private:
  std::weak_ptr<ui::ImageView> headImageView_;
  std::weak_ptr<ui::Label> timerName_, timeLabel_;
  std::weak_ptr<ui::Button> switchBtn_;
  std::shared_ptr<TimerModel> model_;
};
