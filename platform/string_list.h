// TStringList: the class library's list of strings with optional attached objects, with the
// original line-splitting rules (Text splits at CR, LF or CR LF; a final line break adds no
// empty line; reading Text ends every line with CR LF, the last one too, as the original
// does), case-insensitive IndexOf/IndexOfName (Windows-1251 letters),
// "name=value" Names/Values, Sorted with Duplicates, CommaText and DelimitedText.
// Indices are 0-based; a bad index raises EStringListError ("List index out of bounds (%d)").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace plat {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  TStringList() = default;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::string& operator[](int32_t i) const;
  const std::string& Strings(int32_t i) const { return (*this)[i]; }
  void Put(int32_t i, std::string s);
  void* Objects(int32_t i) const;
  void PutObject(int32_t i, void* obj);

  // Returns the index where the string went (the sorted position when Sorted). A sorted list
  // with dupIgnore returns the index of the string already there; dupError raises.
  int32_t Add(std::string s);
  int32_t AddObject(std::string s, void* obj);
  void Insert(int32_t i, std::string s);  // EStringListError on a sorted list
  void Delete(int32_t i);
  void Clear();
  void Exchange(int32_t a, int32_t b);
  void Move(int32_t from, int32_t to);
  void Assign(const TStringList& other);
  void AddStrings(const TStringList& other);

  int32_t IndexOf(std::string_view s) const;         // case-insensitive, -1 when missing
  int32_t IndexOfName(std::string_view name) const;  // case-insensitive, -1 when missing
  int32_t IndexOfObject(const void* obj) const;
  // Sorted lists only: binary search; returns whether found and the position.
  bool Find(std::string_view s, int32_t& index) const;

  std::string Text() const;
  void SetText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter = ',';
  char QuoteChar = '"';

  // "name=value" access. Names(i) is the part before the first '=' ("" when none).
  std::string Names(int32_t i) const;
  std::string ValueFromIndex(int32_t i) const;
  std::string Values(std::string_view name) const;  // "" when missing
  // Setting "" deletes the line, as in the original.
  void SetValue(std::string_view name, std::string_view value);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool v);
  void Sort();

  void LoadFromFile(const std::string& path);  // EFOpenError when it cannot be read
  void SaveToFile(const std::string& path) const;

 private:
  struct Item {
    std::string s;
    void* obj = nullptr;
  };
  int Compare(std::string_view a, std::string_view b) const;
  void CheckIndex(int32_t i) const;
  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
};

}  // namespace plat
