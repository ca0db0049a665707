// What the phone services' completions get when a call fails: a description a person can read
// (shown as it is by the account screens) and, when the service itself refused, its status code.
#pragma once

#include <optional>
#include <string>

namespace svc {

struct ServiceError {
  std::string description;
  long status = 0;  // the service's own status when it refused; 0 otherwise
};

}  // namespace svc
