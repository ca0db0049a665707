/*
 * Builds the add-device form and the relay picker that slides over it. Tapping a kind button
 * records it in lastButton_; the relay button opens a picker filled from the shared device store,
 * which answers through its delegate with a device_id or null. The add button then checks kind and
 * name, passes them with relayid to the form's own delegate and pops the form. Tags tie the views
 * together: button 600 + i, caption 700 + i and entry i of kinds() belong to one kind.
 */
#include "home/AddDeviceViewController.h"

#include "camera-client/AddMonTableViewCell.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/UITableView+line.h"

namespace {

ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }
const ui::Color kChosenCaption = ui::Color::colorWithRed(0.9804, 0.8275, 0.1059, 1);
const ui::Color kPickerBlue = ui::Color::colorWithRed(0.0645, 0.6305, 1, 1);

}  // namespace

// --- Relay picker

RelayListView::RelayListView(const ui::Rect& frame) : ui::View(frame) {}

// The first call also builds the subviews, because the panel's height depends on the number of
// relays. Until then titleLabel(), listTableView() and panel() return null.
void RelayListView::setDataSource(std::vector<std::shared_ptr<DeviceModel>> relays) {
  dataSource_ = std::move(relays);
  creatBgView();
}

void RelayListView::creatBgView() {
  // A later list replaces the row data, but the panel keeps the height that the first list gave
  // it.
  if (built_) return;
  built_ = true;
  const auto s = screenSize();
  auto backdrop = std::make_shared<ui::View>(ui::Rect(0, 0, s.width, s.height));
  backdrop->setBackgroundColor(ui::Color::blackColor());
  backdrop->setAlpha(0.6);
  // The backdrop belongs to this view and holds the recognizer, so a strong pointer in the closure
  // would form a cycle and keep the picker alive.
  std::weak_ptr<RelayListView> weak = self<RelayListView>();
  backdrop->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object*) {
    if (auto v = weak.lock()) v->tapHandle();
  }));
  addSubview(backdrop);

  // Each row takes 50, the title area 60, and 50 stays free below the table: three relays give a
  // panel of 260 with a table 150 high.
  double c = 50.0 * static_cast<double>(dataSource_.size()) + 110;
  if (c > s.height - 128) {
    // On a screen 667 high the cap is 539, so nine relays (560) get a table of 429 and have to be
    // scrolled.
    c = s.height - 128;
  } else if (c == 110) {
    // An empty list gives exactly 110, which would leave the table no height; 150 leaves it 40.
    c = 150;
  }
  // Leaves 20 free at each side: on a screen 375 wide the panel is 335 wide and starts at x 20.
  const double w = s.width - 40;
  panel_ = std::make_shared<ui::View>(ui::Rect(s.width / 2 - w / 2, s.height / 2 - c / 2, w, c));
  panel_->setBackgroundColor(ui::Color::whiteColor());
  addSubview(panel_);
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 0, w - 20, 60));
  titleLabel_->setFont(ui::Font::systemFontOfSize(20));
  titleLabel_->setTextColor(kPickerBlue);
  panel_->addSubview(titleLabel_);
  auto line = std::make_shared<ui::View>(ui::Rect(0, 58, w, 2));
  line->setBackgroundColor(kPickerBlue);
  panel_->addSubview(line);
  listTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 60, w, c - 110));
  listTableView_->setBounces(false);
  setExtraCellLineHidden(*listTableView_);
  // The identifier must match the one cellForRowAtIndexPath dequeues with.
  listTableView_->registerNib("AddMonTableViewCell", "CELL");
  listTableView_->setDataSource(self<RelayListView>());
  listTableView_->setDelegate(self<RelayListView>());
  panel_->addSubview(listTableView_);
}

std::shared_ptr<ui::TableViewCell> RelayListView::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("CELL", p);
  auto* row = dynamic_cast<AddMonTableViewCell*>(cell.get());
  // A negative row turns into a huge unsigned index, so the one size test below rejects it as
  // well.
  const auto i = static_cast<std::size_t>(p.row);
  if (row && i < dataSource_.size()) {
    row->headImageView()->setHidden(true);
    // The name is a loosely typed value; anything but a string is shown as empty text.
    const fnd::Value& name = dataSource_[i]->device_name();
    row->titleLable()->setText(name.is_string() ? name.get<std::string>() : "");
  }
  return cell;
}

void RelayListView::didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  tv.deselectRowAtIndexPath(p, false);
  const auto i = static_cast<std::size_t>(p.row);
  // Rows can still be tapped while the picker slides away. Checking closing_ keeps the delegate to
  // one answer per picker.
  if (closing_ || i >= dataSource_.size()) return;
  if (auto* row = dynamic_cast<AddMonTableViewCell*>(tv.cellForRowAtIndexPath(p).get())) row->selectBtn()->setSelected(true);
  if (auto d = delegate_.lock()) d->listViewDidChooseRelayDeviceid(dataSource_[i]->device_id());
  slideOut();
}

void RelayListView::tapHandle() {
  if (closing_) return;
  // Null is the sign for "no choice"; the form switches its relay button off again when it gets
  // it.
  if (auto d = delegate_.lock()) d->listViewDidChooseRelayDeviceid(fnd::Value());
  slideOut();
}

void RelayListView::slideOut() {
  if (closing_) return;
  closing_ = true;
  const auto s = screenSize();
  // Both closures hold the picker strongly, so it lives until the completion has taken it off its
  // superview, whoever else lets go of it meanwhile.
  auto keep = self<RelayListView>();
  ui::View::animateWithDuration(0.3, [keep, s] { keep->setFrame(ui::Rect(s.width, 0, s.width, s.height)); },
                                [keep](bool) { keep->removeFromSuperview(); });
}

// --- Form

const std::vector<int64_t>& AddDeviceViewController::kinds() {
  // The order must match the captions in viewDidLoad, as both are indexed by button tag minus 600.
  // Entry 7, for example, pairs 505 with "air_conditioner".
  static const std::vector<int64_t> k = {100, 701, 702, 300, 301, 504, 501, 505, 200, 503, 604, 999};
  return k;
}

void AddDeviceViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto self = this->self<AddDeviceViewController>();
  setTitle(fnd::localized("add_device"));
  const double w = screenSize().width;
  nameTextFiled_ = std::make_shared<ui::TextField>(ui::Rect(20, 80, w - 40, 40));
  nameTextFiled_->layer().borderColor = ui::Color::whiteColor();
  nameTextFiled_->layer().borderWidth = 1;
  nameTextFiled_->layer().cornerRadius = 2;
  nameTextFiled_->setDelegate(self);
  view()->addSubview(nameTextFiled_);
  // The twelve kinds, four to a row, each with its caption below.
  const char* captions[] = {"light", "warm_light", "color_light", "curtain", "rolling_screen", "tv",
                            "dvd", "air_conditioner", "door_access", "projector", "ir_unit", "other_appliance"};
  // Four columns share the width with five gaps of 10. At a width of 375 a button is 81.25 wide,
  // and button 5 (second row, second column) sits at x 101.25, y 200.
  const double side = (w - 50) / 4;
  for (long i = 0; i < 12; ++i) {
    const double x = 10 + (side + 10) * static_cast<double>(i % 4);
    const double y = 130 + 70 * static_cast<double>(i / 4);
    auto kind = std::make_shared<ui::Button>(ui::Rect(x, y, side, 40), ui::ButtonType::Custom);
    kind->setTag(600 + i);
    kind->addTarget(self, &AddDeviceViewController::deviceTypeClick, ui::ControlEventTouchUpInside);
    view()->addSubview(kind);
    auto caption = std::make_shared<ui::Label>(ui::Rect(x, y + 42, side, 20));
    // Exactly 100 above the button's tag: deviceTypeClick finds the caption by that distance.
    caption->setTag(700 + i);
    caption->setText(fnd::localized(captions[i]));
    caption->setTextColor(ui::Color::whiteColor());
    view()->addSubview(caption);
  }
  relayBtn_ = std::make_shared<ui::Button>(ui::Rect(20, 350, 120, 40), ui::ButtonType::Custom);
  relayBtn_->setTitle(fnd::localized("add_by_relay"), ui::ControlStateNormal);
  relayBtn_->addTarget(self, &AddDeviceViewController::addByRelay, ui::ControlEventTouchUpInside);
  view()->addSubview(relayBtn_);
  addDeviceBtn_ = std::make_shared<ui::Button>(ui::Rect(20, 410, w - 40, 40), ui::ButtonType::Custom);
  addDeviceBtn_->layer().borderColor = ui::Color::whiteColor();
  addDeviceBtn_->layer().borderWidth = 1;
  addDeviceBtn_->layer().cornerRadius = 2;
  addDeviceBtn_->setTitle(fnd::localized("add"), ui::ControlStateNormal);
  addDeviceBtn_->addTarget(self, &AddDeviceViewController::addDeviceClick, ui::ControlEventTouchUpInside);
  view()->addSubview(addDeviceBtn_);

  std::weak_ptr<AddDeviceViewController> weak = self;
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto s = weak.lock(); s && s->navigationController()) s->navigationController()->popViewControllerAnimated(true);
      }));
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithTitle(
      fnd::localized("instruction"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto s = weak.lock()) s->showAddDescription();
      }));
  updateViewConstraints();
}

void AddDeviceViewController::updateViewConstraints() { bgViewHeight_ = kBgViewHeight; }

void AddDeviceViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // A picker left open would stay over the next screen.
  if (auto list = relayList_.lock()) list->removeFromSuperview();
}

void AddDeviceViewController::showAlertWith(const std::string& title, const std::string& message) {
  auto alert = std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(),
                                               fnd::localized("determine"));
  alert->show();
}

void AddDeviceViewController::showAddDescription() {
  showAlertWith(fnd::localized("device_add_descri"), fnd::localized("add_device_hint_2"));
}

// Behaves like a radio group: the new button and caption are lit, then the former pair is reset. A
// second tap on the chosen kind does nothing, so a choice can be changed but not withdrawn.
void AddDeviceViewController::deviceTypeClick(ui::Button* sender) {
  if (!sender || sender == lastButton_) return;
  sender->setSelected(true);
  if (auto* caption = dynamic_cast<ui::Label*>(view()->viewWithTag(sender->tag() + 100))) caption->setTextColor(kChosenCaption);
  if (lastButton_) {
    lastButton_->setSelected(false);
    if (auto* caption = dynamic_cast<ui::Label*>(view()->viewWithTag(lastButton_->tag() + 100))) {
      caption->setTextColor(ui::Color::whiteColor());
    }
  }
  lastButton_ = sender;
}

// A toggle that flips the button first and then acts on its new state. Switching off drops the
// stored relay; switching on collects the relays and opens the picker, whose answer arrives later
// in listViewDidChooseRelayDeviceid.
void AddDeviceViewController::addByRelay(ui::Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  if (!sender->isSelected()) {
    relayid = fnd::Value();
    return;
  }
  std::vector<std::shared_ptr<DeviceModel>> relays;
  for (const auto& device : MsgManager::sharedInstance().deviceArray) {
    if (fnd::isEqual(device->relayed(), fnd::Value("yes"))) {
      // The record is shared with the store, not copied, so the mark is cleared there too.
      device->set_isSelected(false);
      relays.push_back(device);
    }
  }
  if (relays.empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("no_relay_device"));
    // Undoes the flip above, since no relay can be chosen.
    sender->setSelected(false);
    return;
  }
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return;
  const auto s = screenSize();
  // Starts one screen width to the right, out of sight; the animation below brings it to x 0.
  auto list = std::make_shared<RelayListView>(ui::Rect(s.width, 0, s.width, s.height));
  list->setDelegate(self<AddDeviceViewController>());
  window->addSubview(list);
  std::weak_ptr<RelayListView> weak = list;
  ui::View::animateWithDuration(0.3, [weak, s] {
    if (auto l = weak.lock()) l->setFrame(ui::Rect(0, 0, s.width, s.height));
  });
  // Must come before the title is set, because this call creates the label.
  list->setDataSource(std::move(relays));
  list->titleLabel()->setText(fnd::localized("select_a_repeater"));
  relayList_ = list;
}

// A null answer leaves relayid alone: the picker opens only from the off state, and switching off
// has already cleared it.
void AddDeviceViewController::listViewDidChooseRelayDeviceid(const fnd::Value& deviceId) {
  if (deviceId.is_null()) {
    relayBtn_->setSelected(false);
    return;
  }
  relayid = deviceId;
}

// Kind and name are required, the relay is optional. The delegate is told before the form is
// popped, so the device list has raised its showHUD by the time it appears again.
void AddDeviceViewController::addDeviceClick(ui::Button*) {
  if (!lastButton_) {
    showAlertWith(fnd::localized("tips"), fnd::localized("select_relay_device"));
    return;
  }
  if (nameTextFiled_->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  // Tag 607 gives index 7 and so kind 505. The range test below keeps a foreign tag from reading
  // outside the table.
  const long index = lastButton_->tag() - 600;
  if (auto d = delegate.lock(); d && index >= 0 && index < static_cast<long>(kinds().size())) {
    d->startAddDeviceWithName(nameTextFiled_->text(), kinds()[static_cast<std::size_t>(index)], relayid);
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool AddDeviceViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// A touch beside the text field closes the keyboard, as the return key does.
void AddDeviceViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  ui::ViewController::touchesEnded(touches, event);
  nameTextFiled_->resignFirstResponder();
}
