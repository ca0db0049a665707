/*
 * Fills the storyboard and nib registries with factories, so that screens can be opened by
 * identifier without the opener naming their class.
 */
#include "home/register_screens.h"

#include "home/AddDeviceViewController.h"
#include "home/AirViewController.h"
#include "home/AreaDeViewController.h"
#include "home/AreaViewController.h"
#include "home/DetailViewController.h"
#include "home/CurtainViewController.h"
#include "home/LightViewController.h"
#include "home/ListMViewController.h"
#include "home/MusicViewController.h"
#include "home/NewMusicViewController.h"
#include "home/PlayerViewController.h"
#include "home/ParentCtlViewController.h"
#include "platform/ui/storyboard.h"

namespace {

// The lambda captures nothing, as T is fixed at compile time, and makes a new controller on each
// call. T therefore needs a default constructor.
template <class T>
void screen(const char* identifier) {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, identifier, [] { return std::make_shared<T>(); });
}

}  // namespace

void registerHomeScreens() {
  // The identifiers are what openers pass, so they must match exactly. Several differ from the
  // class name, such as "RGB", "Area" and "ListM"; renaming a class must not change them.
  screen<DetailViewController>(DetailViewController::kStoryboardIdentifier);
  screen<DVDViewController>("DVDViewController");
  screen<SoundViewController>("SoundViewController");
  screen<ShadowViewController>("ShadowViewController");
  screen<TVViewController>("TVViewController");
  screen<AirViewController>("AirViewController");
  screen<RGBViewController>("RGB");
  screen<WarmViewController>("Warm");
  screen<CurtainViewController>("CurtainViewController");
  screen<AreaViewController>("Area");
  screen<AreaDeViewController>("AreaDeViewController");
  screen<AddDeviceViewController>("AddDeviceViewController");
  screen<NewMusicViewController>("NewMusic");
  screen<ListMViewController>("ListM");
  screen<PlayerViewController>("Player");
  screen<MusicViewController>("MusicViewController");
  // Cells go through the nib registry, apart from the screens.
  ui::Nib::registerNib("RadioTableViewCell", [] { return std::make_shared<RadioTableViewCell>(); });
}
