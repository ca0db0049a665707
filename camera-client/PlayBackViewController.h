// The memory-card playback screen ("PlayBackViewController"): the user picks a recording type and
// a month in the search panel (MonVideoChView, which slides in every time the screen is about to
// show); the days of that month holding recordings become collapsible sections (the header nib
// "SettingHeaderView"), opening a day asks for its files, and tapping a file plays it in the
// picture view at the top. Opened from the camera settings screen with its camera
// (CameraScreenInput).
//
// Threads: the camera's replies and the playback loop's pictures come on the client's threads;
// they are copied there and handed to the main queue without waiting, holding the screen weakly
// (a stop on the main queue joins the loop, so the loop never waits on the main queue). Pictures
// go through a one-picture hand-over: the newest picture not yet shown replaces an older one.
// Lists and views change only on the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera-client/MonVideoChView.h"
#include "camera-client/QVMCamera.h"
#include "camera-client/QVMRecordFileInfo.h"
#include "camera-client/camera_picture_handover.h"
#include "camera-client/camera_screen_input.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class PlayBackViewController : public ui::ViewController,
                               public CameraScreenInput,
                               public QVMCameraProtocol,
                               public QVMRemoteRecordPlayImageProtocol,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  ~PlayBackViewController() override;
  static constexpr const char* kStoryboardIdentifier = "PlayBackViewController";
  static constexpr long kHeaderTagBase = 900;
  using FileList = std::vector<std::shared_ptr<QVMRecordFileInfo>>;

  void setM_pCamera(std::shared_ptr<QVMCamera> camera) override { m_pCamera_ = std::move(camera); }
  const std::shared_ptr<QVMCamera>& m_pCamera() const { return m_pCamera_; }

  ui::ImageView* bgImageView() const { return bgImageView_.get(); }
  ui::TableView* dataListView() const { return dataListView_.get(); }
  const std::vector<std::string>& sectionTitleArr() const { return sectionTitleArr_; }
  const std::vector<FileList>& dataSource() const { return dataSource_; }
  const std::vector<std::string>& selectedArr() const { return selectedArr_; }
  int64_t videoType() const { return videoType_; }
  const std::shared_ptr<QVMRecordFileInfo>& lastFileInfo() const { return lastFileInfo_; }
  // The search panel shown last (null once it has left the window).
  std::shared_ptr<MonVideoChView> searchPanel() const { return searchPanel_.lock(); }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadData();

  // The search.
  void showChooseView();
  void reloadTableList(ui::Button* sender);
  void sendMonVideoCommandWithDate(const std::string& date);

  // The day sections.
  void reloadTableViewSection(int yearMonth, const std::vector<std::string>& days);
  void addDataToTableSection(const FileList& files);
  void speradTableSection(long section);

  // Playback.
  int startPlayThread();
  int stopPlayThread();
  void showImageOnMainThread(const ui::ImagePtr& image);

  // Table.
  long numberOfSectionsInTableView(ui::TableView&) override;
  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
  double heightForHeaderInSection(ui::TableView&, long) override { return 50; }
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, long section) override;
  void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

  // Camera reports (client threads).
  bool answers(QVMCameraProtocol::Method m) const override;
  bool answers(QVMRemoteRecordPlayImageProtocol::Method m) const override;
  void didReceiveTheGetRemoteRecordDaysByMonth(const std::string& did, int recordType, int yearMonth,
                                               const std::vector<std::string>& theRecordedDays,
                                               const std::string& reserve) override;
  void didReceiveTheGetRemoteRecordFilesInOneDay(const std::string& did, int result, int fileTotalNum,
                                                 int beginNofoThisTime, int endNoOfThisTime,
                                                 const FileList& theRecordFiles) override;
  void QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile(
      const std::string& did, int result, const std::string& filePath, int audipParam, int beginPos, int timeLenSec,
      int fileSize, int playbackID, const std::string& reserve1, const std::string& reserve2) override;
  void QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile(const std::string& did, int result,
                                                                              const std::string& filePath,
                                                                              const std::string& reserve1) override;
  void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(
      const ui::ImagePtr& image, int64_t timestamp, int timeProgressSec, const std::string& did,
      QVMCamera* user) override;
  void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
      const uint8_t* data, int length, int width, int height, uint32_t timestamp, int timeProgressSec,
      const std::string& did, QVMCamera* user) override;

  // The date (yyyymmdd) of a file's start time "%d-%d-%d ...", or -1 when it cannot be read.
  static int dateOfStartTime(const std::string& startTime);

 private:
  // Runs f on the main queue with the screen, if it is still there.
  void onMain(std::function<void(PlayBackViewController&)> f);
  bool isOpen(long section) const;

  std::shared_ptr<QVMCamera> m_pCamera_;
  std::shared_ptr<ui::ImageView> bgImageView_;
  std::shared_ptr<ui::TableView> dataListView_;
  std::vector<std::string> sectionTitleArr_;
  std::vector<FileList> dataSource_;
  std::vector<std::string> selectedArr_;
  int64_t videoType_ = 3;
  std::shared_ptr<QVMRecordFileInfo> lastFileInfo_;
  std::weak_ptr<MonVideoChView> searchPanel_;
  // Set from will-appear to will-disappear: a start reply arriving after the screen left starts
  // no loop.
  bool showing_ = false;
  // Made at load, before the screen takes the picture role; read by the loop's thread.
  std::shared_ptr<CameraPictureHandOver> pictures_;
};
