// The vocabulary of the cloud link: message families (Keyword), operation codes (Active) and result
// codes (Result), as numbers carried in every CloudMessage.
//
// Families and results are closed sets; Active is open: the codes below are the ones several
// families share, and every other code belongs to one family and is written as a number where it
// is sent. An Active of 0 or less in a reply of a device family, of KeywordTimer or of
// KeywordAlarmSwitch is a state report (see isStateReport).
#pragma once

#include <cstdint>

enum CloudKeyword : int64_t {
  KeywordFeedback = 0,
  KeywordAllSwitch = 256,
  KeywordUser = 512,
  KeywordLight = 1024,
  KeywordCurtain = 1280,
  KeywordAppliance = 1536,
  KeywordDoorAccess = 1792,
  KeywordScene = 2048,
  KeywordTimer = 2304,
  KeywordAlarmSwitch = 4096,
  KeywordAlarmLog = 4352,
  KeywordMusic = 4608,
  KeywordCamera = 4864,
  KeywordRoom = 5120,
  KeywordSecurity = 5376,
  KeywordContact = 5632,
  KeywordOperationLog = 6144,
  KeywordPanel = 6400,
  KeywordDevice = 8448,
  KeywordStatePush = 12544,  // server to phone only
  KeywordSync = 12800,
};

enum CloudActive : int64_t {
  ActiveQueryState = 12,
  ActiveLogin = 13,
  ActiveAdd = 14,
  ActiveDelete = 15,
  ActiveModify = 16,
  ActiveList = 25,
};

// A curtain position: the Active of KeywordCurtain requests and of position pushes.
inline constexpr int64_t kActiveCurtainPosition = 35;

enum CloudResult : int64_t {
  ResultOk = 1,
  ResultFailed = 0,
  ResultWrongPassword = -1,
  ResultTooManyUsers = -2,
  ResultHostOffline = -99,
};

// "Direction" of every request but feedback.
inline constexpr int64_t kDirectionRequest = 0;
inline constexpr int64_t kDirectionFeedback = 5;

// The families whose replies with Active 0 or less report a device's state.
constexpr bool isDeviceFamily(int64_t keyword) {
  return keyword == KeywordLight || keyword == KeywordCurtain || keyword == KeywordAppliance ||
         keyword == KeywordDoorAccess;
}

constexpr bool isStateReport(int64_t keyword, int64_t active) {
  return active <= 0 &&
         (isDeviceFamily(keyword) || keyword == KeywordTimer || keyword == KeywordAlarmSwitch);
}
