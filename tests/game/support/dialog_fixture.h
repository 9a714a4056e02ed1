// What the skinned dialog tests share: pictures made in code (24-bit BMP, a JPEG with its
// region behind it), main archives holding a dialog's skin, button pictures and layout, an
// owner that records what the dialogs ask of it, and a timer that acts inside a modal loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/archive.h"
#include "game/dialog_owner.h"
#include "game/options_project.h"
#include "platform/dialogs.h"

namespace dlgtest {

// A 24-bit bottom-up BMP; colour(x, y) gives 0x00BBGGRR.
std::string Bmp24(int w, int h, const std::function<uint32_t(int, int)>& colour);
// A JPEG as archives keep it (4-byte length in front), then a stored region of the rectangles.
std::string JpegWithRegion(int w, int h, uint32_t colour, const std::vector<plat::RegionRect>& rects);
// A layout record: entries by Tag, all others zero.
struct LayoutEntry {
  int32_t tag, left, top, width, height;
};
std::string Layout(const std::vector<LayoutEntry>& entries);

// A skin picture: key-coloured (black) corners of 10 x 10, the rest `colour`.
std::string Skin(int w, int h, uint32_t colour);
// A button sheet: four frames of w x h, frame i filled with colours[i] but for a black
// top-left pixel.
std::string ButtonSheet(int w, int h, const uint32_t colours[4]);

// Builds an archive file from named entries: {group, entry, bytes}.
struct Entry {
  std::string group, name, bytes;
};
std::unique_ptr<TGPResource> MakeArchive(const std::string& path, const std::vector<Entry>& entries);

class FakeOwner : public TDialogOwner {
 public:
  FakeOwner() : options("Company", "Product") {}
  void HideGameCursor() override {
    calls.push_back("Hide");
    if (beforeShow) beforeShow();
  }
  void ShowGameCursor() override { calls.push_back("Show"); }
  bool CheckConnection() override {
    calls.push_back("CheckConnection");
    if (connectionFails) throw plat::Exception("the library's call failed");
    return reachable;
  }
  void RequestTerminate() override { calls.push_back("Terminate"); }
  TGPResource* MainArchive() const override { return archive; }
  const std::string& RunLanguage() const override { return language; }
  std::string ResourceDir() override { return resourceDir; }
  TProjectOptions& Options() override { return options; }
  int32_t GPWinMessage(int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>&) override {
    messages.push_back({n, image, buttons});
    return 1;
  }

  std::vector<std::string> calls;
  std::vector<std::vector<int32_t>> messages;
  std::function<void()> beforeShow;  // runs as the dialog is about to show
  bool reachable = true;
  bool connectionFails = false;
  TGPResource* archive = nullptr;
  std::string language = "409";
  std::string resourceDir;
  TProjectOptions options;
};

// Runs `action` inside the next modal loop after `ms` milliseconds (once).
class Later {
 public:
  Later(int32_t ms, std::function<void()> action);
  plat::DlgTimer timer;
};

}  // namespace dlgtest
