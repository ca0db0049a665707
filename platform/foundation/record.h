// Records filled by key: the model records of the home are filled from server dictionaries by name
// (the JSON key is the field name). Each record type declares its keys once, in one table.
//
// Rules, the same for every record type:
//   - A new record has every field null, boolean fields false.
//   - setValuesForKeysWithDictionary: each key of the dictionary that the record declares takes the
//     dictionary's value unchanged: no conversion, a text stays a text, null is kept as null.
//     A boolean field takes its value as asBool reads it (a number is true when not zero; null and
//     anything else that reads as nothing give false). Keys the record does not declare are
//     ignored; declared keys the dictionary lacks keep their value; key order does not matter.
//     Anything but an object changes nothing.
//   - setValue on an undeclared key is ignored; valueForKey of an undeclared key gives null.
//   - Records have no equality of their own: the store compares ids with fnd::isEqual.
//
// A record type is a few lines:
//
//   class RoomModel : public fnd::Record {
//    public:
//     static constexpr fnd::FieldSpec kKeys[] = {{"room_id"}, {"room_name"}, {"camer_id"}};
//     RoomModel() : Record(kKeys) {}
//     FND_RECORD_FIELD(room_id)
//     FND_RECORD_FIELD(room_name)
//     FND_RECORD_FIELD(camer_id)
//   };
//
// and a boolean field is declared {"isSelected", fnd::FieldKind::Boolean} with FND_RECORD_FLAG.
#pragma once

#include <span>
#include <string_view>

#include "platform/foundation/value.h"

namespace fnd {

enum class FieldKind { Value, Boolean };

struct FieldSpec {
  std::string_view name;
  FieldKind kind = FieldKind::Value;
};

using KeyTable = std::span<const FieldSpec>;

class Record {
 public:
  // The table must outlive the record: declare it static (constexpr) in the record type.
  explicit Record(KeyTable keys);
  // Records are handed between screens as Record pointers (ScreenInputs::setModel); each screen
  // takes its own record type by dynamic_pointer_cast.
  virtual ~Record() = default;
  Record(const Record&) = default;
  Record& operator=(const Record&) = default;
  Record(Record&&) = default;
  Record& operator=(Record&&) = default;

  void setValuesForKeysWithDictionary(const Value& dictionary);
  void setValue(const Value& value, std::string_view key);
  const Value& valueForKey(std::string_view key) const;

  bool declares(std::string_view key) const;
  KeyTable keys() const { return keys_; }
  // Every declared field, in declaration order.
  const Value& fields() const { return fields_; }

 private:
  const FieldSpec* spec(std::string_view key) const;

  KeyTable keys_;
  Value fields_;
};

}  // namespace fnd

// Typed accessors named after the field: name() reads, set_name(v) writes.
#define FND_RECORD_FIELD(name)                                                  \
  const ::fnd::Value& name() const { return valueForKey(#name); }               \
  void set_##name(const ::fnd::Value& value) { setValue(value, #name); }

#define FND_RECORD_FLAG(name)                                                   \
  bool name() const { return valueForKey(#name).get<bool>(); }                  \
  void set_##name(bool value) { setValue(::fnd::Value(value), #name); }
