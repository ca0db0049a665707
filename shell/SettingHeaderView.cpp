/*
 * Builds the header's view tree for its nib and, on a tap, flips the open state and reports the
 * new value.
 */
#include "shell/SettingHeaderView.h"

#include "platform/ui/storyboard.h"

void SettingHeaderView::registerNib() {
  ui::Nib::registerNib(kNibName, [] {
    auto header = std::make_shared<SettingHeaderView>(ui::Rect(0, 0, 320, 50));
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 50));
    auto title = std::make_shared<ui::Label>(ui::Rect(15, 10, 240, 30));
    auto arrow = std::make_shared<ui::ImageView>(ui::Rect(280, 15, 20, 20));
    header->contentView()->addSubview(content);
    content->addSubview(title);
    content->addSubview(arrow);
    header->setMyContentView(content);
    header->setTitleLab(title);
    header->setArrowImgView(arrow);
    header->awakeFromNib();
    return std::static_pointer_cast<ui::View>(header);
  });
}

void SettingHeaderView::tapOfContentView(ui::Object*) {
  isSpread_ = !isSpread_;
  if (block_) {
    // The call runs on a copy, so a block that sets another block on this header does not destroy
    // the function still running.
    auto b = block_;
    b(isSpread_);
  }
}
