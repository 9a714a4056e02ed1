/*
 * Turns a description or widget name into a picture item of the collection, loading it on first
 * request. The getters fill a Locator or Request; Load looks for an item of that name, otherwise
 * reads the archive entry or loose file, applies the look and attaches a restore source.
 * Descriptions go through LoadDescribed, which marks them when loading fails, while widget
 * pictures call Load directly. The restore handlers later reread the same entry or file from what
 * the source recorded, so an archive must outlive the items loaded from it.
 */
#include "engine/resources/picture_registry.h"

#include <functional>

#include "engine/media/image_loader.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/slides.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace {

// Names of the six slides of a unit class, as its picture names use them.
const char* const kConditionNames[] = {"Birth", "Quietness", "Work", "Move", "Attack", "Death"};

// Conditions count from 1: 1 gives "Birth" and 6 gives "Death". Any other number gives an empty
// text, so the entry name then ends in its underscore.
std::string ConditionName(int32_t n) { return n >= 1 && n <= 6 ? kConditionNames[n - 1] : std::string(); }

// The loose picture `name`.BMP in `dir`, found ignoring letter case. Names come from
// content, so only plain file names become paths; anything else cannot be opened.
std::string LooseFile(const std::string& dir, const std::string& name) {
  const std::string file = name + ".BMP";
  // The check covers the name with its extension and comes before any path is formed. `dir` is
  // joined as it stands, so it must already end in a separator.
  if (!plat::IsPlainFileName(file)) throw plat::EFOpenError("Cannot open file \"" + file + "\"");
  return plat::ResolvePath(dir + plat::ToUtf8(file));
}

// An empty ResourceDir means the folders are not set up yet; FormsDir is read through here too, so
// it gets the same setup.
const TResourceDirs& Dirs() {
  if (ResourceDirs().ResourceDir.empty()) InitResourceDirs();
  return ResourceDirs();
}

}  // namespace

// A picture to find: kept under Name, read from Entry of Group in Archive.
struct TDXRegisterAnimate::Locator {
  std::string Name;
  TGPResource* Archive = nullptr;  // nil: a loose file
  std::string Group;
  std::string Entry;
  TPictureLook Look;
  const void* Kernel = nullptr;
};

// Load calls File unchecked when Archive is nil, so it must be set then; Missing may stay empty.
struct TDXRegisterAnimate::Request : Locator {
  std::function<std::string()> File;  // the loose file, when there is no archive
  std::function<void()> Missing;      // the archive lacks the group or entry
};

std::string RestoreSourceName(const TSurfaceRestoreData* source) {
  const auto* s = dynamic_cast<const TPictureSource*>(source);
  return s != nullptr ? s->Entry : std::string();
}

void RestoreFromFile(TDirectDrawSurface* surface, TSurfaceRestoreData* source) {
  const auto* s = dynamic_cast<const TPictureSource*>(source);
  if (s == nullptr || surface == nullptr) return;
  TGPBitmap bitmap;
  bitmap.LoadFromFile(s->Entry);
  surface->CopyFromBitmap(bitmap);
}

// Gives the caller one exception type for a failed restore: an ERestoreCallBack keeps its own
// message, and other standard exceptions are replaced by one that names the entry.
void TDXRegisterAnimate::RestorePicture(TDirectDrawSurface* surface, TSurfaceRestoreData* source) {
  auto* s = dynamic_cast<TPictureSource*>(source);
  try {
    RestoreFromArchive(surface, s);
  } catch (const ERestoreCallBack&) {
    throw;
  } catch (const std::exception&) {
    throw ERestoreCallBack("Unable to restore resource " + (s != nullptr ? s->Entry : std::string("NULL")));
  }
}

void TDXRegisterAnimate::RestoreFromArchive(TDirectDrawSurface* surface, TPictureSource* source) {
  const std::string entry = source != nullptr ? source->Entry : std::string("NULL");
  if (source == nullptr || source->Archive == nullptr)
    throw ERestoreCallBack(plat::FromUtf8("Не в состоянии восстановить ресурс ") + entry +
                           plat::FromUtf8(". Отсутствует ссылка на поток."));
  if (!source->Archive->Locate(source->Section, source->Entry))
    throw ERestoreCallBack(plat::FromUtf8("Не в состоянии восстановить ресурс ") + entry +
                           plat::FromUtf8(". Отсутствует секция в потоке."));
  // The bitmap is read from where Locate left the archive, so nothing may move the archive between
  // the two calls.
  TGPBitmap bitmap;
  bitmap.LoadFromStream(*source->Archive);
  if (surface != nullptr) surface->CopyFromBitmap(bitmap);
}

void TDXRegisterAnimate::AttachArchiveSource(TPictureCollectionItem* item, const void* kernel,
                                             const std::string& entryName, const std::string& sectionName,
                                             TGPResource* archive) {
  auto source = std::make_unique<TPictureSource>();
  source->Entry = entryName;
  source->Section = sectionName;
  source->Kernel = kernel;
  source->Archive = archive;
  // The registry owns the item that owns the surface, so it outlives the handler.
  item->SetRestoreHandler(std::move(source),
                          [this](TDirectDrawSurface* surface, TSurfaceRestoreData* data) { RestorePicture(surface, data); },
                          [](TSurfaceRestoreData* data, std::string& text) { text = RestoreSourceName(data); });
  // Patterns are built last, so the item's pattern size and transparency must be set before
  // attaching, as Load does.
  item->BuildPatterns();
}

// Only Entry is filled, with the full path, so `handler` must work from that alone: RestorePicture
// would refuse such a source for want of an archive.
void TDXRegisterAnimate::AttachFileSource(TPictureCollectionItem* item, const std::string& filePath,
                                          TSurfaceRestoreEvent handler) {
  auto source = std::make_unique<TPictureSource>();
  source->Entry = filePath;
  item->SetRestoreHandler(std::move(source), std::move(handler),
                          [](TSurfaceRestoreData* data, std::string& text) { text = RestoreSourceName(data); });
  item->BuildPatterns();
}

TPictureCollectionItem* TDXRegisterAnimate::Load(const Request& r) {
  // The name alone decides a hit; the archive, entry and look of the new request are ignored.
  // After a load with 32 by 32 patterns, a request for 64 by 64 under that name gets the 32 by 32
  // item.
  if (TPictureCollectionItem* found = Find(r.Name)) return found;
  ++lookups_;
  // The item joins the collection before anything is read, so every failing path below must delete
  // it; left behind, it would answer to the name without a picture.
  TPictureCollectionItem* item = Add();
  try {
    item->SetName(r.Name);
    std::string file;
    if (r.Archive != nullptr) {
      TGPHashCollection* group = r.Archive->GetGroup(r.Group);
      if (group == nullptr || !group->SeekTo(r.Entry, *r.Archive)) {
        delete item;
        // Missing may throw, as it does for cursors, and the catch below deletes `item` again; nil
        // turns that second delete into a no-op.
        item = nullptr;
        if (r.Missing) r.Missing();
        return nullptr;
      }
      item->LoadFromStream(*r.Archive);
    } else {
      file = r.File();
      item->LoadFromFile(file);
    }
    item->PatternHeight = r.Look.PatternHeight;
    item->PatternWidth = r.Look.PatternWidth;
    item->Transparent = r.Look.Transparent;
    item->TransparentColor = r.Look.TransparentColor;
    // A loose file is restored from that file, so it survives a renderer reset too.
    if (r.Archive != nullptr)
      AttachArchiveSource(item, r.Kernel, r.Entry, r.Group, r.Archive);
    else
      AttachFileSource(item, file, &RestoreFromFile);
  } catch (...) {
    delete item;
    throw;
  }
  return item;
}

TPictureCollectionItem* TDXRegisterAnimate::LoadDescribed(const Locator& picture,
                                                          const std::function<void()>& forget,
                                                          const std::function<void()>& missing) {
  Request r;
  static_cast<Locator&>(r) = picture;
  // Holding `picture` by reference works because Load calls File before it returns and keeps no
  // copy of the request.
  r.File = [&picture] { return LooseFile(Dirs().ResourceDir, picture.Entry); };
  r.Missing = missing ? missing : forget;
  try {
    return Load(r);
  } catch (...) {
    // For a missing cursor, `missing` has already run `forget` before throwing, so `forget` must
    // bear being run twice.
    forget();
    throw;
  }
}

// The item is kept under IDSlide, while the archive entry is made from class and condition: a
// class named Tank with condition 3 reads "Tank_Work". A slide marked -1 gets nil even if the
// collection holds its picture.
TPictureCollectionItem* TDXRegisterAnimate::GetUnitPicture(const TRegistryContext& kernel,
                                                           TOneSlide* slide) {
  if (slide == nullptr || slide->IDName == -1) return nullptr;
  return LoadDescribed(
      {.Name = slide->IDSlide,
       .Archive = kernel.ClassArchive,
       .Group = "BMP_Unit",
       .Entry = UnitClassName(slide->IDName) + "_" + ConditionName(slide->IDCondition),
       .Look = {true, kernel.ColorKey, slide->PatternWidth, slide->PatternHeight},
       .Kernel = kernel.Kernel},
      [slide] { slide->IDName = -1; });
}

TPictureCollectionItem* TDXRegisterAnimate::GetMapElementPicture(const TRegistryContext& kernel, TOneSlide* slide) {
  if (slide == nullptr || slide->IDName == -1) return nullptr;
  return LoadDescribed({.Name = slide->IDSlide,
                        .Archive = kernel.ClassArchive,
                        .Group = "BMP_MapElement",
                        .Entry = ClassNames(TClassListKind::MapElement).Name(slide->IDName),
                        .Look = {false, 0, slide->PatternWidth, slide->PatternHeight},
                        .Kernel = kernel.Kernel},
                       [slide] { slide->IDName = -1; });
}

// Only an entry missing from the archive raises ERegisterCursor; a failure while reading it, or a
// loose file that cannot be opened, passes on its own exception.
TPictureCollectionItem* TDXRegisterAnimate::GetCursorPicture(const TRegistryContext& kernel, TOneCursor* cursor) {
  if (cursor == nullptr || cursor->IDClasse.empty()) return nullptr;
  // A copy, because `forget` empties IDClasse before the message is composed.
  const std::string name = cursor->IDClasse;
  const auto forget = [cursor] { cursor->IDClasse.clear(); };
  return LoadDescribed(
      {.Name = name,
       .Archive = kernel.MainArchive,
       .Group = "BMP_Cursors",
       .Entry = name,
       .Look = {true, kernel.ColorKey, cursor->PatternWidth, cursor->PatternHeight},
       .Kernel = kernel.Kernel},
      forget, [forget, name] {
        forget();
        throw ERegisterCursor(name + " cannot be made");
      });
}

TPictureCollectionItem* TDXRegisterAnimate::GetEffectPicture(const TRegistryContext& kernel, TOneEffects* effect) {
  if (effect == nullptr || effect->IDClasse.empty()) return nullptr;
  return LoadDescribed(
      {.Name = effect->IDClasse,
       .Archive = kernel.ClassArchive,
       .Group = "BMP_Effects",
       .Entry = effect->IDClasse,
       .Look = {true, kernel.ColorKey, effect->PatternWidth, effect->PatternHeight},
       .Kernel = kernel.Kernel},
      [effect] { effect->IDClasse.clear(); });
}

// The object's runtime type picks the group, but the item is still kept by IDClasse alone: a font
// and another element of the same name in one registry share the first picture loaded.
TPictureCollectionItem* TDXRegisterAnimate::GetPanelPicture(const TRegistryContext& kernel, TOneEffects* element) {
  if (element == nullptr || element->IDClasse.empty()) return nullptr;
  return LoadDescribed(
      {.Name = element->IDClasse,
       .Archive = kernel.ClassArchive,
       .Group = dynamic_cast<TLineFont*>(element) != nullptr ? "BMP_Font" : "BMP_Interface",
       .Entry = element->IDClasse,
       .Look = {true, kernel.ColorKey, element->PatternWidth, element->PatternHeight},
       .Kernel = kernel.Kernel},
      [element] { element->IDClasse.clear(); });
}

TPictureCollectionItem* TDXRegisterAnimate::FindFormPicture(std::string& name, const TPictureLook& look,
                                                             TGPResource* mainArchive, bool load) {
  if (name.empty()) return nullptr;
  if (!load) return Find(name);
  const std::string n = name;
  Request r;
  r.Name = n;
  r.Archive = mainArchive;
  r.Group = "BMP";
  r.Entry = n;
  r.File = [&] { return LooseFile(Dirs().FormsDir, n); };
  r.Look = look;
  // Missing is left unset, so an absent entry simply gives nil, and exceptions go out with `name`
  // untouched.
  return Load(r);
}

TPictureCollectionItem* TDXRegisterAnimate::GetFormPicture(std::string& paint, const TPictureLook& look,
                                                            TGPResource* mainArchive, bool load) {
  if (paint.empty()) return nullptr;
  const std::string name = paint;
  try {
    return FindFormPicture(paint, look, mainArchive, load);
  } catch (const std::exception&) {
    paint.clear();
    throw EPictureCollectionItemError(name + " cannot be made");
  }
}

TPictureCollectionItem* TDXRegisterAnimate::GetFontPicture(std::string& name, uint32_t transparentColor,
                                                            TGPResource* mainArchive) {
  return FindFormPicture(name, TPictureLook{true, transparentColor, 0, 0}, mainArchive, true);
}

TPictureCollectionItem* TDXRegisterAnimate::GetImagePicture(std::string& paint, const TPictureLook& look,
                                                             TGPResource* mainArchive, bool load, bool fromFile) {
  if (!fromFile) return GetFormPicture(paint, look, mainArchive, load);
  if (paint.empty()) return nullptr;
  // Comes before the `load` test, so a picture already held is returned even when loading is not
  // wanted; it may have come from the archive under the same name.
  if (TPictureCollectionItem* found = Find(paint)) return found;
  if (!load) return nullptr;
  const std::string name = paint;
  Request r;
  r.Name = name;
  // The previews the run exported sit in its data folder, which a read-only install moves.
  r.File = [&] {
    const std::string file = name + ".BMP";
    if (!plat::IsPlainFileName(file)) throw plat::EFOpenError("Cannot open file \"" + file + "\"");
    // Called only for its setup of the folders; the result is not used.
    Dirs();
    return DataFilePath(plat::ToUtf8(file));
  };
  r.Look = TPictureLook{look.Transparent, look.TransparentColor, 0, 0};
  try {
    return Load(r);
  } catch (...) {
    // Unlike in GetFormPicture, the original exception is passed on.
    paint.clear();
    throw;
  }
}
