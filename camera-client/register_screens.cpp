#include "camera-client/register_screens.h"

void registerCameraClientScreens() {
  // The camera screens register here as they come.
}
