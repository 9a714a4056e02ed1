/*
 * Keeps a list of strings, each with an untyped object pointer, and converts it to and from line
 * text, delimited text and "name=value" lines. Lookups by text and sorting go through Compare, so
 * the case setting affects them alike. While the list is sorted, Add places items by the binary
 * search in Find, and Put and Insert are refused. The text loaders fill the items directly and
 * sort afterwards, so the Duplicates setting does not apply to them.
 */
#include "platform/string_list.h"

#include <algorithm>
#include <utility>

#include "platform/cp1251.h"
#include "platform/files.h"

namespace plat {

// The sorted order is valid only for the comparison it was made with, so whatever changes the
// outcome here must be followed by Sort, as in SetCaseSensitive.
int TStringList::Compare(std::string_view a, std::string_view b) const {
  if (case_sensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return AnsiCompareText(a, b);
}

void TStringList::CheckIndex(int32_t i) const {
  if (i < 0 || i >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}

const std::string& TStringList::operator[](int32_t i) const {
  CheckIndex(i);
  return items_[static_cast<size_t>(i)].s;
}

void TStringList::Put(int32_t i, std::string s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(i);
  items_[static_cast<size_t>(i)].s = std::move(s);
}

void* TStringList::Objects(int32_t i) const {
  CheckIndex(i);
  return items_[static_cast<size_t>(i)].obj;
}

// Allowed on a sorted list too, since objects play no part in the order. The list does not own
// them: replacing, deleting or clearing never frees one.
void TStringList::PutObject(int32_t i, void* obj) {
  CheckIndex(i);
  items_[static_cast<size_t>(i)].obj = obj;
}

int32_t TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

// An unsorted list appends and never looks at Duplicates. In a sorted one Find sets index to the
// insertion point even when it finds nothing. With dupIgnore the existing index comes back and obj
// is not stored; with dupAccept the new item goes in front of its equals.
int32_t TStringList::AddObject(std::string s, void* obj) {
  int32_t index = Count();
  if (sorted_) {
    if (Find(s, index)) {
      if (Duplicates == TDuplicates::dupIgnore) return index;
      if (Duplicates == TDuplicates::dupError)
        throw EStringListError("String list does not allow duplicates");
    }
  }
  items_.insert(items_.begin() + index, Item{std::move(s), obj});
  return index;
}

void TStringList::Insert(int32_t i, std::string s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  // An index equal to Count() is valid here and appends, which is why CheckIndex is not used.
  if (i < 0 || i > Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
  items_.insert(items_.begin() + i, Item{std::move(s), nullptr});
}

void TStringList::Delete(int32_t i) {
  CheckIndex(i);
  items_.erase(items_.begin() + i);
}

void TStringList::Clear() { items_.clear(); }

void TStringList::Exchange(int32_t a, int32_t b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

// The target index counts after the removal: moving 0 to 2 in a, b, c, d first leaves b, c, d and
// then gives b, c, a, d.
void TStringList::Move(int32_t from, int32_t to) {
  CheckIndex(from);
  CheckIndex(to);
  Item it = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(it));
}

// Only the items are copied; this list keeps its own sorting, case and duplicate settings and
// re-sorts by them. Object pointers are then shared by both lists.
void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  items_ = other.items_;
  if (sorted_) Sort();
}

// Each item passes through AddObject, so the duplicate rules apply. With dupError an exception can
// come partway, leaving the earlier items added.
void TStringList::AddStrings(const TStringList& other) {
  const auto copy = other.items_;  // other may be this list
  for (const auto& it : copy) AddObject(it.s, it.obj);
}

int32_t TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int32_t i = 0;
    return Find(s, i) ? i : -1;
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<size_t>(i)].s, s) == 0) return i;
  return -1;
}

// Searches from the front even when sorted, because the order is that of whole lines and not of
// names. Lines without '=' never match.
int32_t TStringList::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<size_t>(i)].s;
    const auto eq = s.find('=');
    if (eq != std::string::npos && Compare(std::string_view(s).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int32_t TStringList::IndexOfObject(const void* obj) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].obj == obj) return i;
  return -1;
}

// The items must already be in Compare order. On a miss, index is where s belongs. Looking for b
// in a, b, b, c with duplicates accepted: mid 1 matches and hi becomes 0, then mid 0 is smaller
// and lo becomes 1, so index 1 is the first b.
bool TStringList::Find(std::string_view s, int32_t& index) const {
  // Binary search; with duplicates accepted it finds the first equal one.
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = Compare(items_[static_cast<size_t>(mid)].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // hi is already mid - 1, so this ends the loop with index at the match. Without it the
        // search goes on to the left for an earlier equal item.
        if (Duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

// The last line gets its CR LF too, and an empty list gives "". An item that itself contains a
// line break comes back from SetText as several items.
std::string TStringList::Text() const {
  std::string out;
  for (const auto& it : items_) {
    out += it.s;
    out += "\r\n";
  }
  return out;
}

// "a", CR LF, CR LF, "b" gives three items, the middle one empty. A break at the very end adds no
// empty item, so what Text writes is read back with the same count.
void TStringList::SetText(std::string_view text) {
  items_.clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    items_.push_back(Item{std::string(text.substr(start, i - start)), nullptr});
    // One break: CR LF, a lone CR or a lone LF.
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n) {
      ++i;
    }
  }
  if (sorted_) Sort();
}

std::string TStringList::DelimitedText() const {
  if (Count() == 1 && items_[0].s.empty()) return std::string(2, QuoteChar);
  std::string out;
  for (size_t k = 0; k < items_.size(); ++k) {
    const std::string& s = items_[k].s;
    // An empty item is quoted so that it still shows as an item in the text.
    bool quote = s.empty();
    for (char c : s)
      if (static_cast<uint8_t>(c) <= ' ' || c == QuoteChar || c == Delimiter) quote = true;
    if (k) out += Delimiter;
    if (!quote) {
      out += s;
      continue;
    }
    out += QuoteChar;
    for (char c : s) {
      // A quote inside an item is doubled, as the reader expects: with '"' as the quote, a"b is
      // written as "a""b".
      if (c == QuoteChar) out += QuoteChar;
      out += c;
    }
    out += QuoteChar;
  }
  return out;
}

void TStringList::SetDelimitedText(std::string_view text) {
  items_.clear();
  // The original reads the text as a C string: a NUL ends it.
  text = text.substr(0, text.find('\0'));
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [&](size_t k) { return k < n && text[k] != '\0' && static_cast<uint8_t>(text[k]) <= ' '; };
  while (blank(i)) ++i;
  while (i < n) {
    std::string s;
    if (text[i] == QuoteChar) {
      ++i;
      while (i < n) {
        if (text[i] == QuoteChar) {
          // Two quotes in a row stand for one in the item; a single one closes it. If no closing
          // quote comes, the item takes the rest of the text.
          if (i + 1 < n && text[i + 1] == QuoteChar) {
            s += QuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += text[i++];
      }
    } else {
      // A blank ends an unquoted item just as the delimiter does, so with a comma "a b,c" gives a,
      // b and c. For "a,,b" the second item starts on a delimiter and comes out empty.
      const size_t start = i;
      while (i < n && static_cast<uint8_t>(text[i]) > ' ' && text[i] != Delimiter) ++i;
      s = std::string(text.substr(start, i - start));
    }
    items_.push_back(Item{std::move(s), nullptr});
    while (blank(i)) ++i;
    if (i < n && text[i] == Delimiter) {
      // A delimiter as the last character stands for one more, empty item, which the outer loop
      // would not reach.
      if (i + 1 == n) items_.push_back(Item{});
      do {
        ++i;
      } while (blank(i));
    }
  }
  if (sorted_) Sort();
}

// A fresh list supplies the default delimiter and quote, so this list's own settings have no
// effect. The items are copied directly, which keeps their order.
std::string TStringList::CommaText() const {
  TStringList copy;
  copy.items_ = items_;
  return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text) {
  // SetDelimitedText reads the members, so the list's own characters are put aside and restored
  // after parsing.
  const char d = Delimiter, q = QuoteChar;
  Delimiter = ',';
  QuoteChar = '"';
  SetDelimitedText(text);
  Delimiter = d;
  QuoteChar = q;
}

std::string TStringList::Names(int32_t i) const {
  const std::string& s = (*this)[i];
  const auto eq = s.find('=');
  // Only the first '=' splits: "a=b=c" has the name "a" and, in ValueFromIndex, the value "b=c".
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int32_t i) const {
  const std::string& s = (*this)[i];
  const auto eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

// A missing name and a name with nothing after '=' both give ""; IndexOfName tells them apart.
std::string TStringList::Values(std::string_view name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int32_t i = IndexOfName(name);
  // Setting an empty value removes the first line with that name, and does nothing when there is
  // none.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0) {
    Add(std::move(line));
  } else if (sorted_) {
    // A sorted list keeps its order: replace by delete and add.
    Delete(i);
    Add(std::move(line));
  } else {
    // Overwriting in place keeps the line's index and its object.
    items_[static_cast<size_t>(i)].s = std::move(line);
  }
}

// Sorting happens only on the change from unsorted to sorted. Switching it off leaves the items in
// their present order.
void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool v) {
  case_sensitive_ = v;
  if (sorted_) Sort();
}

// Works on an unsorted list too, as a one-time sort. It is stable, so items that compare equal,
// such as those differing only in case, keep their relative order.
void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return Compare(a.s, b.s) < 0; });
}

// ReadFile finishes before SetText clears the items, so an exception from it leaves the list
// unchanged.
void TStringList::LoadFromFile(const std::string& path) { SetText(ReadFile(path)); }

void TStringList::SaveToFile(const std::string& path) const { WriteFile(path, Text()); }

}  // namespace plat
