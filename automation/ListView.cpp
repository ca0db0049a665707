/*
 * Lays a multi-select list over the key window and hands the marked items to a delegate. Data goes
 * from setDataSource() into a panel sized to the item count, and the table reads its rows back
 * from dataSource_. Row taps are passed to the cell, while OK reads the marks from the items
 * themselves rather than from the rows on screen. OK, cancel and a background tap all end in
 * tapHandle(), where closing_ lets just the first one through. The free functions handle the
 * sliding and work on any ui::View, not just ListView.
 */
#include "automation/ListView.h"

#include "automation/SceneListTableViewCell.h"
#include "platform/foundation/localization.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace {

const ui::Color kTitleBlue = ui::Color::colorWithRed(0.0645, 0.6305, 1, 1);

}  // namespace

// On a screen 375 wide the x origin is 375, so the left edge of the picker touches the right edge
// of the screen and nothing of it shows yet.
ui::Rect offScreenPickerFrame() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  return ui::Rect(screen.size.width, 0, screen.size.width, screen.size.height);
}

// The picker joins the window with the frame it already has, which is where the slide starts. It
// must therefore be created off screen, for instance with offScreenPickerFrame(), for the movement
// to be seen.
bool slideInOverWindow(const std::shared_ptr<ui::View>& picker) {
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window || !picker) return false;
  window->addSubview(picker);
  ui::View::animateWithDuration(ListView::kSlideDuration,
                                [picker] { picker->setFrame(ui::Screen::mainScreen().bounds()); });
  return true;
}

void slideOutAndRemove(const std::shared_ptr<ui::View>& picker) {
  if (!picker) return;
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  // Both closures hold the picker by shared_ptr, so it lives until the completion has taken it out
  // of its superview, even if the caller drops its own reference at once.
  ui::View::animateWithDuration(
      ListView::kSlideDuration,
      [picker, screen] { picker->setFrame(ui::Rect(screen.size.width, 0, screen.size.width, screen.size.height)); },
      [picker](bool) { picker->removeFromSuperview(); });
}

std::shared_ptr<ListView> ListView::create(const ui::Rect& frame) {
  auto view = std::make_shared<ListView>(frame);
  // Kept out of the constructor because setUp() calls self<ListView>(), which needs the object to
  // be owned by a shared_ptr already.
  view->setUp();
  return view;
}

void ListView::setUp() {
  auto dim = std::make_shared<ui::View>(ui::Screen::mainScreen().bounds());
  dim->setBackgroundColor(ui::Color::blackColor());
  dim->setAlpha(0.6);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->addTarget(self<ListView>(), &ListView::tapHandle);
  dim->addGestureRecognizer(tap);
  addSubview(dim);
}

// The 110 is 60 for the title and 50 for the buttons, and each row adds 50. On a screen 667 high,
// 3 items give 260, while 9 items would give 560 and are capped at 539, so the table scrolls. An
// empty list gets 150 instead of 110, which leaves a blank strip of 40 between title and buttons.
double ListView::panelHeight(std::size_t n, double screenHeight) {
  double h = 50.0 * static_cast<double>(n) + 110;
  if (h > screenHeight - 128) {
    h = screenHeight - 128;
  } else if (n == 0) {
    h = 150;
  }
  return h;
}

// The title is compared with the localised texts, so it must have been set from the same
// localisation keys for kind 1 or 2 to come out.
long ListView::modelTypeForTitle(const std::string& title, bool anyMarked) {
  if (!anyMarked) return 0;
  if (title == fnd::localized("device_list")) return 1;
  if (title == fnd::localized("alarm_list")) return 2;
  return 0;
}

void ListView::setDataSource(std::vector<std::shared_ptr<fnd::Record>> items) {
  dataSource_ = std::move(items);
  creatBgView();
}

void ListView::creatBgView() {
  // A second setDataSource() replaces the panel, table and buttons. Only titleLabel_ is kept and
  // put on the new panel, so its text survives.
  if (panel_) panel_->removeFromSuperview();
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double W = screen.size.width, H = screen.size.height;
  const double h = panelHeight(dataSource_.size(), H);
  const double pw = W - 40;
  // Centred with 20 free on each side: a screen 375 wide gives a panel 335 wide at x 20.
  panel_ = std::make_shared<ui::View>(ui::Rect((W - pw) / 2, (H - h) / 2, pw, h));
  panel_->setBackgroundColor(ui::Color::whiteColor());
  addSubview(panel_);

  titleLabel_->setFrame(ui::Rect(20, 0, pw - 20, 60));
  titleLabel_->setFont(ui::Font::systemFontOfSize(20));
  titleLabel_->setTextColor(kTitleBlue);
  panel_->addSubview(titleLabel_);

  auto line = std::make_shared<ui::View>(ui::Rect(0, 58, pw, 2));
  line->setBackgroundColor(kTitleBlue);
  panel_->addSubview(line);

  // Starts under the title and ends where the buttons begin. With 3 items h is 260 and the table
  // is 150 high, exactly three rows of 50.
  listTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 60, pw, h - 110), ui::TableViewStyle::Plain);
  listTableView_->setRowHeight(50);
  listTableView_->setBounces(false);
  if (!ui::Nib::exists(SceneListTableViewCell::kNibName)) SceneListTableViewCell::registerNib();
  listTableView_->registerNib(SceneListTableViewCell::kNibName, kReuseIdentifier);
  listTableView_->setDataSource(self<ListView>());
  listTableView_->setDelegate(self<ListView>());
  panel_->addSubview(listTableView_);

  const double half = pw / 2;
  cancelBtn_ = std::make_shared<ui::Button>(ui::Rect(0, h - 50, half, 50));
  cancelBtn_->setTitle(fnd::localized("cancle"), ui::ControlStateNormal);
  cancelBtn_->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
  cancelBtn_->addTarget(self<ListView>(), &ListView::tapHandle, ui::ControlEventTouchUpInside);
  panel_->addSubview(cancelBtn_);
  okBtn_ = std::make_shared<ui::Button>(ui::Rect(half, h - 50, half, 50));
  okBtn_->setTitle(fnd::localized("determine"), ui::ControlStateNormal);
  okBtn_->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
  okBtn_->addTarget(self<ListView>(), &ListView::ensureModelChoose, ui::ControlEventTouchUpInside);
  panel_->addSubview(okBtn_);

  auto across = std::make_shared<ui::View>(ui::Rect(0, h - 51, pw, 1));
  across->setBackgroundColor(ui::Color::lightGrayColor());
  panel_->addSubview(across);
  auto between = std::make_shared<ui::View>(ui::Rect(half, h - 50, 1, 50));
  between->setBackgroundColor(ui::Color::lightGrayColor());
  panel_->addSubview(between);
}

long ListView::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(dataSource_.size()); }

std::shared_ptr<ui::TableViewCell> ListView::cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  auto cell = t.dequeueReusableCellWithIdentifier(kReuseIdentifier, p);
  // The cell is filled only if it has the expected class and the row lies within dataSource_.
  // Otherwise it is returned as dequeued.
  if (auto row = std::dynamic_pointer_cast<SceneListTableViewCell>(cell);
      row && p.row >= 0 && static_cast<std::size_t>(p.row) < dataSource_.size()) {
    row->setDevice(dataSource_[static_cast<std::size_t>(p.row)]);
    // A reused row that shows the same item again keeps its button as the item's mark.
    if (auto button = row->selectBtn()) button->setSelected(isItemSelected(*dataSource_[static_cast<std::size_t>(p.row)]));
  }
  return cell;
}

void ListView::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) {
  t.deselectRowAtIndexPath(p, false);
  auto row = std::dynamic_pointer_cast<SceneListTableViewCell>(t.cellForRowAtIndexPath(p));
  // A tap anywhere on the row acts like a tap on its select button, so both ways of marking share
  // the cell's code.
  if (row) row->selectClick(row->selectBtn().get());
}

void ListView::ensureModelChoose(ui::Button*) {
  if (closing_) return;
  std::vector<std::shared_ptr<fnd::Record>> chosen;
  // Walking dataSource_ keeps list order and includes marked items that are scrolled out of view.
  // Null items are skipped.
  for (const auto& item : dataSource_) {
    if (item && isItemSelected(*item)) chosen.push_back(item);
  }
  const long type = modelTypeForTitle(titleLabel_->text(), !chosen.empty());
  // The delegate is told before tapHandle() sets closing_ and starts the slide. With nothing
  // marked it still gets a call, with an empty vector and type 0.
  if (auto d = delegate()) d->listViewDidChooseModelArray(chosen, type);
  tapHandle();
}

void ListView::tapHandle() {
  if (closing_) return;
  // Set before the animation starts, so a second tap during the slide neither restarts it nor
  // reports again through OK.
  closing_ = true;
  slideOutAndRemove(self<ListView>());
}
