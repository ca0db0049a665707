/*
 * Turns a search into requests to the camera and its replies into a list of days and files. A
 * chosen month asks for its recorded days, each day becomes a section, toggling a section may ask
 * for that day's files, and a tapped file is started on the camera. The picture loop begins only
 * when the camera confirms that start. Titles and file lists share the section index, while
 * selectedArr_ holds the open indices as text in the order they were opened, so a change to one
 * list has to keep the others in step.
 */
#include "camera-client/PlayBackViewController.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "camera-client/APICommon.h"
#include "camera-client/PlayBackTableViewCell.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/SettingHeaderView.h"
#include "shell/UITableView+line.h"

namespace {

// The integer value of a text, read as every number of the application is read (saturated).
int integerOf(const std::string& text) { return fnd::asInt(fnd::Value(text)); }

}  // namespace

// The screen may hold the last reference to the camera, so it is given to the helper here rather
// than left for the member's own destructor to drop.
PlayBackViewController::~PlayBackViewController() { releaseCameraOffItsThreads(m_pCamera_); }

void PlayBackViewController::loadView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double w = screen.size.width;
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::whiteColor());
  // The picture at the top (4:3 under the 64-point bars), the list below it.
  const double pictureHeight = w * 3 / 4;
  // On a screen 320 points wide the picture is 320 * 3 / 4 = 240 high, and the list starts at 64 +
  // 240 = 304.
  bgImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 64, w, pictureHeight));
  bgImageView_->setBackgroundColor(ui::Color::blackColor());
  root->addSubview(bgImageView_);
  const double top = 64 + pictureHeight;
  dataListView_ = std::make_shared<ui::TableView>(ui::Rect(0, top, w, screen.size.height - top));
  root->addSubview(dataListView_);
  setView(root);
}

void PlayBackViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(fnd::localized("titleStr2"));
  // The bar buttons and the picture hand-over belong to this screen. Capturing it strongly in
  // their callbacks would form a cycle and keep it alive forever.
  std::weak_ptr<PlayBackViewController> weak = self<PlayBackViewController>();
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        auto screen = weak.lock();
        if (screen && screen->navigationController()) screen->navigationController()->popViewControllerAnimated(true);
      }));
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("oneBtn"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto screen = weak.lock()) screen->showChooseView();
      }));
  pictures_ = CameraPictureHandOver::create([weak](const ui::ImagePtr& image) {
    if (auto screen = weak.lock()) screen->showImageOnMainThread(image);
  });
  loadData();
}

void PlayBackViewController::loadData() {
  auto me = self<PlayBackViewController>();
  if (m_pCamera_) {
    m_pCamera_->setDelegate(std::static_pointer_cast<QVMCameraProtocol>(me));
    m_pCamera_->setM_pRemoteRecordPlaybackImageDelegate(std::static_pointer_cast<QVMRemoteRecordPlayImageProtocol>(me));
  }
  sectionTitleArr_.clear();
  selectedArr_.clear();
  dataListView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
  dataListView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
  dataListView_->setBounces(false);
  // Matches the 50-point height that PlayBackTableViewCell gives its frame and labels.
  dataListView_->setRowHeight(50);
  setExtraCellLineHidden(*dataListView_);
  // The name "header" is what viewForHeaderInSection dequeues by, so the two have to stay equal.
  dataListView_->registerNibForHeaderFooterView(SettingHeaderView::kNibName, "header");
  dataListView_->registerClass(&PlayBackTableViewCell::makePrototype, PlayBackTableViewCell::kReuseIdentifier);
}

void PlayBackViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  showing_ = true;
  showChooseView();
}

void PlayBackViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  showing_ = false;
  // The panel sits on the window, not on this screen: it goes with the screen.
  if (auto panel = searchPanel_.lock()) panel->tapHandle();
  if (!m_pCamera_) return;
  // A set lastFileInfo_ means that a file was tapped at some time, not that it is still playing.
  if (lastFileInfo_) {
    m_pCamera_->stopPlayRemoteRecordFile(lastFileInfo_->m_sFilePath);
    // The loop is ended while this screen is still the picture delegate; the delegates are taken
    // away only afterwards.
    stopPlayThread();
  }
  m_pCamera_->setDelegate(nullptr);
  m_pCamera_->setM_pRemoteRecordPlaybackImageDelegate(nullptr);
}

// ---- the search ----

void PlayBackViewController::showChooseView() {
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return;
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  // Starts one screen width to the right, just out of sight (x = 320 on a 320-point screen), and
  // the animation below moves it to x = 0.
  auto panel = MonVideoChView::create(ui::Rect(screen.size.width, 0, screen.size.width, screen.size.height));
  panel->clearBtn()->addTarget(self<PlayBackViewController>(), &PlayBackViewController::reloadTableList,
                               ui::ControlEventTouchUpInside);
  window->addSubview(panel);
  // The window owns the panel. This reference is weak, so it becomes null by itself once the panel
  // is removed and released.
  searchPanel_ = panel;
  ui::View::animateWithDuration(MonVideoChView::kSlideDuration, [panel] {
    panel->setFrame(ui::Screen::mainScreen().bounds());
  });
}

void PlayBackViewController::reloadTableList(ui::Button* sender) {
  if (!sender || !sender->superview()) return;
  // Reaches the panel from its button in exactly two steps, button to container to panel. Another
  // level of nesting in the panel would make the cast fail and the tap do nothing.
  auto* panel = dynamic_cast<MonVideoChView*>(sender->superview()->superview());
  if (!panel) return;
  // Kept for later: the type plays no part in the search for days and is used when
  // speradTableSection asks for a day's files.
  videoType_ = panel->videoType();
  const std::string date = panel->dateTextField()->text();
  // Without a date no search is sent and the present list stays, but the panel still closes.
  if (!date.empty()) sendMonVideoCommandWithDate(date);
  panel->tapHandle();
}

void PlayBackViewController::sendMonVideoCommandWithDate(const std::string& date) {
  if (!m_pCamera_) return;
  // The days reply reaches the lists through a job posted to the main queue. It therefore runs
  // after the clearing below, even if the camera answers at once.
  m_pCamera_->getAllRemoteRecordDays(integerOf(date));
  // The open indices refer to positions in the other two lists, so all three are emptied together;
  // otherwise an old index would open an unrelated new day.
  selectedArr_.clear();
  sectionTitleArr_.clear();
  dataSource_.clear();
  dataListView_->reloadData();
}

// ---- the day sections ----

void PlayBackViewController::reloadTableViewSection(int yearMonth, const std::vector<std::string>& days) {
  // Titles and file lists stay one to one: a second days reply starts both afresh.
  sectionTitleArr_.clear();
  dataSource_.clear();
  for (const auto& day : days) {
    // Joins text, not numbers: 202403 and "05" give "20240305". The day needs its leading zero,
    // since "5" would give "2024035", which matches no date from dateOfStartTime.
    sectionTitleArr_.push_back(std::to_string(yearMonth) + day);
    // An empty list also serves as the sign that the day's files still have to be asked for.
    dataSource_.emplace_back();
  }
  dataListView_->reloadData();
}

int PlayBackViewController::dateOfStartTime(const std::string& startTime) {
  int y = 0, m = 0, d = 0;
  // Reading stops after the third number, so a time of day behind the date does no harm.
  if (std::sscanf(startTime.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return -1;
  // The limits keep each part within its own digits, so that a large day cannot spill into the
  // month. They do not check the calendar: month 0 or day 99 passes.
  if (y < 0 || y > 9999 || m < 0 || m > 99 || d < 0 || d > 99) return -1;
  // "2024-3-5" gives 20240000 + 300 + 5 = 20240305, the same form as a section title read as a
  // number.
  return y * 10000 + m * 100 + d;
}

void PlayBackViewController::addDataToTableSection(const FileList& files) {
  // A reply does not say which day it answers: each file goes to the section of its own start
  // date. A file whose date cannot be read goes where the last opened (else the first) section
  // is; files with no section of their own are dropped.
  std::set<long> changed;
  // Files are appended, so a day answered in several replies keeps growing. No check is made for a
  // file that is already listed.
  for (const auto& file : files) {
    if (!file) continue;
    long target = -1;
    const int date = dateOfStartTime(file->m_sStartTime);
    if (date >= 0) {
      for (size_t i = 0; i < sectionTitleArr_.size(); ++i) {
        if (integerOf(sectionTitleArr_[i]) == date) {
          target = static_cast<long>(i);
          break;
        }
      }
    } else {
      // The last element is the section opened most recently among those still open, because
      // speradTableSection adds at the end.
      target = selectedArr_.empty() ? 0 : integerOf(selectedArr_.back());
    }
    // Catches a date without a section (-1) and also the fallback to section 0 when there are no
    // sections at all.
    if (target < 0 || static_cast<size_t>(target) >= dataSource_.size()) continue;
    dataSource_[static_cast<size_t>(target)].push_back(file);
    changed.insert(target);
  }
  // The set reloads each touched section once, however many files it received.
  if (!changed.empty()) dataListView_->reloadSections(changed, ui::TableViewRowAnimation::None);
}

bool PlayBackViewController::isOpen(long section) const {
  const std::string key = std::to_string(section);
  return std::find(selectedArr_.begin(), selectedArr_.end(), key) != selectedArr_.end();
}

// Flips a section between open and closed. The index is stored as text, the form in which isOpen
// looks it up and addDataToTableSection reads it back.
void PlayBackViewController::speradTableSection(long section) {
  if (section < 0 || static_cast<size_t>(section) >= sectionTitleArr_.size()) return;
  const std::string key = std::to_string(section);
  auto at = std::find(selectedArr_.begin(), selectedArr_.end(), key);
  if (at != selectedArr_.end()) {
    selectedArr_.erase(at);
  } else {
    selectedArr_.push_back(key);
  }
  const size_t i = static_cast<size_t>(section);
  // A day that already has files is not asked for again; its list is kept while the section is
  // closed.
  if (i < dataSource_.size() && dataSource_[i].empty() && m_pCamera_) {
    // The title doubles as the request's argument: "20240305" becomes 20240305.
    const int day = integerOf(sectionTitleArr_[i]);
    switch (videoType_) {
      case 1: m_pCamera_->getAllRemoteAllScheduleRecordFilesByDayWithYearMonthDay(day); break;
      case 2: m_pCamera_->getAllRemoteAlarmRecordFilesByDayWithYearMonthDay(day); break;
      case 3: m_pCamera_->getAllRemoteAllTypeRecordFilesByDayWithYearMonthDay(day); break;
      // A type outside 1 to 3 sends no request, and the section stays without rows.
      default: break;
    }
  }
  // Redraws the arrow and the rows at once; files that arrive later reload the section again in
  // addDataToTableSection.
  dataListView_->reloadSections({section}, ui::TableViewRowAnimation::None);
}

long PlayBackViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<long>(sectionTitleArr_.size());
}

long PlayBackViewController::numberOfRowsInSection(ui::TableView&, long section) {
  // This is what collapses a day: a closed section reports no rows although its files remain in
  // dataSource_.
  if (section < 0 || static_cast<size_t>(section) >= dataSource_.size() || !isOpen(section)) return 0;
  return static_cast<long>(dataSource_[static_cast<size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> PlayBackViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<PlayBackTableViewCell>(
      table.dequeueReusableCellWithIdentifier(PlayBackTableViewCell::kReuseIdentifier, path));
  if (!cell) return std::make_shared<ui::TableViewCell>();
  // An index outside the lists still has to yield a cell, so it is returned without being given a
  // file.
  if (path.section < 0 || static_cast<size_t>(path.section) >= dataSource_.size()) return cell;
  const auto& list = dataSource_[static_cast<size_t>(path.section)];
  if (path.row >= 0 && static_cast<size_t>(path.row) < list.size()) cell->setModel(list[static_cast<size_t>(path.row)]);
  return cell;
}

std::shared_ptr<ui::View> PlayBackViewController::viewForHeaderInSection(ui::TableView& table, long section) {
  auto view = table.dequeueReusableHeaderFooterViewWithIdentifier("header");
  auto header = std::dynamic_pointer_cast<SettingHeaderView>(view);
  if (!header) return view;
  if (auto title = header->titleLab()) {
    title->setText(section >= 0 && static_cast<size_t>(section) < sectionTitleArr_.size()
                       ? sectionTitleArr_[static_cast<size_t>(section)]
                       : std::string());
  }
  // The tag carries the section to the tap handler: section 2 is stored as 902, and the handler
  // takes 900 off again.
  header->setTag(kHeaderTagBase + section);
  if (auto arrow = header->arrowImgView()) arrow->setImage(ui::Image::imageNamed(isOpen(section) ? "arrows" : "arrowr"));
  // A reused header keeps its recogniser; its tag tells the section at the time of the tap.
  while (!header->gestureRecognizers().empty()) {
    // With an old recogniser left in place, one tap would toggle the section twice and so appear
    // to do nothing.
    header->removeGestureRecognizer(header->gestureRecognizers().front().get());
  }
  std::weak_ptr<PlayBackViewController> weak = self<PlayBackViewController>();
  // The header owns the recogniser, which owns the callback, so a strong reference to the header
  // would be a cycle.
  std::weak_ptr<SettingHeaderView> weakHeader = header;
  header->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, weakHeader](ui::Object*) {
    auto screen = weak.lock();
    auto h = weakHeader.lock();
    if (screen && h) screen->speradTableSection(h->tag() - kHeaderTagBase);
  }));
  return header;
}

void PlayBackViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
  if (!m_pCamera_) return;
  if (path.section < 0 || static_cast<size_t>(path.section) >= dataSource_.size()) return;
  const auto& list = dataSource_[static_cast<size_t>(path.section)];
  if (path.row < 0 || static_cast<size_t>(path.row) >= list.size()) return;
  auto file = list[static_cast<size_t>(path.row)];
  // The previous file is stopped first, both on the camera and in the local loop, even when the
  // same row is tapped again.
  if (lastFileInfo_) {
    m_pCamera_->stopPlayRemoteRecordFile(lastFileInfo_->m_sFilePath);
    stopPlayThread();
  }
  // Only asks the camera to start. The loop follows in startPlayThread, once the start reply
  // arrives with result 0.
  m_pCamera_->startPlayRemoteRecordFile(file->m_sFilePath);
  // Shares ownership of the file, so its path is still there for the later stop even if a new
  // search has emptied the lists.
  lastFileInfo_ = file;
}

// ---- playback ----

int PlayBackViewController::startPlayThread() {
  if (!m_pCamera_) return 0;
  // Set before the loop is started, so that its first picture already finds this screen.
  m_pCamera_->setM_pRemoteRecordPlaybackImageDelegate(
      std::static_pointer_cast<QVMRemoteRecordPlayImageProtocol>(self<PlayBackViewController>()));
  return m_pCamera_->startPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
}

int PlayBackViewController::stopPlayThread() {
  if (!m_pCamera_) return 0;
  return m_pCamera_->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
}

void PlayBackViewController::showImageOnMainThread(const ui::ImagePtr& image) {
  // A null image leaves the last picture standing.
  if (image && bgImageView_) bgImageView_->setImage(image);
}

// ---- camera reports (client threads) ----

void PlayBackViewController::onMain(std::function<void(PlayBackViewController&)> f) {
  std::weak_ptr<PlayBackViewController> weak = self<PlayBackViewController>();
  // The job runs after the camera's callback may have returned, so f must own what it captures and
  // must not refer to the callback's arguments.
  fnd::MainQueue::main().post([weak, f = std::move(f)] {
    if (auto screen = weak.lock()) f(*screen);
  });
}

bool PlayBackViewController::answers(QVMCameraProtocol::Method m) const {
  using M = QVMCameraProtocol::Method;
  // Lists the replies of this protocol that the class handles; overriding another one means adding
  // it here as well.
  return m == M::didReceiveTheGetRemoteRecordDaysByMonth || m == M::didReceiveTheGetRemoteRecordFilesInOneDay;
}

bool PlayBackViewController::answers(QVMRemoteRecordPlayImageProtocol::Method m) const {
  using M = QVMRemoteRecordPlayImageProtocol::Method;
  return m == M::QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile ||
         m == M::QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile ||
         m == M::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify ||
         m == M::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify;
}

void PlayBackViewController::didReceiveTheGetRemoteRecordDaysByMonth(const std::string&, int, int yearMonth,
                                                                     const std::vector<std::string>& theRecordedDays,
                                                                     const std::string&) {
  onMain([yearMonth, days = theRecordedDays](PlayBackViewController& s) { s.reloadTableViewSection(yearMonth, days); });
}

void PlayBackViewController::didReceiveTheGetRemoteRecordFilesInOneDay(const std::string&, int, int, int, int,
                                                                       const FileList& theRecordFiles) {
  // Copies the vector but not the records, which stay shared with whoever else holds them.
  onMain([files = theRecordFiles](PlayBackViewController& s) { s.addDataToTableSection(files); });
}

void PlayBackViewController::QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile(
    const std::string&, int result, const std::string&, int, int, int, int, int, const std::string&,
    const std::string&) {
  if (result != 0) return;
  // showing_ is tested inside the posted job because it is also written on the main queue; reading
  // it on the client's thread would be a race.
  onMain([](PlayBackViewController& s) {
    if (s.showing_) s.startPlayThread();
  });
}

// Nothing is left to do here: both places that send a stop also end the loop themselves right
// afterwards.
void PlayBackViewController::QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile(
    const std::string&, int, const std::string&, const std::string&) {}

void PlayBackViewController::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(
    const ui::ImagePtr& image, int64_t, int, const std::string&, QVMCamera*) {
  if (image && pictures_) pictures_->handOver(image);
}

void PlayBackViewController::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
    const uint8_t* data, int length, int width, int height, uint32_t, int, const std::string&, QVMCamera*) {
  if (!data || length <= 0 || !pictures_) return;
  // Converts on the calling thread, while the frame's bytes are still valid, and so keeps that
  // work off the main queue.
  pictures_->handOver(APICommon::YUV420ToImage(data, length, width, height));
}
