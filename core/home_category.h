// The home screen's list categories and the notification the slide menus post to change them.
// The left menu posts kChangeNotification with {"Left": category}; the right menu posts
// {"Right": room_id} (the room id of the kind the store holds).
#pragma once

#include <cstdint>

enum HomeCategory : int64_t {
  HomeCategoryCamera = 0,
  HomeCategoryLight = 1,
  HomeCategoryCurtain = 2,
  HomeCategoryAppliance = 3,
  HomeCategoryAllDevice = 4,
  HomeCategoryScene = 5,
  HomeCategoryTimer = 6,
  HomeCategoryMusic = 7,
  HomeCategorySecurity = 8,
  HomeCategoryDoorAccess = 9,
};

inline constexpr const char* kChangeNotification = "change";
inline constexpr const char* kChangeLeftKey = "Left";
inline constexpr const char* kChangeRightKey = "Right";
