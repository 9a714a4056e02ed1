// The program's main block. For now it opens the display (full screen when the program's
// switch is on and the desktop allows it, else an 800x600 window; ZV_WINDOWED=1 asks for a
// window), shows a black frame and runs the application loop until the window is closed or
// Escape is pressed. The main form takes over here.
#include <string>

#include "engine/media/draw.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/version.h"

namespace {

// The program's built-in full-screen switch.
constexpr bool kFullScreen = true;
constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

class TMainWindow : public TDrawOwner {
public:
  std::string DrawCaption() const override { return plat::ProgramVersion().product; }
};

}  // namespace

int main() {
  plat::Application& app = plat::App();
  TMainWindow form;
  TGPDraw draw;
  try {
    app.Initialize();
    const bool windowed = !kFullScreen || plat::WindowedRequested() ||
                          !plat::FullScreenPossible(kScreenWidth, kScreenHeight);
    if (windowed)
      draw.InitWindowed(&form, kScreenWidth, kScreenHeight);
    else
      draw.InitFullScreen(&form, kScreenWidth, kScreenHeight, 16);
  } catch (const plat::Exception& e) {
    draw.ShowFatalError(form.DrawCaption(), e.Message());
    return 1;
  }
  draw.FillBack(0);
  draw.Flip();
  app.AddEventHandler([&app](const SDL_Event& event) {
    plat::KeyEvent key;
    if (plat::TranslateKeyEvent(event, key) && key.down && key.vk == plat::VK_ESCAPE) {
      app.Terminate();
      return true;
    }
    return false;
  });
  app.Run();
  return 0;
}
