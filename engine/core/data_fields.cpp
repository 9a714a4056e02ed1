/*
 * Stores the game's visible values in typed fields and defines the initial values of its tuning
 * variables and name tables. SetValue converts an incoming value to the field's kind and raises
 * Changed; GetValue lowers it, also when reached through GetItem or the nil-safe helper functions.
 * TGPData owns the fields and tells each bound widget before freeing one. The global field
 * references own nothing, so they must be reset with ResetGameFields when the list is cleared, or
 * they point at freed fields.
 */
#include "engine/core/data_fields.h"

#include <cmath>
#include <cstdio>

#include "engine/core/structure.h"
#include "platform/delphi.h"

int32_t ValueToInteger(const TGPValue& V) {
  if (const auto* I = std::get_if<int32_t>(&V)) return *I;
  // A Boolean Variant converts to -1 for True, as the class library does.
  if (const auto* B = std::get_if<bool>(&V)) return *B ? -1 : 0;
  // Rounding comes before the range check, so 2.5 gives 2 and 3.5 gives 4, while a value too large
  // for 32 bits is a range error.
  return plat::CheckedNarrow<int32_t>(plat::Round(std::get<double>(V)));
}

double ValueToFloat(const TGPValue& V) {
  if (const auto* I = std::get_if<int32_t>(&V)) return *I;
  // True is -1.0 here to agree with ValueToInteger.
  if (const auto* B = std::get_if<bool>(&V)) return *B ? -1.0 : 0.0;
  return std::get<double>(V);
}

namespace {

int32_t SizeOfKind(TGPFieldType Kind) {
  switch (Kind) {
    case TGPFieldType::ftInteger: return 4;
    case TGPFieldType::ftBoolean: return 1;
    case TGPFieldType::ftFloat: return 8;
    // An array starts at 0 and grows by 4 bytes per element in SetValue.
    default: return 0;
  }
}

// The class library's default float text: 15 significant digits, general format.
std::string FloatText(double V) {
  // Zero lies below the fixed-point range and would otherwise come out of the exponent branch as
  // 0E0.
  if (V == 0) return "0";
  const double A = std::fabs(V);
  char Buf[64];
  if (A >= 1e-5 && A < 1e15) {
    std::snprintf(Buf, sizeof Buf, "%.15g", V);
    // %g switches to an exponent below 1e-4; the class library stays fixed down to 1e-5.
    if (std::string(Buf).find('e') != std::string::npos) {
      // Twenty decimals suffice: from 1e-5 up the first significant digit is at the fifth decimal
      // or earlier, so fifteen digits end by the nineteenth.
      std::snprintf(Buf, sizeof Buf, "%.20f", V);
      std::string S = Buf;
      // Keep 15 significant digits, then drop trailing zeros.
      size_t FirstDigit = S.find_first_of("123456789");
      // For 0.00005 the first digit is at index 6, so 21 characters are kept, and dropping the
      // zeros leaves 0.00005 again.
      size_t Keep = FirstDigit + 15;
      // The point takes up a place only when it stands among the kept digits; in 0.00005 it comes
      // before them and is not counted.
      if (S.find('.') > FirstDigit && S.find('.') < Keep) ++Keep;
      if (Keep < S.size()) S.resize(Keep);
      while (!S.empty() && S.back() == '0') S.pop_back();
      if (!S.empty() && S.back() == '.') S.pop_back();
      return S;
    }
    return Buf;
  }
  // One digit before the point and 14 after make the 15. The zeros, a plus sign and the exponent's
  // padding are then removed: 2.5e20 becomes 2.5E20 and 1e-7 becomes 1E-7.
  std::snprintf(Buf, sizeof Buf, "%.14E", V);
  std::string S = Buf;
  const size_t E = S.find('E');
  std::string Mantissa = S.substr(0, E);
  std::string Exp = S.substr(E + 1);
  while (!Mantissa.empty() && Mantissa.back() == '0') Mantissa.pop_back();
  if (!Mantissa.empty() && Mantissa.back() == '.') Mantissa.pop_back();
  const bool Negative = !Exp.empty() && Exp[0] == '-';
  size_t P = (Exp[0] == '-' || Exp[0] == '+') ? 1 : 0;
  while (P + 1 < Exp.size() && Exp[P] == '0') ++P;
  return Mantissa + "E" + (Negative ? "-" : "") + Exp.substr(P);
}

}  // namespace

TGPField::TGPField(TGPFieldType AKind) : Kind(AKind), Size(SizeOfKind(AKind)) {}

// Changed is raised even when the new value equals the old one. For an array the call appends an
// element instead of replacing the value.
void TGPField::SetValue(const TGPValue& V) {
  switch (Kind) {
    case TGPFieldType::ftInteger:
      IntValue = ValueToInteger(V);
      Stored = true;
      break;
    case TGPFieldType::ftBoolean:
      // True arrives as -1 and is kept as 255; GetValue takes any nonzero byte as true.
      BoolValue = static_cast<uint8_t>(ValueToInteger(V) & 0xFF);
      Stored = true;
      break;
    case TGPFieldType::ftFloat:
      FloatValue = ValueToFloat(V);
      Stored = true;
      break;
    case TGPFieldType::ftArray: {
      const int32_t E = ValueToInteger(V);
      Elements.push_back(E);
      Size = static_cast<int32_t>(Elements.size()) * 4;
      // Members records presence, not number: appending 7 twice gives two elements but one set
      // bit. Values outside 0..255 are kept in Elements only, since the set has no bit for them.
      if (E >= 0 && E <= 255) Members.set(static_cast<size_t>(E));
      Stored = true;
      break;
    }
    default:
      break;
  }
  Changed = true;
}

TGPValue TGPField::GetValue() {
  Changed = false;
  // A field never written, or an array just cleared, reads as the integer 0 whatever its kind.
  if (!Stored) return int32_t{0};
  switch (Kind) {
    case TGPFieldType::ftInteger: return IntValue;
    case TGPFieldType::ftBoolean: return BoolValue != 0;
    case TGPFieldType::ftFloat: return FloatValue;
    case TGPFieldType::ftArray:
      if (ReadIndex >= 0 && static_cast<size_t>(ReadIndex) < Elements.size())
        return Elements[static_cast<size_t>(ReadIndex)];
      return int32_t{0};
    default: return int32_t{0};
  }
}

std::string TGPField::GetText() {
  switch (Kind) {
    case TGPFieldType::ftInteger: return std::to_string(ValueToInteger(GetValue()));
    case TGPFieldType::ftBoolean: return std::get<bool>(GetValue()) ? "true" : "false";
    case TGPFieldType::ftFloat: return FloatText(ValueToFloat(GetValue()));
    // An array has no text form; it gives an empty string and leaves Changed as it was.
    default: return {};
  }
}

int32_t TGPField::GetCount() const {
  switch (Kind) {
    case TGPFieldType::ftInteger:
    case TGPFieldType::ftBoolean:
    case TGPFieldType::ftFloat: return 1;
    case TGPFieldType::ftArray: return static_cast<int32_t>(Elements.size());
    default: return 0;
  }
}

// The index is checked before anything is read, so a miss returns -1 without clearing Changed. A
// single-value kind has a count of 1 and accepts only index 0.
TGPValue TGPField::GetItem(int32_t I) {
  if (I < 0 || I >= GetCount()) return int32_t{-1};
  if (Kind != TGPFieldType::ftArray) return GetValue();
  ReadIndex = I;
  TGPValue V = GetValue();
  // Back to 0, so that a plain GetValue on an array reads its first element.
  ReadIndex = 0;
  return V;
}

void TGPField::ClearArray() {
  if (Kind != TGPFieldType::ftArray) return;
  Elements.clear();
  Stored = false;
  Size = 0;
  Members.reset();
}

TGPData::~TGPData() { Clear(); }

// F is a reference, so the caller's own pointer is set to the new field, but the list keeps
// ownership and the caller must not delete it. AWidget may be null for a field that nothing
// displays.
int32_t TGPData::AddField(IGPFieldBinding* AWidget, TGPFieldType Kind, TGPField*& F) {
  F = new TGPField(Kind);
  F->Widget = AWidget;
  Fields.push_back(F);
  return 0;
}

TGPField* TGPData::GetItem(int32_t I) const {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  return Fields[static_cast<size_t>(I)];
}

// The widget drops its reference while the field still exists, so it is never left holding a freed
// one. Other copies of the pointer, such as those AddField handed out, are not cleared here.
void TGPData::Clear() {
  while (!Fields.empty()) {
    TGPField* F = Fields.front();
    if (F->Widget != nullptr) F->Widget->ClearFieldReference();
    delete F;
    Fields.erase(Fields.begin());
  }
}

TGPField* FieldFPS = nullptr;
TGPField* FieldScore = nullptr;
TGPField* FieldLevel = nullptr;
TGPField* FieldLife = nullptr;
TGPField* FieldPrizes = nullptr;
TGPField* FieldCharge = nullptr;
TGPField* FieldMedals = nullptr;
TGPField* FieldRank = nullptr;
TGPField* FieldDifficulty = nullptr;

void ResetGameFields() {
  FieldFPS = nullptr;
  FieldScore = nullptr;
  FieldLevel = nullptr;
  FieldLife = nullptr;
  FieldPrizes = nullptr;
  FieldCharge = nullptr;
  FieldMedals = nullptr;
  FieldRank = nullptr;
  FieldDifficulty = nullptr;
}

bool SetFieldValue(TGPField* F, const TGPValue& V) {
  if (F == nullptr) return false;
  F->SetValue(V);
  return true;
}

// The -1 for a missing field is also what a true Boolean or a stored -1 gives, so it does not
// prove that F is null. Reading here lowers Changed like any other read.
int32_t GetFieldValue(TGPField* F) { return F ? ValueToInteger(F->GetValue()) : -1; }
double GetFieldValueFloat(TGPField* F) { return F ? ValueToFloat(F->GetValue()) : -1.0; }
int32_t GetFieldCount(TGPField* F) { return F ? F->GetCount() : -1; }
void ClearFieldArray(TGPField* F) {
  if (F) F->ClearArray();
}
void GetFieldValueSet(TGPField* F, std::bitset<256>& Set) {
  // Without a field, Set keeps its former contents, so a caller that needs an empty set must clear
  // it first.
  if (F) Set = F->Members;
}

// These are only part of the classes that IsBallClass accepts, which are 62 to 67 and 69.
std::array<int32_t, 4> BallClasses = {62, 63, 64, 65};
std::array<int32_t, 7> NationKeys = {0, 1, 2, 3, 4, 5, 6};
int32_t ChanceScale = 1000;
int32_t PrizeChance = 990;
int32_t SpecialChance = 990;
int32_t BaseLineY = 490;
int32_t MirrorHeight = 512;
int32_t FreezeTicks = 100;
int32_t FreezeCounter = 0;
int32_t PrizeEffectValue = 0;
uint8_t FlipFlag = 0;
int32_t FloorDuration = 300;
int32_t FloorCounter = 0;

void SetBaseLine(int32_t Y) {
  BaseLineY = Y;
  // The mirror stays 22 pixels below the paddle line: SetBaseLine(520) puts it at 542, where a Y
  // of 520 reads as 22. Assigning BaseLineY directly would leave the mirror behind.
  MirrorHeight = Y + (512 - 490);
}

int32_t ClearTestPeriod = 50;
int32_t ClearTestCounter = 0;
int32_t LaunchDelay = 520;
int32_t LaunchCounter = 0;
int32_t DefaultCountTarget = 600;
bool MouseControl = true;
int32_t AverageFactor = 1000000;
int32_t SizeLevel = 10;
int32_t MedalScoreThreshold = 300000;
int32_t TuningReserved = 0;
int32_t MedalKillThreshold = 5;
int32_t MedalHuntThreshold = 10;
int32_t MedalLifeThreshold = 10;
int32_t MedalCannonThreshold = 5;
int32_t MedalPaddleThreshold = 5;
int32_t MedalStepThreshold = 5;
int32_t MedalFortuneThreshold = 5;
int32_t MinCountForTopList = 200;
int32_t StartingLives = 3;
int32_t PanelValueA = 3;
int32_t PanelValueB = 0;

const char* const UpdateName = "UpDate";
// A medal is found by its position, number less one, so reordering or inserting a name changes
// which medal a number means. RankNames below works the same way.
const std::array<const char*, 10> MedalNames = {
    "Score_stealer", "Crafty_paddle", "Gilded_cannon-ball", "Fortunate_hunt", "Thirst_for_life",
    "Step_ahead",    "Famous_hunter", "Unique_fortune",     "Clean_sheet",    "Better_then_best"};
const std::array<const char*, 19> RankNames = {
    "private",          "corporal",         "second_sergeant", "sergeant",
    "sergent-chief",    "master_sergeant",  "second_lieutenant", "first_lieutenant",
    "captain",          "major",            "lt_colonel",      "colonel",
    "master_colonel",   "brigadier_general", "major_general",  "general",
    "general_of_the_rocket", "marshal",     "generalissimo"};
std::array<bool, 4> OptionFlags = {false, false, false, true};
const char* const WaveListFile = "ListWave.lw";
std::string ProjectDir = "c:\\ZadodIvizazo\\";
int32_t StartLevel = 0;

// Captions and texts of the numbered start-up and level-set messages (0 .. 29).
const std::array<TSysMessageText, 30> TextSysMessage = {{
    {"Error", "The archive \"%s\" is missing or cannot be read."},
    {"Error", "An unexpected error occurred."},
    {"Error", "The interface definitions (%s) are missing or damaged."},
    {"Error", "The level set \"%s\" is damaged."},
    {"Help", "The help file cannot be opened."},
    {"Error", "An unexpected error occurred."},
    {"Error", "An unexpected error occurred."},
    {"Memory", "There is not enough memory to run the game (at least 15 MB are needed)."},
    {"Processor", "The processor is too old for this game."},
    {"Error", "An unexpected error occurred."},
    {"Screen", "The screen must be at least 800 x 600 pixels."},
    {"Colours", "The display must show at least 16-bit colour."},
    {"Error", "An unexpected error occurred."},
    {"Display", "The display driver cannot be started."},
    {"Display", "The display driver is too old."},
    {"Sound", "This sound driver version may play with faults."},
    {"Sound", "This sound driver version may play with faults."},
    {"Error", "An unexpected error occurred."},
    {"Error", "An unexpected error occurred."},
    {"Input", "The input devices cannot be opened."},
    {"Input", "The input driver is too old."},
    {"Sound", "The sound device cannot be opened."},
    {"Sound", "The sound driver is too old."},
    {"Error", "The game was started twice."},
    {"Configuration", "The configuration group is missing."},
    {"Error", "The class lists of the main archive cannot be read."},
    {"Error", "The class lists of the level set cannot be read."},
    {"Error", "The display layout of the level set cannot be built."},
    {"Display", "The display cannot be initialised."},
    {"Error", "The class archive \"%s\" of the level set is missing."},
}};

double BallSpeedLimit = 5.0;
double PaddleSpeedLimit = 20.0;
// Only the first value rises with the difficulty (8, 12, 16); the second is 30 in each row.
std::array<std::array<int32_t, 2>, 3> SpeedDifficulty = {{{8, 30}, {12, 30}, {16, 30}}};
std::array<double, 3> SuperSpeedup = {1.1, 1.3, 1.5};
std::array<std::string, 3> SystemStrings;
// This is a character set value, not an index: 1 stands for DEFAULT in the two tables below.
uint8_t GlobalCharset = 1;
const std::array<const char*, 8> WeaponNames = {"Missile_noway", "Fire_Bal",   "Fire_Bal_1",
                                                "Fire_Bal_2",    "Fire_Bal_3", "Fire_Bal_4",
                                                "Fire_Bal_5",    "Fire_Alt"};
// Runs in parallel with CharsetNames: the value at an index belongs to the name at the same index,
// for example 204 and RUSSIAN at index 14. An entry added to one table needs its partner at the
// same place in the other.
const std::array<uint8_t, 18> CharsetValues = {0,   1,   2,   77,  128, 129, 130, 134, 136,
                                               161, 162, 177, 178, 186, 204, 222, 238, 255};
const std::array<const char*, 18> CharsetNames = {
    "ANSI",  "DEFAULT", "SYMBOL", "MAC",    "SHIFTJIS", "HANGEUL", "JOHAB",   "GB2312",     "CHINESEBIG5",
    "GREEK", "TURKISH", "HEBREW", "ARABIC", "BALTIC",   "RUSSIAN", "THAI",    "EASTEUROPE", "OEM"};

// Durations counted in ticks stretch or shrink with this value. At 22 ms the LaunchDelay of 520
// ticks is 11.44 seconds, the FloorDuration of 300 is 6.6 and the FreezeTicks of 100 are 2.2.
int32_t TimerInterval = 22;
