// Data fields and game constants. The game's visible numbers (score, level, lives, difficulty,
// prizes, rank, medals, frame rate, charge) live in typed fields (TGPField) kept in the
// kernel's TGPData list; the rules write them, the display widgets read them, and a field
// remembers whether it changed since it was last read. The nine global field references give
// the game direct access; the kernel's data list owns the fields.
//
// The constants of the engine's two constants units (tuning values of the rules, name tables,
// folders, weapon names, character sets) are declared here as well.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

enum class TGPFieldType : uint8_t {
  ftNo,
  ftString,
  ftInteger,
  ftBoolean,
  ftFloat,
  ftDate,
  ftTime,
  ftBytes,
  ftMemo,
  ftGraphic,
  ftArray
};

// A field's value as read: the Integer, the Boolean or the Double of its kind.
using TGPValue = std::variant<int32_t, bool, double>;
// Delphi's Variant-to-Integer conversion (a Double rounds half to even).
int32_t ValueToInteger(const TGPValue& V);
double ValueToFloat(const TGPValue& V);

class TGPField;

// A display widget bound to a field; the data list tells it when its field goes away.
class IGPFieldBinding {
 public:
  virtual void ClearFieldReference() = 0;

 protected:
  ~IGPFieldBinding() = default;
};

class TGPField {
 public:
  explicit TGPField(TGPFieldType Kind);

  void SetValue(const TGPValue& V);
  void SetValue(int32_t V) { SetValue(TGPValue{V}); }
  void SetValue(double V) { SetValue(TGPValue{V}); }
  // Reading clears Changed.
  TGPValue GetValue();
  std::string GetText();
  int32_t GetCount() const;
  // -1 outside 0 .. GetCount - 1.
  TGPValue GetItem(int32_t I);
  void ClearArray();

  IGPFieldBinding* Widget = nullptr;
  TGPFieldType Kind;
  int32_t Size = 0;  // bytes the value takes: 4, 1, 8, 4 per element, or 0
  bool Changed = false;
  int32_t ReadIndex = 0;
  std::bitset<256> Members;  // element values 0..255 ever appended to an array

 private:
  bool Stored = false;
  int32_t IntValue = 0;
  uint8_t BoolValue = 0;
  double FloatValue = 0;
  std::vector<int32_t> Elements;
};

class TGPData {
 public:
  TGPData() = default;
  ~TGPData();
  TGPData(const TGPData&) = delete;
  TGPData& operator=(const TGPData&) = delete;

  int32_t AddField(IGPFieldBinding* Widget, TGPFieldType Kind, TGPField*& F);
  TGPField* GetItem(int32_t I) const;
  int32_t Count() const { return static_cast<int32_t>(Fields.size()); }
  // Unbinds each field from its widget and frees it.
  void Clear();

 private:
  std::vector<TGPField*> Fields;  // owned
};

// The game's fields; nil at start and after ResetGameFields.
extern TGPField* FieldFPS;         // fd_FPS
extern TGPField* FieldScore;       // fd_Count
extern TGPField* FieldLevel;       // fd_Level
extern TGPField* FieldLife;        // fd_Life
extern TGPField* FieldPrizes;      // fd_Prizes (array)
extern TGPField* FieldCharge;      // fd_Count_1
extern TGPField* FieldMedals;      // array
extern TGPField* FieldRank;
extern TGPField* FieldDifficulty;  // fd_Difficulty
void ResetGameFields();

// Nil-safe access, as the game uses the references above.
bool SetFieldValue(TGPField* F, const TGPValue& V);
inline bool SetFieldValue(TGPField* F, int32_t V) { return SetFieldValue(F, TGPValue{V}); }
int32_t GetFieldValue(TGPField* F);  // -1 without F
double GetFieldValueFloat(TGPField* F);
int32_t GetFieldCount(TGPField* F);  // -1 without F
void ClearFieldArray(TGPField* F);
void GetFieldValueSet(TGPField* F, std::bitset<256>& Set);

// Configuration values of the rules and behaviours (initial values; the level start replaces
// several of them with the level's).
extern std::array<int32_t, 4> BallClasses;
extern std::array<int32_t, 7> NationKeys;
extern int32_t ChanceScale;        // range of the prize and special rolls
extern int32_t PrizeChance;        // a hit brick drops a prize when the roll is at most this
extern int32_t SpecialChance;      // a special object appears when the roll is under this
extern int32_t BaseLineY;          // the paddle line
extern int32_t MirrorHeight;       // Y reads as MirrorHeight - Y while FlipFlag is set
extern int32_t FreezeTicks;        // ticks a frozen paddle waits
extern int32_t FreezeCounter;      // ticks a frozen paddle has waited
extern int32_t PrizeEffectValue;
extern uint8_t FlipFlag;           // the field is shown upside down
extern int32_t FloorDuration;      // ticks the safety floor lasts
extern int32_t FloorCounter;
// Sets the paddle line of a level, and with it the line the flipped field is mirrored
// about: the mirror keeps its distance below the paddle line (512 for the default 490), so
// that a flipped ball still falls past the paddle, and a life is lost, before it reaches the
// mirrored top edge. A fixed mirror under a lower paddle line left a flipped ball bouncing
// off that edge forever: no life could be lost, the flip never ended and the paddle was out
// of play until the ball happened to clear the level.
void SetBaseLine(int32_t Y);
extern int32_t ClearTestPeriod;    // ticks between two level-clear tests
extern int32_t ClearTestCounter;
extern int32_t LaunchDelay;        // ticks before a held ball is launched (less 50 per step)
extern int32_t LaunchCounter;
extern int32_t DefaultCountTarget; // target of the charge gauge
extern bool MouseControl;          // the paddle follows the mouse
// Tuning values a level set may override.
extern int32_t AverageFactor;
extern int32_t SizeLevel;
extern int32_t MedalScoreThreshold;   // SS
extern int32_t TuningReserved;
extern int32_t MedalKillThreshold;    // SKB
extern int32_t MedalHuntThreshold;    // FH
extern int32_t MedalLifeThreshold;    // TL
extern int32_t MedalCannonThreshold;  // SGCB
extern int32_t MedalPaddleThreshold;  // CCP
extern int32_t MedalStepThreshold;    // SA
extern int32_t MedalFortuneThreshold; // UF
extern int32_t MinCountForTopList;
extern int32_t StartingLives;
extern int32_t PanelValueA;
extern int32_t PanelValueB;

// Program-wide constants.
extern const char* const UpdateName;
extern const std::array<const char*, 10> MedalNames;  // index 0 is medal 1
extern const std::array<const char*, 19> RankNames;   // index 0 is rank 1
extern std::array<bool, 4> OptionFlags;
// The resource folders (ResourceDir, SoundDir, MusicDir ...) are ResourceDirs() of
// engine/resources/class_lists.h, set from the program folder at start-up.
extern const char* const WaveListFile;
extern std::string ProjectDir;
extern int32_t StartLevel;
struct TSysMessageText {
  const char* Caption;
  const char* Text;
};
extern const std::array<TSysMessageText, 30> TextSysMessage;  // index 0 is message 1
extern double BallSpeedLimit;    // 5.0 until a game sets it
extern double PaddleSpeedLimit;  // 20.0 until a game sets it
// Ball and paddle speed per difficulty 1..3 (index 0 is difficulty 1).
extern std::array<std::array<int32_t, 2>, 3> SpeedDifficulty;
extern std::array<double, 3> SuperSpeedup;  // index 0 is difficulty 1
extern std::array<std::string, 3> SystemStrings;
extern uint8_t GlobalCharset;
extern const std::array<const char*, 8> WeaponNames;
extern const std::array<uint8_t, 18> CharsetValues;
extern const std::array<const char*, 18> CharsetNames;

// Engine constants outside the two units.
extern int32_t TimerInterval;  // milliseconds between ticks
constexpr int32_t PerspectiveDistance = 500;
