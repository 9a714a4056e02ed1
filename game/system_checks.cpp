#include "game/system_checks.h"

#include "engine/core/data_fields.h"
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

}  // namespace

TSystemFacts QuerySystemFacts() {
  TSystemFacts facts;
  facts.system = plat::QuerySystemInfo();
  facts.screenKnown = plat::QueryDesktopScreen(facts.screen);
  return facts;
}

std::string RunSystemChecks(TDlg_Zarvelune& form, const TSystemFacts& facts) {
  // A desktop that cannot be asked is not held against the machine.
  if (facts.screenKnown &&
      (facts.screen.width < TDlg_Zarvelune::kScreenWidth || facts.screen.height < TDlg_Zarvelune::kScreenHeight))
    Fail(form, 10, plat::Format("(%D*%D)", {facts.screen.width, facts.screen.height}));
  form.Options().Options.PlayAVI = 0;
  // The run's language is Russian: the widgets' fonts and bitmap fonts use the Cyrillic set.
  GlobalCharset = 204;
  if (facts.system.physicalTotal / 1048576 < kMinMemoryMB) Fail(form, 7);
  if (facts.system.processorType < kMinProcessorType) form.ShowError(0, 8);
  if (facts.screenKnown && facts.screen.bitsPerPixel < kMinBitsPerPixel)
    Fail(form, 11, plat::Format("(%D)", {facts.screen.bitsPerPixel}));
  // Every run speaks the one language the texts are written for, whatever was asked.
  return "419";
}
