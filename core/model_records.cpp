#include "core/model_records.h"

#include <cmath>
#include <string>

namespace {

// The decimal text of a whole number held by v, or nothing when v is not a whole number.
bool wholeNumberText(const fnd::Value& v, std::string& out) {
  if (v.is_number_integer()) {
    out = v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15) return false;
    out = std::to_string(static_cast<int64_t>(d));
    return true;
  }
  return false;
}

}  // namespace

bool isSameRoomId(const fnd::Value& a, const fnd::Value& b) {
  if (fnd::isEqual(a, b)) return true;
  const fnd::Value* number = nullptr;
  const fnd::Value* text = nullptr;
  if (a.is_number() && b.is_string()) {
    number = &a;
    text = &b;
  } else if (b.is_number() && a.is_string()) {
    number = &b;
    text = &a;
  } else {
    return false;
  }
  std::string digits;
  return wholeNumberText(*number, digits) && digits == text->get_ref<const std::string&>();
}
