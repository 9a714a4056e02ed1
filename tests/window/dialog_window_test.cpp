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
#include <utility>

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

// Runs a shell command; its first line of output.
std::string FirstLine(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, p) != nullptr) out = line;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Where the X server has the window under the pointer (no window manager: no frame).
bool WindowUnderPointer(int& x, int& y) {
  const std::string shell = FirstLine("xdotool getmouselocation --shell | grep WINDOW=");
  if (shell.size() <= 7) return false;
  const std::string geometry = FirstLine("xdotool getwindowgeometry " + shell.substr(7) + " | grep Position");
  return std::sscanf(geometry.c_str(), " Position: %d,%d", &x, &y) == 2;
}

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
  const std::string gameTitle = "The game under the box";
  draw.Window().SetTitle(gameTitle);
  plat::SetDialogOwnerDisplay(&draw.Window());
  TGPResource archive(archivePath, 64);
  Check(archive.Status == 0, "the main archive opens");

  // The game: each tick of the frame timer draws a bar one step further and flips.
  std::atomic<int> frames{0};
  TGPTimer timer;
  timer.SetInterval(20);
  // Enabled first, as the kernel starts it: assigning the handler wakes the worker.
  timer.Enabled = true;
  timer.SetOnTimer([&](TGPTimer*) {
    const int f = ++frames;
    draw.FillBack(plat::ColorTo565(0x301010));
    draw.Back->FillRect(Rect((f * 7) % 760, 280, (f * 7) % 760 + 40, 320), plat::ColorTo565(0x40C0FF));
    draw.Flip();
  });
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
    // The player drags the box by its text, in steps as a hand would, twice: it follows the
    // pointer exactly. Then the player clicks OK where it now is. A click the X server gave
    // before the box was in place on its screen is lost: click again until the box answers.
    const int grabX = box.Left + box.MessageText.Left + 10, grabY = box.Top + box.MessageText.Top + 10;
    const int okX = box.DB_Ok.Left + box.DB_Ok.Width / 2, okY = box.DB_Ok.Top + box.DB_Ok.Height / 2;
    clicker = std::thread([grabX, grabY, okX, okY, &answered] {
      int left = 0, top = 0;
      const std::string toText =
          "xdotool mousemove --sync " + std::to_string(grabX) + " " + std::to_string(grabY) + " sleep 0.3";
      Check(std::system(toText.c_str()) == 0, "xdotool moves the pointer");
      Check(WindowUnderPointer(left, top), "the box is under the pointer");
      int px = grabX, py = grabY;
      for (const auto& [dx, dy] : {std::pair{-100, -50}, std::pair{60, 90}}) {
        std::string drag = "xdotool mousedown 1 sleep 0.2";
        for (int step = 1; step <= 5; ++step)
          drag += " mousemove --sync " + std::to_string(px + dx * step / 5) + " " + std::to_string(py + dy * step / 5) +
                  " sleep 0.05";
        drag += " sleep 0.3 mouseup 1 sleep 0.3";
        Check(std::system(drag.c_str()) == 0, "xdotool drags");
        px += dx;
        py += dy;
        int nowLeft = 0, nowTop = 0;
        const bool found = WindowUnderPointer(nowLeft, nowTop);
        Check(found && nowLeft == left + dx && nowTop == top + dy,
              "a drag of (" + std::to_string(dx) + "," + std::to_string(dy) + ") moves the box as far: it moved (" +
                  std::to_string(nowLeft - left) + "," + std::to_string(nowTop - top) + ")");
        left = nowLeft;
        top = nowTop;
      }
      const std::string command = "xdotool mousemove --sync " + std::to_string(left + okX) + " " +
                                  std::to_string(top + okY) + " sleep 0.2 click 1";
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
  // No window manager runs: the game itself takes the keys back when its box has gone.
  plat::App().ServeUntil([] { return false; }, 300);
  const std::string focused = FirstLine("xdotool getwindowfocus getwindowname");
  Check(focused == gameTitle, "the game window has the keys again after the box (focus on \"" + focused + "\")");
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
