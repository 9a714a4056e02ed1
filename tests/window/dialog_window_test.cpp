// The real-window check of the skinned message box: on an X server (Xvfb in the tests) the
// game's window runs frames from the engine's frame timer; the message box of the default
// content shows over it, shaped by its skin; a screenshot of both is taken; the X server
// clicks OK (xdotool) as a player would; the box answers OK and the game goes on.
// Arguments: the main archive, then the folder the screenshots go to.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/media/draw.h"
#include "engine/media/timer.h"
#include "engine/resources/archive.h"
#include "game/dialog_owner.h"
#include "game/gp_message.h"
#include "game/options_project.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/text.h"
#include "tests/window/window_program.h"

namespace {

using zvwindow::Check;
using zvwindow::failures;

class Owner : public TDialogOwner {
 public:
  explicit Owner(TGPResource* archive) : archive_(archive), options_("Company", "Product") {}
  void HideGameCursor() override {
    if (beforeShow) beforeShow();
  }
  void ShowGameCursor() override {}
  bool CheckConnection() override { return false; }
  void RequestTerminate() override {}
  TGPResource* MainArchive() const override { return archive_; }
  const std::string& RunLanguage() const override { return language_; }
  std::string ResourceDir() override { return {}; }
  TProjectOptions& Options() override { return options_; }
  int32_t GPWinMessage(int32_t, int32_t, int32_t, const std::vector<std::string>&) override { return 0; }
  std::function<void()> beforeShow;

 private:
  TGPResource* archive_;
  std::string language_ = "409";
  TProjectOptions options_;
};

int CountLit(const plat::Surface& s) {
  int n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) n += s.Pixel(x, y) != 0;
  return n;
}

void Run(const std::string& archivePath, const std::string& folder) {
  TDrawOwner form;
  TGPDraw draw;
  draw.InitWindowed(&form, 800, 600);
  plat::SetDialogOwnerDisplay(&draw.Window());
  TGPResource archive(archivePath, 64);
  Check(archive.Status == 0, "the main archive opens");

  // The game: each tick of the frame timer draws a bar one step further and flips.
  std::atomic<int> frames{0};
  TGPTimer timer;
  timer.SetInterval(20);
  timer.SetOnTimer([&](TGPTimer*) {
    const int f = ++frames;
    draw.FillBack(plat::ColorTo565(0x301010));
    draw.Back->FillRect(Rect((f * 7) % 760, 280, (f * 7) % 760 + 40, 320), plat::ColorTo565(0x40C0FF));
    draw.Flip();
  });
  timer.Enabled = true;
  // Waits are on what they wait for, with room for a loaded machine (the test's own time-out
  // is two minutes).
  constexpr int32_t kPatienceMs = 30000;
  plat::App().ServeUntil([&] { return frames.load() >= 10; }, kPatienceMs);
  Check(frames.load() >= 10, "the game runs before the box");

  Owner owner(&archive);
  constexpr int kFramesUnderTheBox = 3;
  int framesAtShow = 0, framesAtShot = 0;
  std::chrono::steady_clock::time_point shownAt;
  std::atomic<bool> answered{false};
  std::thread clicker;
  plat::DlgTimer shot, safety;
  // Once the game has gone on under the box (or patience runs out), the screenshots, then
  // the click.
  shot.Interval = 20;
  shot.OnTimer = [&] {
    const bool goneOn = frames.load() - framesAtShow >= kFramesUnderTheBox;
    if (!goneOn && std::chrono::steady_clock::now() - shownAt < std::chrono::milliseconds(kPatienceMs)) return;
    shot.SetEnabled(false);
    TDlg_GPMessage& box = *GPMessageDialog;
    framesAtShot = frames.load();
    Check(box.Shaped(), "the window system cut the box to its skin");
    const plat::Surface dialog = box.ReadPresented();
    Check(!dialog.Empty() && CountLit(dialog) > dialog.Width() * dialog.Height() / 2, "the box shows its skin");
    Check(plat::SaveBmp(dialog, folder + "/message_box.bmp"), "screenshot of the box written");
    const plat::Surface game = draw.Window().ReadPresented();
    Check(plat::SaveBmp(game, folder + "/game_under_message_box.bmp"), "screenshot of the game written");
    // The player clicks OK. A click the X server gave before the box was in place on its
    // screen is lost: click again until the box answers.
    const int x = box.Left + box.DB_Ok.Left + box.DB_Ok.Width / 2;
    const int y = box.Top + box.DB_Ok.Top + box.DB_Ok.Height / 2;
    const std::string command =
        "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1";
    clicker = std::thread([command, &answered] {
      for (int attempt = 0; attempt < 10 && !answered.load(); ++attempt) {
        if (std::system(command.c_str()) != 0) {
          std::fprintf(stderr, "FAILED: xdotool could not click\n");
          return;
        }
        for (int i = 0; i < 100 && !answered.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
    });
  };
  safety.Interval = 4 * kPatienceMs;
  safety.OnTimer = [] {
    if (plat::DlgForm* top = plat::TopModalForm()) top->Close(99);
  };
  owner.beforeShow = [&] {
    framesAtShow = frames.load();
    shownAt = std::chrono::steady_clock::now();
    shot.SetEnabled(true);
    safety.SetEnabled(true);
  };
  const int32_t answer = ShowGPMessage(owner, "Zarvelune", "The game goes on under this box.", 0, 10, 0, &archive);
  answered.store(true);
  safety.SetEnabled(false);
  if (clicker.joinable()) clicker.join();
  Check(answer == plat::mrOk, "the click on OK answers OK (got " + std::to_string(answer) + ")");
  Check(framesAtShot - framesAtShow >= kFramesUnderTheBox,
        "the game's frames went on under the box (" + std::to_string(framesAtShot - framesAtShow) + ")");
  const int framesAfterBox = frames.load();
  plat::App().ServeUntil([&] { return frames.load() >= framesAfterBox + 10; }, kPatienceMs);
  Check(frames.load() >= framesAfterBox + 10, "the game goes on after the box");
  timer.Enabled = false;
  FreeGPMessageDialog();
  plat::SetDialogOwnerDisplay(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dialog_window_test ARCHIVE FOLDER\n");
    return 2;
  }
  try {
    plat::App().Initialize();
    Run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAILED: %s\n", e.what());
    ++failures;
  }
  plat::ReleaseFonts();
  plat::App().Shutdown();
  if (failures == 0) std::printf("message box over the game: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
