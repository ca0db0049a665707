#pragma once
// Records carry no run-time type of their own; each record type has its one key table, so the
// table a record was made with tells its type. Lists of the automation editors mix songs, actions,
// devices and sensors as fnd::Record.
#include <memory>

#include "platform/foundation/record.h"

template <class T>
bool isRecordOf(const fnd::Record* r) {
  return r && r->keys().data() == T::kKeys;
}

// The record as a T, or null when it is of another type.
template <class T>
std::shared_ptr<T> recordAs(const std::shared_ptr<fnd::Record>& r) {
  return isRecordOf<T>(r.get()) ? std::static_pointer_cast<T>(r) : nullptr;
}
