/*
 * Maps the description classes to their streamed property names and loads descriptions on demand
 * into per-kind caches. A getter first searches its cache by the requested number, then checks the
 * number's range, turns it into a name through the class-name list, and opens the archive entry or
 * loose file with OpenDescription. TComponentReader then fills a new object, and the object joins
 * the cache only once it has been read completely. Failed loads therefore leave no trace and are
 * attempted again on the next request. The pointers handed out belong to the caches and last until
 * the cache concerned is cleared.
 */
#include "engine/resources/slides.h"

#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/utils.h"

const TPublishedClass& TOneSlide::Table() {
  // A function-local static is built on the first call and shared afterwards, so the table does
  // not depend on the order in which globals in other files are initialised. Enum names are listed
  // in the order of the enum's declaration, so position and value agree: swSize is third and has
  // the value 2. Keep both in step when adding a style.
  static const TPublishedClass table =
      TPublishedTable<TOneSlide>("TOneSlide")
          .String("IDSlide", &TOneSlide::IDSlide)
          .Ordinal("IDName", &TOneSlide::IDName)
          .Ordinal("IDCondition", &TOneSlide::IDCondition)
          .Ordinal("IDWav", &TOneSlide::IDWav)
          .Ordinal("PatternWidth", &TOneSlide::PatternWidth)
          .Ordinal("PatternHeight", &TOneSlide::PatternHeight)
          .Ordinal("LinesWidth", &TOneSlide::LinesWidth)
          .Ordinal("LinesHeight", &TOneSlide::LinesHeight)
          .Ordinal("BaseLeft", &TOneSlide::BaseLeft)
          .Ordinal("BaseTop", &TOneSlide::BaseTop)
          .Ordinal("BaseRight", &TOneSlide::BaseRight)
          .Ordinal("BaseBottom", &TOneSlide::BaseBottom)
          .Ordinal("WTicksPerChange", &TOneSlide::WTicksPerChange)
          .Ordinal("HTicksPerChange", &TOneSlide::HTicksPerChange)
          .Enum("StyleWTicks", &TOneSlide::StyleWTicks, {"sw_No"})
          .Enum("StyleHTicks", &TOneSlide::StyleHTicks, {"sh_Satdart", "sh_RandomAnimation"})
          .Ordinal("Velocity", &TOneSlide::Velocity)
          .Ordinal("Cursor", &TOneSlide::Cursor)
          .Ordinal("Ord_Default", &TOneSlide::Ord_Default)
          .Ordinal("Type_Ord_Default", &TOneSlide::Type_Ord_Default)
          .Ordinal("AnimationSprite", &TOneSlide::AnimationSprite)
          .Enum("StyleAniSprite", &TOneSlide::StyleAniSprite,
                {"swNo", "swDirection", "swSize", "swAll", "swOnce"})
          .Ordinal("IncSize", &TOneSlide::IncSize)
          .Ordinal("IncSizeH", &TOneSlide::IncSizeH)
          .Ordinal("DefaultAniSprite", &TOneSlide::DefaultAniSprite)
          .Ordinal("fiInteger", &TOneSlide::fiInteger)
          .Build();
  return table;
}

// The property names are what ties a stored description to these members, so renaming a member is
// harmless but changing its quoted name is not.
const TPublishedClass& TOneCursor::Table() {
  static const TPublishedClass table = TPublishedTable<TOneCursor>("TOneCursor")
                                           .String("IDClasse", &TOneCursor::IDClasse)
                                           .Ordinal("IDName", &TOneCursor::IDName)
                                           .Ordinal("IDWav", &TOneCursor::IDWav)
                                           .Ordinal("PatternWidth", &TOneCursor::PatternWidth)
                                           .Ordinal("PatternHeight", &TOneCursor::PatternHeight)
                                           .Ordinal("LinesWidth", &TOneCursor::LinesWidth)
                                           .Ordinal("LinesHeight", &TOneCursor::LinesHeight)
                                           .Ordinal("OffsetX", &TOneCursor::OffsetX)
                                           .Ordinal("OffsetY", &TOneCursor::OffsetY)
                                           .Ordinal("WTicksPerChange", &TOneCursor::WTicksPerChange)
                                           .Ordinal("HTicksPerChange", &TOneCursor::HTicksPerChange)
                                           .Ordinal("TimeLifes", &TOneCursor::TimeLifes)
                                           .Ordinal("RetIDName", &TOneCursor::RetIDName)
                                           .Ordinal("fiInteger", &TOneCursor::fiInteger)
                                           .Build();
  return table;
}

// Also serves as the parent table of TLineFont and TOneInterface, so a property added here becomes
// part of those two as well.
const TPublishedClass& TOneEffects::Table() {
  static const TPublishedClass table =
      TPublishedTable<TOneEffects>("TOneEffects")
          .String("IDClasse", &TOneEffects::IDClasse)
          .Ordinal("IDName", &TOneEffects::IDName)
          .Ordinal("IDWav", &TOneEffects::IDWav)
          .Ordinal("PatternWidth", &TOneEffects::PatternWidth)
          .Ordinal("PatternHeight", &TOneEffects::PatternHeight)
          .Ordinal("LinesWidth", &TOneEffects::LinesWidth)
          .Ordinal("LinesHeight", &TOneEffects::LinesHeight)
          .Ordinal("WTicksPerChange", &TOneEffects::WTicksPerChange)
          .Ordinal("HTicksPerChange", &TOneEffects::HTicksPerChange)
          .Ordinal("TimeLifes", &TOneEffects::TimeLifes)
          .Ordinal("RetIDName", &TOneEffects::RetIDName)
          .Float("fiReal", &TOneEffects::fiReal)
          .Ordinal("fiInteger", &TOneEffects::fiInteger)
          .Ordinal("VisibleForCursor", &TOneEffects::VisibleForCursor)
          .Ordinal("SystemCoordinate", &TOneEffects::SystemCoordinate)
          .Enum("StyleImposition", &TOneEffects::StyleImposition,
                {"siNo", "siScaling", "siStandart", "siOffset"})
          .Ordinal("OffX", &TOneEffects::OffX)
          .Ordinal("OffY", &TOneEffects::OffY)
          .Ordinal("Direction", &TOneEffects::Direction)
          .Build();
  return table;
}

const TPublishedClass& TLineFont::Table() {
  // Passing the parent table brings in the inherited properties, so only the members this class
  // adds are listed. The static inside TOneEffects::Table is built during this call if it does not
  // exist yet.
  static const TPublishedClass table =
      TPublishedTable<TLineFont>("TLineFont", &TOneEffects::Table())
          .Ordinal("IDCondition", &TLineFont::IDCondition)
          .Ordinal("FlagAnimation", &TLineFont::FlagAnimation)
          .Build();
  return table;
}

const TPublishedClass& TOneInterface::Table() {
  // Chained to the effects table in the same way; the three position members are the only
  // additions.
  static const TPublishedClass table =
      TPublishedTable<TOneInterface>("TOneInterface", &TOneEffects::Table())
          .Ordinal("Left", &TOneInterface::Left)
          .Ordinal("Top", &TOneInterface::Top)
          .Ordinal("Position", &TOneInterface::Position)
          .Build();
  return table;
}

TOneSlide& TListOneSlide::GetSlide(int32_t index) const {
  // The check comes before the cast to size_t, which would turn -1 into a huge index. An index
  // equal to Count() is refused too, so an empty list has no valid index.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return *slides_[static_cast<size_t>(index)];
}

// The returned pointer is only a view of what owned holds, so the caller must keep owned alive for
// as long as it reads. Null means there is no description to read.
plat::TStream* OpenDescription(TGPResource* archive, const std::string& group,
                               const std::string& name, const std::string& extension,
                               std::unique_ptr<plat::TStream>& owned) {
  if (name.empty()) return nullptr;
  // A given archive is the sole source: when the entry is missing there, the loose file is not
  // tried.
  if (archive != nullptr) {
    // A view of the entry alone, so a description that breaks off is an error instead of
    // running on into the next entry.
    owned = archive->OpenEntry(group, name);
    return owned.get();
  }
  const std::string path = FindResourceFile(name, extension);
  if (path.empty()) return nullptr;
  // A file that was found but cannot be opened counts as missing, so callers see the same null as
  // for an absent file.
  try {
    owned = std::make_unique<plat::TFileStream>(path, plat::fmOpenRead | plat::fmShareDenyNone);
  } catch (const plat::EStreamError&) {
    return nullptr;
  }
  return owned.get();
}

namespace {

// Reads count slides of a unit class or map element; false when there is nothing to read.
bool LoadSlides(TGPResource* archive, const std::string& group, TClassListKind kind,
                const std::string& extension, int32_t idClass, int count, TStructureSlide& into) {
  // The number must already be in range for this kind of list; the getters check that before
  // calling.
  const std::string& name = ClassNames(kind).Name(idClass);
  std::unique_ptr<plat::TStream> owned;
  plat::TStream* stream = OpenDescription(archive, group, name, extension, owned);
  if (stream == nullptr) return false;
  // One reader serves all the slides, because they lie one after another in the same stream and
  // each read carries on where the last one stopped.
  TComponentReader reader(*stream);
  for (int i = 0; i < count; ++i) reader.ReadComponent(into.Slides.Add());
  // Set only after the last slide. If a read throws midway, into is left partly filled and must be
  // discarded, which the callers do by dropping their unique_ptr.
  into.Loaded = 1;
  return true;
}

// Reads a description that consists of a single component. A missing source gives null, while an
// exception from the reader passes through, so each caller decides whether a broken stream is
// fatal. The stream is closed on return, as the object keeps no link to it.
template <class T>
std::unique_ptr<T> LoadOne(TGPResource* archive, const std::string& group, TClassListKind kind,
                           const std::string& extension, int32_t idName) {
  const std::string& name = ClassNames(kind).Name(idName);
  std::unique_ptr<plat::TStream> owned;
  plat::TStream* stream = OpenDescription(archive, group, name, extension, owned);
  if (stream == nullptr) return nullptr;
  auto description = std::make_unique<T>();
  TComponentReader(*stream).ReadComponent(*description);
  return description;
}

}  // namespace

TStructureSlide* TListAnimateObject::GetSlides(TGPResource* classArchive, int32_t idClass) {
  // The cache is searched before the range check, so a set registered through Add is found even
  // when its number lies outside 1 to kUnitClassCount.
  for (const auto& item : items_)
    if (item->IDClass == idClass) return item.get();
  if (idClass < 1 || idClass > kUnitClassCount) return nullptr;
  auto loaded = std::make_unique<TStructureSlide>();
  // The set is keyed by the number asked for, which the search above compares.
  loaded->IDClass = idClass;
  // A missing description is "not found"; one that breaks off reaches the object's creator.
  if (!LoadSlides(classArchive, "Classes_Unit", TClassListKind::Unit, ".ss", idClass, 6, *loaded))
    return nullptr;
  // Reached only when all six slides were read. The vector holds unique_ptrs, so the returned
  // pointer stays valid when later additions make the vector grow; Clear ends its life.
  return items_.emplace_back(std::move(loaded)).get();
}

// Works like the unit version with one slide instead of six, and with one difference in failure:
// exceptions end here as null, so a damaged description looks the same to the caller as a missing
// one.
TElementSlide* TListAnimateElement::GetSlides(TGPResource* classArchive, int32_t idClass) {
  for (const auto& item : items_)
    if (item->IDClass == idClass) return item.get();
  if (idClass < 1 || idClass > kMapElementCount) return nullptr;
  auto loaded = std::make_unique<TElementSlide>();
  loaded->IDClass = idClass;
  // When LoadSlides throws, the partly filled set is freed with loaded and never reaches items_.
  try {
    if (!LoadSlides(classArchive, "Classes_MapElement", TClassListKind::MapElement, ".se", idClass,
                    1, *loaded))
      return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return items_.emplace_back(std::move(loaded)).get();
}

TOneCursor* TListAnimateCursor::GetCursor(TGPResource* mainArchive, int32_t idName) {
  // Cursors carry their key beside the object, since the IDName read from the stream may differ
  // from the number asked for.
  for (const auto& [key, item] : items_)
    if (key == idName) return item.get();
  if (idName < 1 || idName > kCursorCount) return nullptr;
  const std::string& name = ClassNames(TClassListKind::Cursor).Name(idName);
  // An unnamed cursor is turned away here because the archive branch below builds its entry name
  // directly and does not pass through the empty-name test in OpenDescription.
  if (name.empty()) return nullptr;
  try {
    std::unique_ptr<TOneCursor> cursor;
    if (mainArchive != nullptr) {
      // The full name is split into its group and the entry within it, so a cursor named Arrow is
      // looked up as entry Arrow in group Cursors.
      std::string entry = "Cursors." + name;
      const std::string group = CutFirstPart(entry);
      const auto stream = mainArchive->OpenEntry(group, entry);
      if (!stream) return nullptr;
      cursor = std::make_unique<TOneCursor>();
      TComponentReader(*stream).ReadComponent(*cursor);
    } else {
      // The null archive sends OpenDescription to the loose .cr file; the group name plays no part
      // on that path.
      cursor = LoadOne<TOneCursor>(nullptr, "Cursors", TClassListKind::Cursor, ".cr", idName);
      if (!cursor) return nullptr;
    }
    // emplace_back returns the new pair, whose second member now owns the cursor; the raw pointer
    // is taken from there after the move.
    return items_.emplace_back(idName, std::move(cursor)).second.get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

TOneEffects* TListAnimateEffects::GetEffects(TGPResource* classArchive, int32_t idName) {
  for (const auto& [key, item] : items_)
    if (key == idName) return item.get();
  if (idName < 1 || idName > kEffectCount) return nullptr;
  try {
    // Both null and an exception leave before emplace_back, so an effect that cannot be loaded is
    // never cached as an empty entry.
    auto effect = LoadOne<TOneEffects>(classArchive, "Classes_Effects", TClassListKind::Effect,
                                       ".ef", idName);
    if (!effect) return nullptr;
    return items_.emplace_back(idName, std::move(effect)).second.get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

TOneInterface* TListAnimateInterface::GetInterface(TGPResource* classArchive, int32_t idName) {
  // The list inherits items_ with elements typed as TOneEffects. The downcast is valid only for
  // objects created as TOneInterface, as the ones stored below are, so nothing else may be put
  // into this list.
  for (const auto& [key, item] : items_)
    if (key == idName) return static_cast<TOneInterface*>(item.get());
  if (idName < 1 || idName > kInterfaceCount) return nullptr;
  try {
    auto element = LoadOne<TOneInterface>(classArchive, "Classes_Interface",
                                          TClassListKind::Interface, ".si", idName);
    if (!element) return nullptr;
    // Taken before the move, while the pointer still has its derived type; afterwards element is
    // null and the list knows the object only as a TOneEffects.
    TOneInterface* result = element.get();
    items_.emplace_back(idName, std::move(element));
    return result;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Like the four accessors after it, this creates its cache on the first call and returns the same
// object from then on, so callers may keep the reference.
TListAnimateObject& AnimateObjects() {
  static TListAnimateObject cache;
  return cache;
}
TListAnimateElement& AnimateElements() {
  static TListAnimateElement cache;
  return cache;
}
TListAnimateCursor& AnimateCursors() {
  static TListAnimateCursor cache;
  return cache;
}
TListAnimateEffects& AnimateEffects() {
  static TListAnimateEffects cache;
  return cache;
}
TListAnimateInterface& AnimateInterfaces() {
  static TListAnimateInterface cache;
  return cache;
}

// Frees the descriptions themselves, so pointers obtained earlier from these four caches must no
// longer be used. Sets registered through Add are lost as well and have to be added again, whereas
// loaded ones are read anew on the next request, from whichever archive is passed then.
void ClearAnimationLists() {
  AnimateObjects().Clear();
  AnimateEffects().Clear();
  // Needs its own call although the class derives from the effects list: the two caches are
  // separate objects, each with its own items_.
  AnimateInterfaces().Clear();
  AnimateElements().Clear();
}
