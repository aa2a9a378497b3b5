#include "kit/json/value.h"

namespace kit::json {

const Value* find(const Object& object, std::string_view key) noexcept {
  for (auto it = object.rbegin(); it != object.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

}  // namespace kit::json
