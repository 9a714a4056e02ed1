/*
 * Case-insensitive name lookups and range checks behind the property tables. Class lookups walk
 * from a class up through its parents by plain pointer, so a parent table must outlive its
 * descendants' tables.
 */
#include "engine/resources/published.h"

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, so other bytes, such as accented or Cyrillic letters, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first handler registered under a name wins. The pointer leads into the vector, so a later
// Register may invalidate it.
const THandler* THandlerRegistry::Find(std::string_view name) const {
  for (const auto& h : handlers_)
    if (SameName(h.Name, name)) return &h;
  return nullptr;
}

bool TPropInfo::OrdinalFits(int64_t value) const {
  switch (Kind) {
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
      // Bounded by the names, not by OrdSize: two names allow only 0 and 1.
      return value >= 0 && value < static_cast<int64_t>(EnumNames.size());
    default:
      break;
  }
  switch (OrdSize) {
    case TOrdSize::S8:
      return value >= -128 && value <= 127;
    case TOrdSize::U8:
      return value >= 0 && value <= 255;
    case TOrdSize::S16:
      return value >= -32768 && value <= 32767;
    case TOrdSize::U16:
      return value >= 0 && value <= 65535;
    case TOrdSize::S32:
      return value >= INT32_MIN && value <= INT32_MAX;
    case TOrdSize::U32:
      return value >= 0 && value <= static_cast<int64_t>(UINT32_MAX);
    case TOrdSize::S64:
      return true;
  }
  return false;
}

int32_t TPropInfo::EnumIndex(std::string_view name) const {
  for (size_t i = 0; i < EnumNames.size(); ++i)
    if (SameName(EnumNames[i], name)) return static_cast<int32_t>(i);
  return -1;
}

// A class's own entry hides a parent's entry of the same name, though Properties would list both.
const TPropInfo* TPublishedClass::Find(std::string_view name) const {
  for (const auto* cls = this; cls != nullptr; cls = cls->parent_)
    for (const auto& p : cls->own_)
      if (SameName(p.Name, name)) return &p;
  return nullptr;
}

std::vector<const TPropInfo*> TPublishedClass::Properties() const {
  std::vector<const TPropInfo*> out;
  if (parent_ != nullptr) out = parent_->Properties();
  for (const auto& p : own_) out.push_back(&p);
  return out;
}

// A class counts as inheriting from itself.
bool TPublishedClass::InheritsFrom(std::string_view className) const {
  for (const auto* cls = this; cls != nullptr; cls = cls->parent_)
    if (SameName(cls->className_, className)) return true;
  return false;
}
