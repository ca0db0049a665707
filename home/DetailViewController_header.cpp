// The home screen's upper part: the weather of the city the phone is in, and the head image the
// picture area shows while no camera does.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/msg_manager.h"
#include "home/DetailViewController.h"
#include "platform/foundation/files.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kHeadImageFile = "headImage.png";
constexpr double kLocationDistanceFilter = 10;

}  // namespace

// --- Weather ---------------------------------------------------------------------------------

std::string DetailViewController::withoutLastCharacter(const std::string& name) {
  // Cuts the last whole character, not the last byte: for "北京市", 9 bytes, end goes from 8 back to
  // 6 and the first 6 bytes, "北京", remain. An empty name returns early because size() - 1 would
  // wrap around to a huge index.
  if (name.empty()) return name;
  std::size_t end = name.size() - 1;
  // Step back over UTF-8 continuation bytes to the first byte of the last character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

void DetailViewController::startLocating() {
  locationManager_ = std::make_shared<svc::LocationManager>();
  locationManager_->setDelegate(std::static_pointer_cast<svc::LocationManagerDelegate>(
      self<DetailViewController>()));
  locationManager_->setDesiredAccuracy(svc::kLocationAccuracyBest);
  locationManager_->setDistanceFilter(kLocationDistanceFilter);
  locationManager_->requestWhenInUseAuthorization();
  locationManager_->startUpdatingLocation();
}

void DetailViewController::didUpdateLocations(svc::LocationManager& manager,
                                              const std::vector<svc::Location>& locations) {
  // An empty batch returns before the stop at the end, so updating goes on until a batch with a
  // location comes.
  if (locations.empty()) return;
  // The callback holds the screen weakly: an answer that comes after the screen is gone is dropped
  // instead of keeping the screen alive.
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  geocoder_.reverseGeocodeLocation(
      locations.back(), [weak](const std::vector<svc::Placemark>& placemarks,
                               const std::optional<std::string>&) {
        if (auto screen = weak.lock()) screen->placemarksArrived(placemarks);
      });
  manager.stopUpdatingLocation();  // one fix per start
}

// Names the city first, then looks for its weather in two steps, the province and then the city
// within it, and asks for the values by city id. Each early return after the city label is set
// leaves the three weather labels as they were.
void DetailViewController::placemarksArrived(const std::vector<svc::Placemark>& placemarks) {
  if (placemarks.empty()) return;
  const svc::Placemark& place = placemarks.front();
  // Without a locality the area stands in for the city, and the lookup then needs a city named
  // like its province: area "北京市" alone gives "北京" for both.
  const std::string name = place.locality.empty() ? place.administrativeArea : place.locality;
  // A placemark without locality and area names no city: the header keeps what it shows.
  if (name.empty()) return;
  // The matches below are exact, so the city list must hold the names without their closing
  // character: "深圳市" becomes "深圳" and "广东省" becomes "广东".
  const std::string city = withoutLastCharacter(name);
  const std::string province = withoutLastCharacter(place.administrativeArea);
  cityLabel_->setText(city);

  auto& store = MsgManager::sharedInstance();
  if (!store.cityCodeArr) return;
  std::shared_ptr<ProvenceModel> found;
  for (const auto& p : *store.cityCodeArr) {
    if (p && p->provenceName == province) {
      found = p;
      break;
    }
  }
  if (!found) return;
  std::string cityId;
  // A flag of its own, so that a matching city with an empty id still counts as found.
  bool cityFound = false;
  for (const auto& c : found->cityArr) {
    if (c && c->cityName == city) {
      cityId = c->cityId;
      cityFound = true;
      break;
    }
  }
  if (!cityFound) return;
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  store.getAirParamFromCityKey(
      cityId, [weak](const std::optional<std::vector<std::string>>& values,
                     const std::optional<NetError>&) {
        auto screen = weak.lock();
        // Indexes 0 to 2 are read below, so a failed or shorter answer is dropped whole rather
        // than filling some of the labels.
        if (!screen || !values || values->size() < 3) return;
        screen->wenduLabel_->setText((*values)[0] + "℃");
        screen->shiduLabel_->setText((*values)[1]);
        screen->pmLabel_->setText((*values)[2]);
      });
}

// --- Head image ------------------------------------------------------------------------------

ui::ImagePtr DetailViewController::getLocalImage() {
  // Reads the file saveHeadImage writes. Until a picture has been saved, or when the file gives no
  // usable image, the bundled one is returned.
  auto image = ui::Image::imageWithContentsOfFile(fnd::documentsDirectory() / kHeadImageFile);
  if (image && !image->empty()) return image;
  return ui::Image::imageNamed("img");
}

void DetailViewController::showHeadImageHandle() {
  // The order of the last two titles matters: clickedButtonAtIndex takes index 0 for the camera
  // and 1 for the photo library, and does nothing for other indexes.
  auto sheet = std::make_shared<ui::ActionSheet>(
      std::string(), std::static_pointer_cast<ui::ActionSheetDelegate>(self<DetailViewController>()),
      "取消", std::string(), std::vector<std::string>{"拍照", "从相册中选择"});
  sheet->showInView(view().get());
  photoSheet_ = sheet;
}

void DetailViewController::clickedButtonAtIndex(ui::ActionSheet&, long buttonIndex) {
  if (buttonIndex == 0) {
    if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
      presentPicker(ui::ImagePickerSourceType::Camera);
    } else {
      auto alert = std::make_shared<ui::AlertView>(std::string(), "该设备无摄像头",
                                                   std::weak_ptr<ui::AlertViewDelegate>(), "取消");
      alert->show();
    }
  } else if (buttonIndex == 1) {
    presentPicker(ui::ImagePickerSourceType::PhotoLibrary);
  }
}

void DetailViewController::presentPicker(ui::ImagePickerSourceType source) {
  auto picker = std::make_shared<ui::ImagePickerController>();
  picker->setSourceType(source);
  // Editing is switched on because didFinishPickingMediaWithInfo reads only the edited image.
  picker->setAllowsEditing(true);
  picker->setDelegate(
      std::static_pointer_cast<ui::ImagePickerControllerDelegate>(self<DetailViewController>()));
  presentViewController(std::static_pointer_cast<ui::ViewController>(picker), true);
  photoPicker_ = picker;
}

// Scales the picked picture to the screen's width and a third of its height, 320 by 189 on a 320
// by 568 screen, and stores it as PNG. On failure it returns false and leaves *saved alone, so the
// caller shows only a picture that was written.
bool DetailViewController::saveHeadImage(const ui::ImagePtr& picked, ui::ImagePtr* saved) {
  if (!picked || picked->empty()) return false;
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const int width = static_cast<int>(screen.size.width);
  const int height = static_cast<int>(screen.size.height / 3);
  ui::ImagePtr drawn = picked->drawnInSize({double(width), double(height)});
  if (!drawn || drawn->empty()) return false;
  const std::vector<uint8_t> png = drawn->pngData();
  if (png.empty()) return false;

  // Written beside the old file and renamed over it: the old picture stays whole until the new
  // one is complete.
  std::error_code ec;
  const std::filesystem::path dir = fnd::documentsDirectory();
  // The error is not looked at here: without the directory the stream below fails to open, and
  // rename sets ec afresh.
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path target = dir / kHeadImageFile;
  const std::filesystem::path temp = dir / (std::string(kHeadImageFile) + ".writing");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushing brings a late write error, such as a full disk, into the stream state before it is
    // tested. The block around the stream closes it before the rename.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
  }
  if (saved) *saved = drawn;
  return true;
}

void DetailViewController::didFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                         const ui::ImagePickerMediaInfo& info) {
  ui::ImagePtr saved;
  if (saveHeadImage(info.editedImage, &saved)) headImageView_->setImage(saved);
  picker.dismissViewControllerAnimated(true);
}

void DetailViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
  picker.dismissViewControllerAnimated(true);
}
