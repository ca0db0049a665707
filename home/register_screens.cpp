#include "home/register_screens.h"

#include "home/AirViewController.h"
#include "home/DetailViewController.h"
#include "home/ParentCtlViewController.h"
#include "platform/ui/storyboard.h"

namespace {

template <class T>
void screen(const char* identifier) {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, identifier, [] { return std::make_shared<T>(); });
}

}  // namespace

void registerHomeScreens() {
  screen<DetailViewController>(DetailViewController::kStoryboardIdentifier);
  screen<DVDViewController>("DVDViewController");
  screen<SoundViewController>("SoundViewController");
  screen<ShadowViewController>("ShadowViewController");
  screen<TVViewController>("TVViewController");
  screen<AirViewController>("AirViewController");
}
