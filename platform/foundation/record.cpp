/*
 * Fills and reads a record through its key table: the constructor gives each declared key a slot,
 * and later writes by key pass setValue(), which drops keys missing from the table.
 */
#include "platform/foundation/record.h"

namespace fnd {

Record::Record(KeyTable keys) : keys_(keys), fields_(Value::object()) {
  for (const FieldSpec& field : keys_) {
    fields_[std::string(field.name)] = field.kind == FieldKind::Boolean ? Value(false) : Value();
  }
}

const FieldSpec* Record::spec(std::string_view key) const {
  for (const FieldSpec& field : keys_) {
    if (field.name == key) return &field;
  }
  return nullptr;
}

bool Record::declares(std::string_view key) const { return spec(key) != nullptr; }

void Record::setValuesForKeysWithDictionary(const Value& dictionary) {
  if (!dictionary.is_object()) return;
  for (const auto& [key, value] : dictionary.items()) setValue(value, key);
}

void Record::setValue(const Value& value, std::string_view key) {
  const FieldSpec* field = spec(key);
  if (field == nullptr) return;
  // Dereferenced without a check: it relies on the slot the constructor made for each declared
  // key, which spec() has just confirmed this key to be.
  Value& slot = *fields_.find(key);
  // A boolean field holds a boolean whatever arrives, so its reader never meets another kind.
  slot = field->kind == FieldKind::Boolean ? Value(asBool(value)) : value;
}

const Value& Record::valueForKey(std::string_view key) const { return lookup(fields_, key); }

}  // namespace fnd
