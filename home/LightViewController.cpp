/*
 * Runs two screens that adjust a light, one with a colour wheel and one with a warm-white ring, on
 * a shared base that makes the on and off buttons, the brightness slider and the mode tiles. The
 * slider, tiles and ring store their value in a member and then call act. With a scene action set,
 * act writes the choice into it and sends nothing; otherwise it sends a message that msgData
 * builds from the stored values. So a value must be stored before act is called, or the message
 * carries the old one.
 */
#include "home/LightViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/cloud_message.h"
#include "core/msg_manager.h"
#include "home/color_wheel.h"
#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/image_color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kCircleSide = home::kColorWheelSide;

ui::Rect circleFrame() {
  const double w = ui::Screen::mainScreen().bounds().size.width;
  return ui::Rect((w - kCircleSide) / 2, 80, kCircleSide, kCircleSide);
}

// The angle of a view's present transform (0 when there is none).
double transformAngle(const ui::View& v) {
  // Gives an angle from -pi to pi, so a view turned by 270 degrees reads back as -90.
  const auto& t = v.transform();
  return std::atan2(t.b, t.a);
}

}  // namespace

const ui::Color LightViewController::kTileBlue = ui::Color::colorWithRed(0.1793, 0.8166, 1.0);

// --- Tile

LightModeCollectionViewCell::LightModeCollectionViewCell(const ui::Rect& frame) : ui::CollectionViewCell(frame) {
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, frame.size.width, frame.size.height));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  contentView()->addSubview(titleLabel_);
  awakeFromNib();
}

void LightModeCollectionViewCell::awakeFromNib() {
  layer().borderWidth = 1;
  layer().borderColor = LightViewController::kTileBlue;
}

void LightModeCollectionViewCell::showSelected(bool selected) {
  // Both colours are set in both cases, because a reused tile may still wear the other look.
  setBackgroundColor(selected ? LightViewController::kTileBlue : ui::Color::whiteColor());
  titleLabel_->setTextColor(selected ? ui::Color::whiteColor() : ui::Color::darkGrayColor());
}

// --- Shared

void LightViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto device = std::dynamic_pointer_cast<DeviceModel>(record)) {
    model = std::move(device);
  } else if (record) {
    std::fprintf(stderr, "light screen: a record that is no device was not taken\n");
  }
}

void LightViewController::setSceneModel(std::shared_ptr<SceneDeviceModel> action) { sceneModel = std::move(action); }

void LightViewController::fillModes() {
  // Keeps dataSource and selectArry the same length, one flag for each title, and starts with no
  // tile chosen.
  dataSource.clear();
  for (const auto& key : modeKeys()) dataSource.push_back(fnd::localized(key));
  selectArry.assign(dataSource.size(), 0);
}

void LightViewController::creatUI() {
  const double w = ui::Screen::mainScreen().bounds().size.width;
  // The handlers go by the tags: 500 means on and anything else off. At a width of 320 each button
  // is 130 wide, at x 20 and 170, which leaves 20 points beside and between them.
  auto makeButton = [&](long tag, const char* titleKey, double x) {
    auto b = std::make_shared<ui::Button>(ui::Rect(x, 340, (w - 60) / 2, 40), ui::ButtonType::Custom);
    b->setTag(tag);
    b->setTitle(fnd::localized(titleKey), ui::ControlStateNormal);
    b->layer().borderColor = ui::Color::lightGrayColor();
    b->layer().borderWidth = 2;
    b->layer().cornerRadius = 5;
    std::weak_ptr<LightViewController> weak = self<LightViewController>();
    b->addTarget(this, [weak](ui::Object* sender) {
      if (auto s = weak.lock()) s->onOffPressed(dynamic_cast<ui::Button*>(sender));
    }, ui::ControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
  };
  onButton_ = makeButton(500, "open", 20);
  offButton_ = makeButton(501, "close", 40 + (w - 60) / 2);

  lightSlider_ = std::make_shared<ui::Slider>(ui::Rect(20, 400, w - 40, 30));
  lightSlider_->setMinimumValue(0);
  lightSlider_->setMaximumValue(100);
  lightSlider_->setThumbImage(ui::Image::imageNamed("circle1"), ui::ControlStateNormal);
  lightSlider_->addTarget(self<LightViewController>(), &LightViewController::sliderEnd, ui::ControlEventTouchUpInside);
  view()->addSubview(lightSlider_);

  // A row narrower than all the tiles: the rest scroll in.
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->itemSize = {80, 35};
  layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
  modeListView_ = std::make_shared<ui::CollectionView>(ui::Rect(10, 450, w - 20, 45), layout);
  modeListView_->registerClass([] { return std::make_shared<LightModeCollectionViewCell>(); }, "Cell");
  modeListView_->setDataSource(self<LightViewController>());
  modeListView_->setDelegate(self<LightViewController>());
  view()->addSubview(modeListView_);

  buildCircle();
}

fnd::Value LightViewController::deviceValue(const char* key) const {
  return model ? model->valueForKey(key) : fnd::Value();
}

// A control not touched yet is null, and the message needs a number, so null turns into 0 just
// before sending. A scene action never gets these defaults.
void LightViewController::fillEmptyFields() {
  if (sliderValue.is_null()) sliderValue = 0;
  if (mode.is_null()) mode = 0;
  if (angle.is_null()) angle = 0;
}

// active is the code of the function used, or 1 or 0 from the two buttons, which also pass onOff.
// val counts only for a scene action: a message takes its values from the members through msgData.
void LightViewController::act(int64_t active, const fnd::Value& val, std::optional<int> onOff) {
  if (sceneModel) {
    if (onOff) return;  // on and off choose no action
    sceneModel->set_fun(active);
    sceneModel->set_val(val);
    return;
  }
  fillEmptyFields();
  sendDataWithKeyword(1024, active, 0, msgData(onOff));
}

void LightViewController::sliderEnd(ui::Slider* sender) {
  if (!sender) return;
  sliderValue = std::trunc(sender->value());
  act(kFunBrightness, sliderValue);
}

void LightViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  if (auto message = parseCloudMessage(data)) handToStore(*message, StoreRule::EveryMessage);
}

std::shared_ptr<ui::CollectionViewCell> LightViewController::cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                    const ui::IndexPath& p) {
  auto cell = std::dynamic_pointer_cast<LightModeCollectionViewCell>(cv.dequeueReusableCellWithReuseIdentifier("Cell", p));
  if (!cell) return cell;
  const auto i = static_cast<std::size_t>(p.item());
  cell->titleLabel()->setText(i < dataSource.size() ? dataSource[i] : std::string());
  cell->showSelected(i < selectArry.size() && selectArry[i] != 0);
  return cell;
}

void LightViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& p) {
  const long tapped = p.item();
  if (tapped < 0 || tapped >= static_cast<long>(selectArry.size())) return;
  // Finds the chosen tile, or -1 before the first choice. With tile 2 chosen, a tap on 5 clears
  // flag 2, sets flag 5, reloads both and hands mode 5 to act; a tap on 2 again changes nothing.
  long old = -1;
  for (std::size_t i = 0; i < selectArry.size(); ++i) {
    if (selectArry[i] == 1) {
      old = static_cast<long>(i);
      break;
    }
  }
  if (old == tapped) return;
  std::vector<ui::IndexPath> changed;
  if (old >= 0) {
    selectArry[static_cast<std::size_t>(old)] = 0;
    changed.push_back(ui::IndexPath::indexPathForItem(old, 0));
  }
  selectArry[static_cast<std::size_t>(tapped)] = 1;
  changed.push_back(ui::IndexPath::indexPathForItem(tapped, 0));
  // Reloading asks the data source again, so a tile out of sight is drawn right when it comes in.
  cv.reloadItemsAtIndexPaths(changed);
  // The tile's index is the mode number, so the order of modeKeys is part of what goes out: 1 is
  // "romantic_mode" on the colour screen and "reading_mode" on the warm one.
  mode = tapped;
  act(kFunMode, mode);
}

// Gives the direction from the view's centre to p, clockwise from the top, from 0 up to 2*pi. A
// point straight to the right gives 0 - (-pi/2) = pi/2; one up and left at 45 degrees gives
// -3*pi/4 + pi/2 = -pi/4, which becomes 7*pi/4.
float LightViewController::tapDirection(ui::View& v, ui::Point p) {
  const ui::Point c = CGRectGetMidPoint(v.bounds());
  float t = ::atan2f(static_cast<float>(p.y - c.y), static_cast<float>(p.x - c.x)) -
            ::atan2f(static_cast<float>(-c.y), 0.0f);
  if (t < 0) t = static_cast<float>(t + kTwoPi);
  return t;
}

// --- Colour screen

void RGBViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  creatUI();
  setTag(kWriteTag);
  setTitle(fnd::localized("adjust_color"));
  fillModes();
}

std::vector<std::string> RGBViewController::modeKeys() const {
  return {"up_mode", "romantic_mode", "reading_mode", "dining_mode",
          "lighting_mode", "sleep_mode", "nightlights_mode", "passion_mode"};
}

void RGBViewController::buildCircle() {
  colorCircleView_ = std::make_shared<ui::ImageView>(circleFrame());
  colorCircleView_->setImage(ui::Image::imageNamed("circle_rgb1"));
  view()->addSubview(colorCircleView_);
  // The pointer covers the wheel, so a tap anywhere on the wheel reaches it.
  centerCircleView_ = std::make_shared<ui::View>(circleFrame());
  view()->addSubview(centerCircleView_);
  std::weak_ptr<RGBViewController> weak = self<RGBViewController>();
  rotationRecognizer_ = std::make_shared<NGOneFingerRotationGestureRecognizer>([weak](ui::Object* sender) {
    if (auto s = weak.lock()) s->handleRotationGesture(dynamic_cast<NGOneFingerRotationGestureRecognizer*>(sender));
  });
  centerCircleView_->addGestureRecognizer(rotationRecognizer_);
  tapRecognizer_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object* sender) {
    if (auto s = weak.lock()) s->myTap(dynamic_cast<ui::TapGestureRecognizer*>(sender));
  });
  centerCircleView_->addGestureRecognizer(tapRecognizer_);
}

void RGBViewController::fillEmptyFields() {
  LightViewController::fillEmptyFields();
  // An untouched wheel sends the colour found at 1 degree, close to the top.
  if (colornNum.is_null()) colornNum = returnNumByRotation(std::numbers::pi / 180);
}

void RGBViewController::SwitchOnOffHandle(ui::Button* sender) {
  const int on = sender && sender->tag() == 500 ? 1 : 0;
  act(on ? 1 : 0, fnd::Value(), on);
}

void RGBViewController::handleRotationGesture(NGOneFingerRotationGestureRecognizer* g) {
  if (!g) return;
  using State = ui::GestureRecognizerState;
  switch (g->state()) {
    // The recognizer starts from the angle the view already has; from 0 the pointer would jump at
    // the first move.
    case State::Began: g->setRotation(transformAngle(*centerCircleView_)); break;
    case State::Changed: centerCircleView_->setTransform(ui::AffineTransform::rotation(g->rotation())); break;
    case State::Ended: {
      // A turn to the left can end negative: -pi/2 becomes 3*pi/2, or 270 degrees. Only the end of
      // a drag reaches act.
      double t = g->rotation();
      if (t < 0) t += kTwoPi;
      wheelSettled(t);
      break;
    }
    default: break;
  }
}

void RGBViewController::myTap(ui::TapGestureRecognizer* g) {
  if (!g) return;
  double t = 0;
  auto self = this;
  // The view is set upright first, as tapDirection measures in the view's own coordinates and an
  // old turn would shift the result. The block fills t by reference and t is used right after, so
  // the block must have run before this call returns.
  ui::View::animateWithDuration(0.01, [&] {
    self->centerCircleView_->setTransform(ui::AffineTransform::identity());
    t = tapDirection(*self->centerCircleView_, g->locationInView(self->centerCircleView_.get()));
    self->centerCircleView_->setTransform(ui::AffineTransform::identity().rotated(t));
  });
  wheelSettled(t);
}

void RGBViewController::wheelSettled(double t) {
  // Only the stored degrees are cut to a whole number (1.0 radian gives 57); the colour is read at
  // the exact angle. Both are set before act, so they go out together.
  angle = static_cast<int64_t>(std::trunc(t * kDegreesPerRadian));
  colornNum = returnNumByRotation(t);
  act(kFunColour, colornNum);
}

// Reads the wheel's colour in direction t, 10 points inside the rim, and returns 0 when there is
// no picture or no pixel. The picture is first drawn at the view's size, so that view points and
// picture points agree: t = 0 reads (w/2, 10), and on a square wheel t = pi/2 reads (w - 10, h/2).
int32_t RGBViewController::returnNumByRotation(double t) {
  const ui::Size size = colorCircleView_ ? colorCircleView_->frame().size : ui::Size{kCircleSide, kCircleSide};
  auto wheel = ui::Image::imageNamed("circle_rgb1");
  if (wheel->empty()) return 0;
  auto drawn = wheel->drawnInSize(size);
  if (!drawn || drawn->empty()) return 0;
  const double w = size.width, h = size.height;
  ui::Point p{w / 2 + std::sin(t) * (w / 2 - 10), w / 2 - std::cos(t) * (h / 2 - 10)};
  // A point off the picture (a wheel view that is not square) reads the nearest pixel inside.
  p.x = std::clamp(p.x, 0.0, drawn->width() - 1.0);
  p.y = std::clamp(p.y, 0.0, drawn->height() - 1.0);
  const auto colour = ui::colorAtPoint(*drawn, p);
  if (!colour) return 0;
  // Cuts rather than rounds: 0.5 gives 127, or 7f, and with red 1 and blue 0 the text is ff7f00.
  auto component = [](double c) {
    return static_cast<unsigned>(static_cast<int>(static_cast<float>(c) * 255.0f));
  };
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", component(colour->red), component(colour->green),
                component(colour->blue));
  return static_cast<int32_t>(MsgManager::hexStringFromString(hex));
}

fnd::Value RGBViewController::msgData(std::optional<int> onOff) {
  fnd::Value d = fnd::Value::object();
  d["bar"] = 0;
  d["device_id"] = deviceValue("device_id");
  d["device_name"] = deviceValue("device_name");
  // Only the two buttons give a new state; brightness, mode and colour messages repeat the state
  // in the record.
  d["device_state"] = onOff ? fnd::Value(*onOff) : deviceValue("device_state");
  d["device_type"] = deviceValue("device_type");
  d["id"] = 243;
  d["jack"] = "yes";
  d["light_light"] = sliderValue;
  d["light_mode"] = mode;
  d["light_rgb"] = colornNum;
  d["light_rgb_angle"] = angle;
  d["light_warm"] = 0;
  d["relayed"] = "no";
  d["relayed_id"] = 0;
  d["room_id"] = deviceValue("room_id");
  return d;
}

// --- Warm-white screen

void WarmViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  setTag(kWriteTag);
  setTitle(fnd::localized("adjust_warm"));
  initData();
  creatUI();
}

void WarmViewController::initData() { fillModes(); }

std::vector<std::string> WarmViewController::modeKeys() const {
  return {"up_mode", "reading_mode", "dining_mode", "passion_mode", "sleep_mode", "nightlights_mode"};
}

void WarmViewController::buildCircle() {
  bgSelectCircleImgView_ = std::make_shared<ui::ImageView>(circleFrame());
  bgSelectCircleImgView_->setImage(ui::Image::imageNamed("warm_circle_bg"));
  view()->addSubview(bgSelectCircleImgView_);
  lightCircleImgView_ = std::make_shared<ui::ImageView>(circleFrame());
  lightCircleImgView_->setImage(ui::Image::imageNamed("warm_circle_light"));
  lightCircleImgView_->setHidden(true);
  view()->addSubview(lightCircleImgView_);
  selectCircleImgView_ = std::make_shared<ui::View>(circleFrame());
  view()->addSubview(selectCircleImgView_);
  std::weak_ptr<WarmViewController> weak = self<WarmViewController>();
  rotationRecognizer_ = std::make_shared<NGOneFingerRotationGestureRecognizer>([weak](ui::Object* sender) {
    if (auto s = weak.lock()) s->handleRotationGesture(dynamic_cast<NGOneFingerRotationGestureRecognizer*>(sender));
  });
  selectCircleImgView_->addGestureRecognizer(rotationRecognizer_);
  tapRecognizer_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object* sender) {
    if (auto s = weak.lock()) s->myTap(dynamic_cast<ui::TapGestureRecognizer*>(sender));
  });
  selectCircleImgView_->addGestureRecognizer(tapRecognizer_);
}

void WarmViewController::switchOnOffBtn(ui::Button* sender) {
  // Both buttons send the stored state; only "Active" tells them apart.
  const int on = sender && sender->tag() == 500 ? 1 : 0;
  act(on, fnd::Value(), on);
}

namespace {

// A rotation brought into [-gap, 2*pi - gap): the gap is then [-gap, 0) however many turns it took.
double normalised(double r, double gap) { return r - kTwoPi * std::floor((r + gap) / kTwoPi); }

}  // namespace

double WarmViewController::snapOutOfGap(double r) const {
  // The gap is a stretch of kGap just below 0 where the pointer may not rest. Outside it r is
  // returned as it is, extra turns included. Inside it the result is an edge, chosen against temp,
  // the position before: a lower angle goes to -kGap, any other to 0. So a step back from 0 lands
  // on -kGap, the far end, and a step on from -kGap lands on 0.
  const double n = normalised(r, kGap);
  if (n < -kGap || n >= 0) return r;
  return n < normalised(temp, kGap) ? -kGap : 0.0;
}

void WarmViewController::handleRotationGesture(NGOneFingerRotationGestureRecognizer* g) {
  if (!g) return;
  using State = ui::GestureRecognizerState;
  switch (g->state()) {
    case State::Began: g->setRotation(transformAngle(*selectCircleImgView_)); break;
    case State::Changed: {
      const double snapped = snapOutOfGap(g->rotation());
      // Written back into the recognizer, so that the drag goes on from the edge and not from
      // inside the gap.
      if (snapped != g->rotation()) g->setRotation(snapped);
      selectCircleImgView_->setTransform(ui::AffineTransform::rotation(g->rotation()));
      lightCircleImgView_->layer().setMask(loadLayer(g->rotation()));
      break;
    }
    case State::Ended: {
      // At the edge -kGap the added turn makes it the far end of the ring instead of its start.
      // The ring's 285 degrees then map to 0 to 100, cut down: 142 gives 49, and from 285 on it is
      // 100.
      double a = normalised(g->rotation(), kGap);
      if (a < 0) a += kTwoPi;
      const double degrees = std::trunc(a * kDegreesPerRadian);
      ringSettled(std::min<int64_t>(100, static_cast<int64_t>(std::trunc(degrees * 100 / 285))));
      break;
    }
    default: break;
  }
  // Kept after every state, Began included, so the next snapOutOfGap compares with where the
  // pointer was last.
  temp = g->rotation();
}

void WarmViewController::myTap(ui::TapGestureRecognizer* g) {
  if (!g) return;
  double c = 0;
  auto self = this;
  ui::View::animateWithDuration(0.01, [&] {
    self->selectCircleImgView_->setTransform(ui::AffineTransform::identity());
    const float u = tapDirection(*self->selectCircleImgView_, g->locationInView(self->selectCircleImgView_.get()));
    // Moves zero from the top, where tapDirection counts from, to kTapZero, so a tap short of that
    // point gives a negative angle.
    c = static_cast<float>(u - kTapZero);
    c = self->snapOutOfGap(c);
    self->selectCircleImgView_->setTransform(ui::AffineTransform::identity().rotated(c));
    self->lightCircleImgView_->layer().setMask(self->loadLayer(c));
  });
  // Stored only after the snap, which still needs the position before the tap.
  temp = c;
  double d = std::trunc(c * kDegreesPerRadian);
  if (d < 0) d += 357;
  ringSettled(std::min<int64_t>(100, static_cast<int64_t>(std::trunc(d * 100 / 285))));
}

void WarmViewController::ringSettled(int64_t value) {
  // On this screen angle holds the ring's value on a scale up to 100, not degrees, and msgData
  // sends it as light_warm.
  angle = value;
  act(kFunColour, angle);
}

std::shared_ptr<ui::ShapeLayer> WarmViewController::loadLayer(double r) {
  // Builds a wedge from the centre, running clockwise from kArcStart over r; as a mask it lets
  // only that part of the lit ring show. The ring is unhidden here, so it stays out of sight until
  // the first drag or tap.
  lightCircleImgView_->setHidden(false);
  auto shape = std::make_shared<ui::ShapeLayer>();
  shape->path = ui::BezierPath::bezierPathWithArcCenter(CGRectGetMidPoint(bgSelectCircleImgView_->bounds()), 95,
                                                        kArcStart, r + kArcStart, true);
  shape->path.addLineToPoint(CGRectGetMidPoint(lightCircleImgView_->bounds()));
  shape->path.closePath();
  return shape;
}

fnd::Value WarmViewController::msgData(std::optional<int>) {
  // The colour is fixed at 0 and the ring's value goes out instead. The on or off argument is not
  // used, so device_state is the one in the record.
  fnd::Value d = fnd::Value::object();
  d["bar"] = 0;
  d["device_id"] = deviceValue("device_id");
  d["device_name"] = deviceValue("device_name");
  d["device_state"] = deviceValue("device_state");
  d["device_type"] = deviceValue("device_type");
  d["id"] = 243;
  d["jack"] = "yes";
  d["light_light"] = sliderValue;
  d["light_mode"] = mode;
  d["light_rgb"] = 0;
  d["light_warm"] = angle;
  d["relayed"] = "no";
  d["relayed_id"] = 0;
  d["room_id"] = deviceValue("room_id");
  return d;
}
