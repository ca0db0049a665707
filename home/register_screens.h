#pragma once

// Registers this library's screens under their storyboard identifiers and its nibs under their
// names. The application and the tests call it once before any screen opens another.
void registerHomeScreens();
