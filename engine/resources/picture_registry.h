// The picture registries: picture collections that load a picture the first time it is
// asked for by name and keep it under that name. Each kind of description knows where its
// pictures live (unit slides in the class archive's "BMP_Unit", map elements in
// "BMP_MapElement", effects in "BMP_Effects", panel elements and line fonts in
// "BMP_Interface" and "BMP_Font", cursors in the main archive's "BMP_Cursors", widget
// pictures in the main archive's "BMP"); without an archive they are loose ".BMP" files in
// the resource or forms folder. Every loaded picture keeps its source (`TPictureSource`,
// owned by its surface) so the display can reload it after a renderer reset.
//
// A description whose picture is missing is marked missing (IDName -1 or an empty name) and
// is not tried again, so per-frame drawing never searches the archive twice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/media/directx_errors.h"
#include "engine/media/pictures.h"

class TGPResource;
class TOneSlide;
class TOneCursor;
class TOneEffects;

// A cursor picture is missing from the main archive.
class ERegisterCursor : public plat::Exception {
public:
  explicit ERegisterCursor(const std::string& message) : plat::Exception(message) {}
  const char* ClassName() const override { return "ERegisterCursor"; }
};

// Where a picture came from. Section and Entry are kept whole (no length cut).
struct TPictureSource : TSurfaceRestoreData {
  std::string Section;                // archive group; empty for a file
  std::string Entry;                  // entry name, or the full path of a loose file
  const void* Kernel = nullptr;       // the kernel that asked (not owned)
  TGPResource* Archive = nullptr;     // nil for a loose file (not owned)
};

// What a description getter needs of the kernel asking for a picture.
struct TRegistryContext {
  TGPResource* ClassArchive = nullptr;  // the level set's class archive, or nil
  TGPResource* MainArchive = nullptr;   // the main archive, or nil
  uint32_t ColorKey = 0;                // the kernel's transparent colour (TColor)
  const void* Kernel = nullptr;         // kept in the restore source only
};

// How a widget wants its picture: its published Transparent, TransparentColor,
// PatternWidth and PatternHeight.
struct TPictureLook {
  bool Transparent = false;
  uint32_t TransparentColor = 0;
  int32_t PatternWidth = 0;
  int32_t PatternHeight = 0;
};

// The text of a source for drawing error messages: its Entry, empty for none.
std::string RestoreSourceName(const TSurfaceRestoreData* source);
// Restore handler of file sources: reloads the picture from its file.
void RestoreFromFile(TDirectDrawSurface* surface, TSurfaceRestoreData* source);

class TDXRegisterAnimate : public TDXImageList {
public:
  using TDXImageList::TDXImageList;

  TPictureCollectionItem* GetUnitPicture(const TRegistryContext& kernel, TOneSlide* slide);
  TPictureCollectionItem* GetMapElementPicture(const TRegistryContext& kernel, TOneSlide* slide);
  // Raises ERegisterCursor "%s cannot be made" when the main archive lacks the picture.
  TPictureCollectionItem* GetCursorPicture(const TRegistryContext& kernel, TOneCursor* cursor);
  TPictureCollectionItem* GetEffectPicture(const TRegistryContext& kernel, TOneEffects* effect);
  // A TLineFont comes from "BMP_Font", any other element from "BMP_Interface".
  TPictureCollectionItem* GetPanelPicture(const TRegistryContext& kernel, TOneEffects* element);

  // Widget pictures from the main archive's "BMP" (or FormsDir + name + ".BMP"). A missing
  // picture gives nil and the name stays, so the next request looks again.
  // GetFormPicture: a picture that fails to load raises EPictureCollectionItemError
  // "%s cannot be made" and clears `paint`.
  TPictureCollectionItem* GetFormPicture(std::string& paint, const TPictureLook& look,
                                         TGPResource* mainArchive, bool load);
  TPictureCollectionItem* FindFormPicture(std::string& name, const TPictureLook& look,
                                          TGPResource* mainArchive, bool load);
  // A bitmap font of a button: one pattern of the whole picture, transparent.
  TPictureCollectionItem* GetFontPicture(std::string& name, uint32_t transparentColor,
                                         TGPResource* mainArchive);
  // fromFile: the loose file ResourceDir + paint + ".BMP" (one pattern of the whole picture,
  // restorable from the file); otherwise as GetFormPicture.
  TPictureCollectionItem* GetImagePicture(std::string& paint, const TPictureLook& look,
                                          TGPResource* mainArchive, bool load, bool fromFile);

  void AttachArchiveSource(TPictureCollectionItem* item, const void* kernel, const std::string& entryName,
                           const std::string& sectionName, TGPResource* archive);
  void AttachFileSource(TPictureCollectionItem* item, const std::string& filePath,
                        TSurfaceRestoreEvent handler);
  void RestorePicture(TDirectDrawSurface* surface, TSurfaceRestoreData* source);
  virtual void RestoreFromArchive(TDirectDrawSurface* surface, TPictureSource* source);

  // How many times a getter looked into an archive or the folders (tests, diagnostics).
  int32_t Lookups() const { return lookups_; }

private:
  struct Locator;
  struct Request;
  TPictureCollectionItem* Load(const Request& request);
  // A description's picture, from the archive or else the loose file Entry.BMP in the resource
  // folder. `forget` marks the description missing so that it is not tried again: when its
  // picture fails to load, and when it is missing (then `missing` runs instead, when given).
  TPictureCollectionItem* LoadDescribed(const Locator& picture, const std::function<void()>& forget,
                                        const std::function<void()>& missing = {});

  int32_t lookups_ = 0;
};

class TDXRegisterElement : public TDXRegisterAnimate { public: using TDXRegisterAnimate::TDXRegisterAnimate; };
class TDXRegisterCursor : public TDXRegisterAnimate { public: using TDXRegisterAnimate::TDXRegisterAnimate; };
class TDXRegisterEffects : public TDXRegisterAnimate { public: using TDXRegisterAnimate::TDXRegisterAnimate; };
class TDXRegisterPanel : public TDXRegisterAnimate { public: using TDXRegisterAnimate::TDXRegisterAnimate; };
class TDXRegisterForms : public TDXRegisterAnimate { public: using TDXRegisterAnimate::TDXRegisterAnimate; };
