// The published-property table of game objects: the names scripts and property paths use.
#include "engine/core/object.h"

#include <utility>

#include "engine/core/map.h"

namespace {

// The cast is unchecked, so a property of this table may only be read or written on a TGPObject;
// another TPublished type here would be undefined behaviour.
TGPObject& Self(TPublished& P) { return static_cast<TGPObject&>(P); }
const TGPObject& Self(const TPublished& P) { return static_cast<const TGPObject&>(P); }

// Get and Set are plain function pointers, so the lambdas passed in cannot capture anything; each
// is wrapped to accept the TPublished base. Size is only recorded in the entry, and nothing is
// narrowed here.
TPropInfo Ord(std::string Name, TOrdSize Size, int64_t (*Get)(const TGPObject&), void (*Set)(TGPObject&, int64_t)) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.Kind = TPropKind::Integer;
  P.OrdSize = Size;
  P.GetOrd = [Get](const TPublished& O) { return Get(Self(O)); };
  // Read-only properties have no setter.
  if (Set != nullptr) P.SetOrd = [Set](TPublished& O, int64_t V) { Set(Self(O), V); };
  return P;
}

// The floating-point counterpart of Ord: a null Set leaves SetFloat unset, which makes the
// property read-only.
TPropInfo Flt(std::string Name, double (*Get)(const TGPObject&), void (*Set)(TGPObject&, double)) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.Kind = TPropKind::Float;
  P.GetFloat = [Get](const TPublished& O) { return Get(Self(O)); };
  if (Set != nullptr) P.SetFloat = [Set](TPublished& O, double V) { Set(Self(O), V); };
  return P;
}

// Values arrive as int64_t but the coordinate setters take int32_t; a bare cast would silently
// drop the high bits.
int32_t N32(int64_t V) { return plat::CheckedNarrow<int32_t>(V); }

}  // namespace

// The table is built by the lambda on the first call and kept in a function-local static, so later
// calls return the same object and the reference stays valid.
const TPublishedClass& TGPObject::Table() {
  static const TPublishedClass Table("TGPObject", nullptr, [] {
    using O = TGPObject;
    std::vector<TPropInfo> P;
    P.push_back(Ord("XVisible", TOrdSize::S32, [](const O& A) -> int64_t { return A.XVisible(); }, nullptr));
    P.push_back(Ord("YVisible", TOrdSize::S32, [](const O& A) -> int64_t { return A.YVisible(); }, nullptr));
    P.push_back(Ord("Ord_Default", TOrdSize::S32, [](const O& A) -> int64_t { return A.GetOrdDefault(); }, nullptr));
    // Both names reach the same coordinate, so a write through one is seen through the other.
    for (const char* Name : {"X", "DGCX"})
      P.push_back(Ord(Name, TOrdSize::S16, [](const O& A) -> int64_t { return A.GetX(); },
                      [](O& A, int64_t V) { A.SetX(N32(V)); }));
    for (const char* Name : {"Y", "DGCY"})
      P.push_back(Ord(Name, TOrdSize::S16, [](const O& A) -> int64_t { return A.GetY(); },
                      [](O& A, int64_t V) { A.SetY(N32(V)); }));
    P.push_back(Ord("OLDX", TOrdSize::S16, [](const O& A) -> int64_t { return A.GetOldX(); },
                    [](O& A, int64_t V) { A.SetOldX(N32(V)); }));
    P.push_back(Ord("OLDY", TOrdSize::S16, [](const O& A) -> int64_t { return A.GetOldY(); },
                    [](O& A, int64_t V) { A.SetOldY(N32(V)); }));
    P.push_back(Flt("DGCVelocityX", [](const O& A) { return A.GetDGCVelocityX(); },
                    [](O& A, double V) { A.SetDGCVelocityX(V); }));
    P.push_back(Flt("DGCVelocityY", [](const O& A) { return A.GetDGCVelocityY(); },
                    [](O& A, double V) { A.SetDGCVelocityY(V); }));
    P.push_back(Flt("DGCSpeed", [](const O& A) { return A.GetDGCSpeed(); }, [](O& A, double V) { A.SetDGCSpeed(V); }));
    P.push_back(Flt("DGCMinSpeed", [](const O& A) { return A.GetDGCMinSpeed(); },
                    [](O& A, double V) { A.SetDGCMinSpeed(V); }));
    P.push_back(Flt("DGCMaxSpeed", [](const O& A) { return A.GetDGCMaxSpeed(); },
                    [](O& A, double V) { A.SetDGCMaxSpeed(V); }));
    // Gives the stored number as it is, without the division by 65536 that Decceleration gets.
    P.push_back(Flt("DGCMaxSpeedValue", [](const O& A) { return static_cast<double>(A.FixedMaxSpeed); }, nullptr));
    P.push_back(Flt("Acceleration", [](const O& A) { return A.GetAcceleration(); },
                    [](O& A, double V) { A.SetAcceleration(V); }));
    // The field is 16.16 fixed point: a stored 32768 reads as 0.5.
    P.push_back(Flt("Decceleration", [](const O& A) { return A.FixedDecceleration / 65536.0; },
                    [](O& A, double V) { A.SetDecceleration(V); }));
    // The mask wraps a heading into 0..255 before the cast, so 300 becomes 44 and -1 becomes 255,
    // and no range check is needed.
    P.push_back(Ord("DGCDirection", TOrdSize::S32, [](const O& A) -> int64_t { return A.DGCDirection; },
                    [](O& A, int64_t V) { A.SetDGCDirection(static_cast<int32_t>(V & 0xFF)); }));
    // This and the next property write the field directly, with no setter in between.
    P.push_back(Flt("DGCA", [](const O& A) { return A.DGCA; }, [](O& A, double V) { A.DGCA = V; }));
    P.push_back(Flt("DGCB", [](const O& A) { return A.DGCB; }, [](O& A, double V) { A.DGCB = V; }));
    return P;
  }());
  return Table;
}
