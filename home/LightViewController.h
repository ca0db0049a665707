// What the colour-light screen (RGBViewController, "RGB") and the warm-white screen
// (WarmViewController, "Warm") share: on and off buttons (tags 500 and 501), a brightness slider, a
// row of light-mode tiles and a circular control. Opened with the light's DeviceModel (setModel),
// every control sends one KeywordLight request; opened by an automation editor with one of its
// actions (setSceneModel), the controls write function and value into that action and nothing is
// sent. No reply changes a control.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "home/NGOneFingerRotationGestureRecognizer.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"

// One mode tile (reuse identifier "Cell").
class LightModeCollectionViewCell : public ui::CollectionViewCell {
 public:
  explicit LightModeCollectionViewCell(const ui::Rect& frame = ui::Rect(0, 0, 80, 35));
  ui::Label* titleLabel() const { return titleLabel_.get(); }
  void awakeFromNib() override;
  // Selected: white text on light blue; otherwise dark grey on white.
  void showSelected(bool selected);

 private:
  std::shared_ptr<ui::Label> titleLabel_;
};

class LightViewController : public SubOfParentViewController,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
 public:
  static constexpr int64_t kWriteTag = 22;
  static constexpr int64_t kFunColour = 37;
  static constexpr int64_t kFunMode = 38;
  static constexpr int64_t kFunBrightness = 40;
  static const ui::Color kTileBlue;

  std::shared_ptr<DeviceModel> model;
  std::shared_ptr<SceneDeviceModel> sceneModel;
  // Numbers, empty (null) until first set.
  fnd::Value sliderValue, mode, angle;
  std::vector<std::string> dataSource;  // localised mode names
  std::vector<int> selectArry;          // 1 for the selected tile

  void setModel(std::shared_ptr<fnd::Record> record) override;
  void setSceneModel(std::shared_ptr<SceneDeviceModel> action) override;

  ui::Slider* lightSlider() const { return lightSlider_.get(); }
  ui::CollectionView* modeListView() const { return modeListView_.get(); }

  void sliderEnd(ui::Slider* sender);
  // Every message goes to the store; nothing on screen changes.
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

  long numberOfItemsInSection(ui::CollectionView&, long) override { return static_cast<long>(dataSource.size()); }
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& p) override;
  void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& p) override;
  ui::Size sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewFlowLayout&, const ui::IndexPath&) override {
    return {80, 35};
  }

  // The midpoint of a rectangle.
  static ui::Point CGRectGetMidPoint(const ui::Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
  }
  // The direction of a tap in v, clockwise from straight up, in single precision, in [0, 2*pi).
  static float tapDirection(ui::View& v, ui::Point location);

 protected:
  // The mode keys in tile order.
  virtual std::vector<std::string> modeKeys() const = 0;
  // The request's MsgData; `onOff` is set for the on and off buttons (1 on, 0 off).
  virtual fnd::Value msgData(std::optional<int> onOff) = 0;
  // The circular control, built by the screen.
  virtual void buildCircle() = 0;
  void fillModes();
  // creatUI: buttons, slider, tiles, then the circle.
  void creatUI();
  // Sends the request of a control, or writes the action in action-picking mode (on and off
  // write nothing).
  void act(int64_t active, const fnd::Value& val, std::optional<int> onOff = std::nullopt);
  // Fills the empty number fields with 0 (the colour screen also its colour) before a request.
  virtual void fillEmptyFields();
  // The members copied from the device, as the record holds them (null when it lacks one).
  fnd::Value deviceValue(const char* key) const;
  virtual void onOffPressed(ui::Button* sender) = 0;

  std::shared_ptr<ui::Button> onButton_, offButton_;
  std::shared_ptr<ui::Slider> lightSlider_;
  std::shared_ptr<ui::CollectionView> modeListView_;
  std::shared_ptr<NGOneFingerRotationGestureRecognizer> rotationRecognizer_;
  std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer_;
};

class RGBViewController : public LightViewController {
 public:
  fnd::Value colornNum;  // R*65536 + G*256 + B, empty until first set

  ui::View* colorCircleView() const { return colorCircleView_.get(); }
  ui::View* centerCircleView() const { return centerCircleView_.get(); }
  NGOneFingerRotationGestureRecognizer* rotationRecognizer() const { return rotationRecognizer_.get(); }

  void viewDidLoad() override;
  void SwitchOnOffHandle(ui::Button* sender);
  void handleRotationGesture(NGOneFingerRotationGestureRecognizer* recognizer);
  void myTap(ui::TapGestureRecognizer* recognizer);
  // The wheel's colour at t radians clockwise from straight up, as R*65536 + G*256 + B.
  int32_t returnNumByRotation(double t);

 protected:
  std::vector<std::string> modeKeys() const override;
  fnd::Value msgData(std::optional<int> onOff) override;
  void buildCircle() override;
  void fillEmptyFields() override;
  void onOffPressed(ui::Button* sender) override { SwitchOnOffHandle(sender); }

 private:
  void wheelSettled(double t);
  std::shared_ptr<ui::ImageView> colorCircleView_;
  std::shared_ptr<ui::View> centerCircleView_;
};

class WarmViewController : public LightViewController {
 public:
  static constexpr double kGap = 1.3;
  static constexpr double kArcStart = 2.199114857512855;  // 126 degrees
  static constexpr double kTapZero = 3.6651914291880923;  // 210 degrees

  double temp = 0;  // the ring's last rotation

  ui::View* bgSelectCircleImgView() const { return bgSelectCircleImgView_.get(); }
  ui::ImageView* LightCircleImgView() const { return lightCircleImgView_.get(); }
  ui::View* selectCircleImgView() const { return selectCircleImgView_.get(); }
  NGOneFingerRotationGestureRecognizer* rotationRecognizer() const { return rotationRecognizer_.get(); }

  void viewDidLoad() override;
  void initData();
  void switchOnOffBtn(ui::Button* sender);
  void handleRotationGesture(NGOneFingerRotationGestureRecognizer* recognizer);
  void myTap(ui::TapGestureRecognizer* recognizer);
  // The lit slice of the ring up to rotation r, as a mask for LightCircleImgView.
  std::shared_ptr<ui::ShapeLayer> loadLayer(double r);

 protected:
  std::vector<std::string> modeKeys() const override;
  fnd::Value msgData(std::optional<int> onOff) override;
  void buildCircle() override;
  void onOffPressed(ui::Button* sender) override { switchOnOffBtn(sender); }

 private:
  // A rotation in the gap is moved to the nearer end in the direction of travel.
  double snapOutOfGap(double r) const;
  void ringSettled(int64_t value);
  std::shared_ptr<ui::ImageView> bgSelectCircleImgView_;
  std::shared_ptr<ui::ImageView> lightCircleImgView_;
  std::shared_ptr<ui::View> selectCircleImgView_;
};
