// What the skinned dialogs ask of the window they are shown over (the main form): the hooks
// around a dialog, the internet check of the connection-wait message box, the options record
// the options dialog edits, and where texts and pictures come from. Tests give a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TGPResource;
class TProjectOptions;

class TDialogOwner {
 public:
  virtual ~TDialogOwner() = default;
  // Before and after a dialog: the engine's cursor sprite goes away and comes back.
  virtual void HideGameCursor() = 0;
  virtual void ShowGameCursor() = 0;
  // Whether the internet service answers (a blocking call); raises when the call fails.
  virtual bool CheckConnection() = 0;
  virtual void RequestTerminate() = 0;
  // The main archive (pictures, layouts, string tables); may be nil.
  virtual TGPResource* MainArchive() const = 0;
  virtual const std::string& RunLanguage() const = 0;
  // Folder of the resource files, with a trailing "/".
  virtual std::string ResourceDir() = 0;
  virtual TProjectOptions& Options() = 0;
  // The numbered message box: message N of the string tables with its image and buttons;
  // the dialog's modal result.
  virtual int32_t GPWinMessage(int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>& args) = 0;
};
