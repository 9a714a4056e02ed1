// Published properties by name: one table per class (name, kind, accessors, enumeration
// names, inherited entries first) that serves component streams (slides, class
// descriptions, weapons), interface definitions, scripts and SetPropByPath. Event properties
// are bound through a registry of named handlers with typed signatures; a handler whose
// signature differs from the event's is refused.
//
// How a class takes part:
//   class TOneSlide : public TPublished {
//    public:
//     int32_t IDName = 1;  uint8_t HTicksPerChange = 0;  TStyleHTicks StyleHTicks{};
//     const TPublishedClass& Published() const override { return Table(); }
//     static const TPublishedClass& Table() {
//       static const TPublishedClass table = TPublishedTable<TOneSlide>("TOneSlide")
//           .Ordinal("IDName", &TOneSlide::IDName)
//           .Ordinal("HTicksPerChange", &TOneSlide::HTicksPerChange)
//           .Enum("StyleHTicks", &TOneSlide::StyleHTicks, {"sh_Satdart", "sh_RandomAnimation"})
//           .Build();
//       return table;
//     }
//   };
// A descendant passes its parent's table: TPublishedTable<TOneInterface>("TOneInterface",
// &TOneEffects::Table()). Tables are built once and never change afterwards.
//
// Property names are matched ignoring ASCII letter case, as the class library does.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/exception.h"

class TPublishedClass;

// Base of every object with published properties.
class TPublished {
 public:
  virtual ~TPublished() = default;
  virtual const TPublishedClass& Published() const = 0;
};

enum class TPropKind : uint8_t { Integer, Boolean, Enumeration, Float, String, Object, Method };
// Width and signedness of an integer property (checks stored values against it).
enum class TOrdSize : uint8_t { S8, U8, S16, U16, S32, U32, S64 };

// A named handler of the main form (or of a test), stored with its exact signature.
struct THandler {
  std::string Name;
  std::type_index Type{typeid(void)};
  std::any Function;  // std::function<Sig>
};

class THandlerRegistry {
 public:
  template <class Sig>
  void Register(std::string name, std::function<Sig> fn) {
    handlers_.push_back(
        THandler{std::move(name), std::type_index(typeid(std::function<Sig>)), std::move(fn)});
  }
  // Case-insensitive; nullptr when missing.
  const THandler* Find(std::string_view name) const;

 private:
  std::vector<THandler> handlers_;
};

// An event property: the bound handler and its name (kept so the binding can be written).
template <class Sig>
struct TPublishedEvent {
  std::function<Sig> Handler;
  std::string HandlerName;

  explicit operator bool() const { return static_cast<bool>(Handler); }
  template <class... A>
  void operator()(A&&... args) const {
    if (Handler) Handler(std::forward<A>(args)...);
  }
};

struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  TOrdSize OrdSize = TOrdSize::S32;
  std::vector<std::string> EnumNames;  // Enumeration; Boolean is {"False", "True"}

  // Integer, Boolean (0/1), Enumeration (ordinal).
  std::function<int64_t(const TPublished&)> GetOrd;
  std::function<void(TPublished&, int64_t)> SetOrd;
  std::function<double(const TPublished&)> GetFloat;
  std::function<void(TPublished&, double)> SetFloat;
  std::function<std::string(const TPublished&)> GetString;
  std::function<void(TPublished&, const std::string&)> SetString;
  // Object: the object the property holds (nullptr when none).
  std::function<TPublished*(TPublished&)> GetObject;
  // Method: the handler signature the event takes; SetMethod(nullptr) clears the binding and
  // returns false when the handler's signature differs.
  std::type_index HandlerType{typeid(void)};
  std::function<bool(TPublished&, const THandler*)> SetMethod;
  std::function<std::string(const TPublished&)> GetMethodName;

  bool OrdinalFits(int64_t value) const;
  // Ordinal of an enumeration name (case-insensitive), or -1.
  int32_t EnumIndex(std::string_view name) const;
};

class TPublishedClass {
 public:
  TPublishedClass(std::string className, const TPublishedClass* parent, std::vector<TPropInfo> own)
      : className_(std::move(className)), parent_(parent), own_(std::move(own)) {}

  const std::string& ClassName() const { return className_; }
  const TPublishedClass* Parent() const { return parent_; }
  // Own entries first checked, then the parent's; nullptr when missing.
  const TPropInfo* Find(std::string_view name) const;
  // Inherited entries first, in declaration order.
  std::vector<const TPropInfo*> Properties() const;
  bool InheritsFrom(std::string_view className) const;

 private:
  std::string className_;
  const TPublishedClass* parent_;
  std::vector<TPropInfo> own_;
};

namespace published_detail {
template <class F>
constexpr TOrdSize OrdSizeOf() {
  if constexpr (std::is_same_v<F, bool>)
    return TOrdSize::U8;
  else if constexpr (sizeof(F) == 1)
    return std::is_signed_v<F> ? TOrdSize::S8 : TOrdSize::U8;
  else if constexpr (sizeof(F) == 2)
    return std::is_signed_v<F> ? TOrdSize::S16 : TOrdSize::U16;
  else if constexpr (sizeof(F) == 4)
    return std::is_signed_v<F> ? TOrdSize::S32 : TOrdSize::U32;
  else
    return TOrdSize::S64;
}
}  // namespace published_detail

// Builder of one class's table. Member pointers of C (or of its bases) give the accessors;
// the *Accessors forms take getter and setter functions for properties with side effects.
template <class C>
class TPublishedTable {
 public:
  explicit TPublishedTable(std::string className, const TPublishedClass* parent = nullptr)
      : className_(std::move(className)), parent_(parent) {}

  template <class F, class B>
  TPublishedTable& Ordinal(std::string name, F B::*field) {
    static_assert(std::is_integral_v<F> && !std::is_same_v<F, bool>, "integer field expected");
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Integer;
    p.OrdSize = published_detail::OrdSizeOf<F>();
    p.GetOrd = [field](const TPublished& o) { return static_cast<int64_t>(Self(o).*field); };
    p.SetOrd = [field](TPublished& o, int64_t v) { Self(o).*field = static_cast<F>(v); };
    props_.push_back(std::move(p));
    return *this;
  }

  template <class B>
  TPublishedTable& Bool(std::string name, bool B::*field) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Boolean;
    p.OrdSize = TOrdSize::U8;
    p.EnumNames = {"False", "True"};
    p.GetOrd = [field](const TPublished& o) {
      return static_cast<int64_t>(Self(o).*field ? 1 : 0);
    };
    p.SetOrd = [field](TPublished& o, int64_t v) { Self(o).*field = v != 0; };
    props_.push_back(std::move(p));
    return *this;
  }

  template <class E, class B>
  TPublishedTable& Enum(std::string name, E B::*field, std::vector<std::string> names) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Enumeration;
    p.OrdSize = TOrdSize::U8;
    p.EnumNames = std::move(names);
    p.GetOrd = [field](const TPublished& o) { return static_cast<int64_t>(Self(o).*field); };
    p.SetOrd = [field](TPublished& o, int64_t v) { Self(o).*field = static_cast<E>(v); };
    props_.push_back(std::move(p));
    return *this;
  }

  template <class B>
  TPublishedTable& Float(std::string name, double B::*field) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Float;
    p.GetFloat = [field](const TPublished& o) { return Self(o).*field; };
    p.SetFloat = [field](TPublished& o, double v) { Self(o).*field = v; };
    props_.push_back(std::move(p));
    return *this;
  }

  template <class B>
  TPublishedTable& String(std::string name, std::string B::*field) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::String;
    p.GetString = [field](const TPublished& o) { return Self(o).*field; };
    p.SetString = [field](TPublished& o, const std::string& v) { Self(o).*field = v; };
    props_.push_back(std::move(p));
    return *this;
  }

  // A property holding another published object (the class library's class-typed property).
  TPublishedTable& Object(std::string name, std::function<TPublished*(C&)> get) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Object;
    p.GetObject = [get = std::move(get)](TPublished& o) { return get(Self(o)); };
    props_.push_back(std::move(p));
    return *this;
  }

  template <class Sig, class B>
  TPublishedTable& Event(std::string name, TPublishedEvent<Sig> B::*field) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Method;
    p.HandlerType = std::type_index(typeid(std::function<Sig>));
    p.SetMethod = [field](TPublished& o, const THandler* h) {
      auto& ev = Self(o).*field;
      if (h == nullptr) {
        ev = {};
        return true;
      }
      if (h->Type != std::type_index(typeid(std::function<Sig>))) return false;
      ev.Handler = std::any_cast<const std::function<Sig>&>(h->Function);
      ev.HandlerName = h->Name;
      return true;
    };
    p.GetMethodName = [field](const TPublished& o) { return (Self(o).*field).HandlerName; };
    props_.push_back(std::move(p));
    return *this;
  }

  // Accessor forms.
  TPublishedTable& OrdinalAccessors(std::string name, TOrdSize size,
                                    std::function<int64_t(const C&)> get,
                                    std::function<void(C&, int64_t)> set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Integer;
    p.OrdSize = size;
    p.GetOrd = [get = std::move(get)](const TPublished& o) { return get(Self(o)); };
    p.SetOrd = [set = std::move(set)](TPublished& o, int64_t v) { set(Self(o), v); };
    props_.push_back(std::move(p));
    return *this;
  }
  TPublishedTable& StringAccessors(std::string name, std::function<std::string(const C&)> get,
                                   std::function<void(C&, const std::string&)> set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::String;
    p.GetString = [get = std::move(get)](const TPublished& o) { return get(Self(o)); };
    p.SetString = [set = std::move(set)](TPublished& o, const std::string& v) { set(Self(o), v); };
    props_.push_back(std::move(p));
    return *this;
  }

  TPublishedClass Build() {
    return TPublishedClass(std::move(className_), parent_, std::move(props_));
  }

 private:
  static C& Self(TPublished& o) { return static_cast<C&>(o); }
  static const C& Self(const TPublished& o) { return static_cast<const C&>(o); }

  std::string className_;
  const TPublishedClass* parent_;
  std::vector<TPropInfo> props_;
};

// Value handed to SetPropByPath: an integer, a real number or a text.
using TPropValue = std::variant<int64_t, double, std::string>;

// A value that cannot be converted to the property's type.
class EVariantTypeCastError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "EVariantTypeCastError"; }
};

// ASCII case-insensitive equality, as property and enumeration names compare.
bool SameName(std::string_view a, std::string_view b);
