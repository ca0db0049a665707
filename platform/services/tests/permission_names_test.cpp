// The camera's and the location's permissions are two types with names of their own: a screen that
// asks for both (the home screen's weather header and a camera form) includes both headers. This
// file is that screen's situation: it only builds when the two names do not collide.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/services/capture.h"
#include "platform/services/location.h"

namespace {

static_assert(!std::is_same_v<svc::AuthorizationStatus, svc::LocationAuthorizationStatus>);
// The camera permission keeps the values the capture layer has always reported.
static_assert(static_cast<int>(svc::AuthorizationStatus::NotDetermined) == 0);
static_assert(static_cast<int>(svc::AuthorizationStatus::Restricted) == 1);
static_assert(static_cast<int>(svc::AuthorizationStatus::Denied) == 2);
static_assert(static_cast<int>(svc::AuthorizationStatus::Authorized) == 3);

TEST(PermissionNames, BothPermissionsReadInOneFile) {
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Denied);
  EXPECT_EQ(svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo), svc::AuthorizationStatus::Denied);
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Authorized);
  const svc::LocationAuthorizationStatus location = svc::LocationAuthorizationStatus::AuthorizedWhenInUse;
  EXPECT_NE(location, svc::LocationAuthorizationStatus::Denied);
}

}  // namespace
