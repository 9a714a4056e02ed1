#include "game/system_checks.h"

#include "engine/core/data_fields.h"
#include "engine/resources/system_helpers.h"
#include "game/main_form.h"
#include "game/main_form_errors.h"
#include "game/message_table.h"
#include "platform/format.h"

namespace {

constexpr uint64_t kMinMemoryMB = 15;
constexpr int32_t kMinProcessorType = 586;
constexpr int32_t kMinBitsPerPixel = 16;

[[noreturn]] void Fail(TDlg_Zarvelune& form, int32_t number, const std::string& suffix = {}) {
  form.ShowError(-1, number);
  throw EMainFormSystemInfo(MessageText(number) + suffix);
}

// "4.03.00.0000" -> 4 and 3; -1 each for text that does not read so.
void MajorMinor(const std::string& text, int32_t& major, int32_t& minor) {
  major = minor = -1;
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return;
  if (!plat::TryStrToInt(text.substr(0, dot), major)) major = -1;
  const size_t next = text.find('.', dot + 1);
  if (!plat::TryStrToInt(text.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1), minor))
    minor = -1;
}

// A library that is missing, or of the 4.x line below 4.04, cannot run the game.
void CheckLibrary(TDlg_Zarvelune& form, const std::string& version, int32_t missing, int32_t tooOld) {
  if (version.empty()) Fail(form, missing);
  int32_t major = 0, minor = 0;
  MajorMinor(version, major, minor);
  if (major == 4 && minor >= 0 && minor < 4) Fail(form, tooOld);
}

}  // namespace

TSystemFacts QuerySystemFacts() {
  TSystemFacts facts;
  facts.system = plat::QuerySystemInfo();
  facts.screenKnown = plat::QueryDesktopScreen(facts.screen);
  TVersionParts parts{};
  GetDDrawVersion(parts, facts.ddrawVersion);
  GetDInputVersion(parts, facts.dinputVersion);
  GetDSoundVersion(parts, facts.dsoundVersion);
  return facts;
}

std::string RunSystemChecks(TDlg_Zarvelune& form, const TSystemFacts& facts) {
  // A desktop that cannot be asked is not held against the machine.
  if (facts.screenKnown &&
      (facts.screen.width < TDlg_Zarvelune::kScreenWidth || facts.screen.height < TDlg_Zarvelune::kScreenHeight))
    Fail(form, 10, plat::Format("(%D*%D)", {facts.screen.width, facts.screen.height}));
  form.Options().Options.PlayAVI = 0;
  CheckLibrary(form, facts.ddrawVersion, 13, 14);
  CheckLibrary(form, facts.dinputVersion, 19, 20);
  CheckLibrary(form, facts.dsoundVersion, 21, 22);
  int32_t major = 0, minor = 0;
  MajorMinor(facts.dsoundVersion, major, minor);
  if (major == 4 && minor == 4) form.ShowError(0, 15);
  if (major == 4 && minor == 5) form.ShowError(0, 16);
  // The run's language is Russian: the widgets' fonts and bitmap fonts use the Cyrillic set.
  GlobalCharset = 204;
  if (facts.system.physicalTotal / 1048576 < kMinMemoryMB) Fail(form, 7);
  if (facts.system.processorType < kMinProcessorType) form.ShowError(0, 8);
  if (facts.screenKnown && facts.screen.bitsPerPixel < kMinBitsPerPixel)
    Fail(form, 11, plat::Format("(%D)", {facts.screen.bitsPerPixel}));
  // Every run speaks the one language the texts are written for, whatever was asked.
  return "419";
}
