// The camera's and the location's permissions are two types with names of their own: a screen that
// asks for both (the home screen's weather header and a camera form) includes both headers. This
// file is that screen's situation: it only builds when the two names do not collide.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/services/capture.h"
#include "platform/services/location.h"

namespace {

static_assert(!std::is_same_v<svc::AuthorizationStatus, svc::LocationAuthorizationStatus>);

TEST(PermissionNames, TheCapturePermissionReadsBackWithTheLocationHeaderIncluded) {
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Denied);
  EXPECT_EQ(svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo), svc::AuthorizationStatus::Denied);
  svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Authorized);
}

}  // namespace
