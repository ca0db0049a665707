// The home screen's rows that come from other libraries: the automation rows (scenes, timers, the
// door) and the camera rows' link to the preview.
#include "home/DetailViewController.h"

std::shared_ptr<ui::TableViewCell> DetailViewController::automationCell(
    ui::TableView&, const ui::IndexPath&, const std::shared_ptr<fnd::Record>&) {
  return std::make_shared<ui::TableViewCell>();
}

void DetailViewController::automationRowCommand(ui::TableViewCell*, bool) {}

bool DetailViewController::isWatchedCamera(const std::shared_ptr<IpcamerModel>&) const {
  return false;
}

void DetailViewController::cameraRowTapped(const std::shared_ptr<IpcamerModel>&) {}
