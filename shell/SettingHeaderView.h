#pragma once
// The collapsible section header of the editors' lists, made from the nib "SettingHeaderView": a
// title, an open/closed arrow and a content area. Tables reuse it as a header-footer view (its
// users register the nib for the reuse identifier "header"). isSpread belongs to the header
// object, not to a section (headers are reused), so its users keep the open sections themselves.
#include <functional>
#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class SettingHeaderView : public ui::TableViewHeaderFooterView {
 public:
  static constexpr const char* kNibName = "SettingHeaderView";
  using Block = std::function<void(bool isSpread)>;

  explicit SettingHeaderView(const ui::Rect& frame = ui::Rect(0, 0, 320, 50)) : ui::TableViewHeaderFooterView(frame) {}

  // Registers the nib under kNibName: a 320 x 50 header whose content area fills the header's
  // content view, with the title on the left and the arrow on the right.
  static void registerNib();

  void awakeFromNib() override {}
  // Flips isSpread and calls the block with the new value.
  void tapOfContentView(ui::Object* sender);

  std::shared_ptr<ui::Label> titleLab() const { return titleLab_.lock(); }
  void setTitleLab(const std::shared_ptr<ui::Label>& l) { titleLab_ = l; }
  std::shared_ptr<ui::ImageView> arrowImgView() const { return arrowImgView_.lock(); }
  void setArrowImgView(const std::shared_ptr<ui::ImageView>& v) { arrowImgView_ = v; }
  std::shared_ptr<ui::View> myContentView() const { return myContentView_.lock(); }
  void setMyContentView(const std::shared_ptr<ui::View>& v) { myContentView_ = v; }
  bool isSpread() const { return isSpread_; }
  void setIsSpread(bool s) { isSpread_ = s; }
  const Block& block() const { return block_; }
  void setBlock(Block b) { block_ = std::move(b); }

 private:
  std::weak_ptr<ui::Label> titleLab_;
  std::weak_ptr<ui::ImageView> arrowImgView_;
  std::weak_ptr<ui::View> myContentView_;
  bool isSpread_ = false;
  Block block_;
};
