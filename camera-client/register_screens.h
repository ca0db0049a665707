// Registers the camera screens under their storyboard identifiers.
#pragma once

void registerCameraClientScreens();
