/*
 * Checks how the registries turn class and condition numbers or plain names into archive entries
 * or loose files, load each picture once and load it again after a surface reset. The fixture
 * builds a small archive in memory and uses it as both class and main archive. A description
 * handed in is also where a miss is noted: its name or number is cleared, so the same description
 * is not looked up again. Every loaded surface carries its source as restore data, which
 * RestoreSurfaces follows back to the bytes. Class names and resource folders are set through free
 * functions, so they must be in place before a picture is asked for.
 */
#include "engine/resources/picture_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/media/draw.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/slides.h"
#include "platform/cp1251.h"
#include "platform/stream.h"
#include "support/bmp_writer.h"

namespace {

std::string Picture(int w, int h, uint32_t colour) {
  testbmp::BmpLayout layout;
  layout.width = w;
  layout.height = h;
  // The first column is black, which is also the colour key the fixture sets; tests that compare a
  // pixel therefore read at x = 5.
  const auto bytes = testbmp::Make(layout, [&](int x, int) { return x == 0 ? 0u : colour; });
  return std::string(bytes.begin(), bytes.end());
}

class PictureRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    draw.InitOffscreen(64, 64);
    // The unit number and the condition together name the entry: 3 with condition 2 becomes
    // "Paddle_Quietness". Map elements use the class name alone.
    ClassNames(TClassListKind::Unit).SetName(3, "Paddle");
    ClassNames(TClassListKind::MapElement).SetName(2, "Wall");
    TGPResourceBuilder b;
    b.AddGroup("BMP_Unit");
    b.AddEntry("BMP_Unit", "Paddle_Quietness", Picture(64, 16, 0x00FF00));
    b.AddGroup("BMP_MapElement");
    b.AddEntry("BMP_MapElement", "Wall", Picture(64, 64, 0x808080));
    b.AddGroup("BMP_Effects");
    b.AddEntry("BMP_Effects", "Boom", Picture(32, 32, 0x0000FF));
    b.AddGroup("BMP_Font");
    // Digits is in two groups with different widths, 100 here and 50 under BMP_Interface, so the
    // number of patterns tells which one was read.
    b.AddEntry("BMP_Font", "Digits", Picture(100, 10, 0xFFFFFF));
    b.AddGroup("BMP_Interface");
    b.AddEntry("BMP_Interface", "Digits", Picture(50, 10, 0xFFFFFF));
    b.AddGroup("BMP_Cursors");
    b.AddEntry("BMP_Cursors", "Arrow", Picture(16, 16, 0xFFFFFF));
    b.AddGroup("BMP");
    b.AddEntry("BMP", "Button", Picture(40, 20, 0x123456));
    // The leading BM gets the entry taken for a bitmap, so it fails while being decoded and not
    // for being absent.
    b.AddEntry("BMP", "Broken", "BM but not really a picture");
    archive = std::make_unique<TGPResource>(std::make_unique<plat::TMemoryStream>(b.WriteToBytes()), 64, "test");
    ASSERT_EQ(archive->Status, 0);
    kernel.ClassArchive = archive.get();
    kernel.MainArchive = archive.get();
    kernel.ColorKey = 0x000000;
  }

  // Members are destroyed in reverse order, so the registry goes before the archive and the draw
  // object that its pictures refer to.
  TGPDraw draw;
  std::unique_ptr<TGPResource> archive;
  TRegistryContext kernel;
  TDXRegisterAnimate registry{&draw};
};

TEST_F(PictureRegistryTest, UnitPictureIsNamedByClassAndCondition) {
  TOneSlide slide;
  slide.IDSlide = "PaddleSlide";
  slide.IDName = 3;
  slide.IDCondition = 2;
  slide.PatternWidth = 32;
  slide.PatternHeight = 16;
  TPictureCollectionItem* item = registry.GetUnitPicture(kernel, &slide);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), "PaddleSlide");
  // 64 / 32 = 2 patterns across and 16 / 16 = 1 down.
  EXPECT_EQ(item->GetPatternCount(), 2);
  EXPECT_TRUE(item->Surface->Transparent);
  // The restore data is held by its base type; the cast shows that it is an archive source and
  // gives access to the names.
  const auto* source = dynamic_cast<const TPictureSource*>(item->Surface->RestoreData());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Section, "BMP_Unit");
  EXPECT_EQ(source->Entry, "Paddle_Quietness");
  // Asked again, it is the same picture without another look into the archive.
  const int lookups = registry.Lookups();
  EXPECT_EQ(registry.GetUnitPicture(kernel, &slide), item);
  EXPECT_EQ(registry.Lookups(), lookups);

  TOneSlide wall;
  wall.IDSlide = "WallSlide";
  wall.IDName = 2;
  TPictureCollectionItem* w = registry.GetMapElementPicture(kernel, &wall);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->Surface->Transparent);
  // No pattern size was given, so the whole picture counts as one pattern.
  EXPECT_EQ(w->GetPatternCount(), 1);
}

TEST_F(PictureRegistryTest, MissingPicturesAreRememberedAsMissing) {
  TOneEffects effect;
  effect.IDClasse = "NoSuchEffect";
  EXPECT_EQ(registry.GetEffectPicture(kernel, &effect), nullptr);
  // The miss is recorded by emptying the name in the caller's description. The second request
  // therefore returns null without raising the lookup count.
  EXPECT_EQ(effect.IDClasse, "");
  const int lookups = registry.Lookups();
  EXPECT_EQ(registry.GetEffectPicture(kernel, &effect), nullptr);
  EXPECT_EQ(registry.Lookups(), lookups);

  TOneSlide slide;
  slide.IDSlide = "Ghost";
  slide.IDName = 3;
  slide.IDCondition = 6;  // "Paddle_Death" is not in the archive
  EXPECT_EQ(registry.GetUnitPicture(kernel, &slide), nullptr);
  // For slides the mark is the number -1; the slide name is not used for it.
  EXPECT_EQ(slide.IDName, -1);

  TOneCursor cursor;
  cursor.IDClasse = "Hand";
  try {
    // A cursor that is not found throws on the first request, unlike an effect or a unit, and
    // gives null on the second.
    registry.GetCursorPicture(kernel, &cursor);
    FAIL();
  } catch (const ERegisterCursor& e) {
    EXPECT_STREQ(e.what(), "Hand cannot be made");
  }
  EXPECT_EQ(registry.GetCursorPicture(kernel, &cursor), nullptr);
  // None of the failed requests may leave a half-made item behind.
  EXPECT_EQ(registry.Count(), 0);
}

TEST_F(PictureRegistryTest, PanelPicturesComeFromTheFontOrInterfaceGroup) {
  TLineFont font;
  font.IDClasse = "Digits";
  font.PatternWidth = 10;
  font.PatternHeight = 10;
  TPictureCollectionItem* f = registry.GetPanelPicture(kernel, &font);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetPatternCount(), 10);
  // Both pictures are called Digits, so the element is asked of a second registry that holds no
  // picture of that name yet.
  TDXRegisterPanel other(&draw);
  TOneInterface element;
  element.IDClasse = "Digits";
  element.PatternWidth = 10;
  element.PatternHeight = 10;
  TPictureCollectionItem* i = other.GetPanelPicture(kernel, &element);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->GetPatternCount(), 5);
}

TEST_F(PictureRegistryTest, WidgetPicturesKeepTheirNameWhenMissing) {
  // The last two values are the pattern size: a picture of 40 x 20 in patterns of 20 x 20 gives 2.
  TPictureLook look{true, 0, 20, 20};
  std::string paint = "Button";
  // The last argument says whether loading is allowed. With false only a picture that is already
  // registered is returned, so the same call succeeds after the next one has loaded it.
  EXPECT_EQ(registry.GetFormPicture(paint, look, archive.get(), false), nullptr);  // not loaded yet
  TPictureCollectionItem* button = registry.GetFormPicture(paint, look, archive.get(), true);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetPatternCount(), 2);
  EXPECT_EQ(registry.GetFormPicture(paint, look, archive.get(), false), button);

  std::string missing = "NotThere";
  EXPECT_EQ(registry.GetFormPicture(missing, look, archive.get(), true), nullptr);
  // The caller's string is left alone when the entry is merely absent; it is emptied only when the
  // entry exists and cannot be decoded, as below.
  EXPECT_EQ(missing, "NotThere");

  std::string broken = "Broken";
  try {
    registry.GetFormPicture(broken, look, archive.get(), true);
    FAIL();
  } catch (const EPictureCollectionItemError& e) {
    EXPECT_STREQ(e.what(), "Broken cannot be made");
  }
  EXPECT_EQ(broken, "");
  std::string broken2 = "Broken";
  // FindFormPicture lets the surface error through and keeps the name, where GetFormPicture turns
  // it into an item error and clears the name.
  EXPECT_THROW(registry.FindFormPicture(broken2, look, archive.get(), true), EDirectDrawSurfaceError);
  EXPECT_EQ(broken2, "Broken");
  EXPECT_EQ(registry.Find("Broken"), nullptr);

  std::string digits = "Button";
  TDXRegisterForms forms(&draw);
  // The fresh registry loads Button again, this time as one pattern of the full width of 40, with
  // the picture's own fill colour passed in.
  TPictureCollectionItem* whole = forms.GetFontPicture(digits, 0x123456, archive.get());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetPatternCount(), 1);
  EXPECT_EQ(whole->PatternWidth, 40);
  EXPECT_TRUE(whole->Transparent);
}

TEST_F(PictureRegistryTest, RestoreRefillsFromTheArchiveAfterAReset) {
  TOneEffects effect;
  effect.IDClasse = "Boom";
  TPictureCollectionItem* boom = registry.GetEffectPicture(kernel, &effect);
  ASSERT_NE(boom, nullptr);
  // The reference is taken before the reset and read after it, so restoring has to refill this
  // surface and not replace it.
  plat::Surface& pixels = *boom->Surface->GetISurface();
  const uint16_t original = pixels.Pixel(5, 5);
  // Overwriting the pixels makes sure that a restore that does nothing cannot pass.
  pixels.Fill(0x1234);
  boom->Surface->MarkLost();
  draw.SurfacesLost = true;
  ASSERT_TRUE(draw.RestoreSurfaces());
  EXPECT_EQ(pixels.Pixel(5, 5), original);
}

TEST_F(PictureRegistryTest, RestoreFailuresSayWhy) {
  TPictureCollectionItem* item = registry.Add();
  item->SetName("Lonely");
  // Both temporary strings live until the call returns. The second is made only for its size,
  // which equals that of the first.
  item->LoadFromMemory(reinterpret_cast<const uint8_t*>(Picture(8, 8, 0xFF).data()), Picture(8, 8, 0xFF).size());
  const std::string longName(200, 'x');
  registry.AttachArchiveSource(item, nullptr, longName, std::string(150, 'g'), nullptr);
  const auto* source = dynamic_cast<const TPictureSource*>(item->Surface->RestoreData());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Entry.size(), 200u);  // not cut
  EXPECT_EQ(source->Section.size(), 150u);
  EXPECT_EQ(RestoreSourceName(source), longName);
  try {
    // The callback is called directly, so its exception arrives here without passing through
    // RestoreSurfaces.
    item->Surface->OnRestore(item->Surface.get(), item->Surface->RestoreData());
    FAIL();
  } catch (const ERestoreCallBack& e) {
    // The expected text is UTF-8 in the source and has to be converted before comparing. It says
    // that the link to the stream is missing, the case of a null archive.
    EXPECT_EQ(e.Message(), plat::FromUtf8("Не в состоянии восстановить ресурс " + longName +
                                          ". Отсутствует ссылка на поток."));
  }
  TPictureCollectionItem* other = registry.Add();
  other->SetName("Gone");
  other->LoadFromMemory(reinterpret_cast<const uint8_t*>(Picture(8, 8, 0xFF).data()), Picture(8, 8, 0xFF).size());
  // The archive and the group exist this time but there is no entry Gone, so the message names a
  // missing section and not a missing stream.
  registry.AttachArchiveSource(other, nullptr, "Gone", "BMP_Effects", archive.get());
  try {
    other->Surface->OnRestore(other->Surface.get(), other->Surface->RestoreData());
    FAIL();
  } catch (const ERestoreCallBack& e) {
    EXPECT_EQ(e.Message(), plat::FromUtf8("Не в состоянии восстановить ресурс Gone. Отсутствует секция в потоке."));
  }
}

TEST(PictureRegistryFiles, LooseFilesStandInWithoutAnArchive) {
  const auto root = std::filesystem::temp_directory_path() / ("zv_registry_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Resource" / "Forms");
  const std::string bytes = Picture(20, 10, 0x00FF00);
  // The file is in capitals while the name built from class 3 and condition 1 is Paddle_Birth, so
  // loose files must be found in any letter case. Panel.BMP, asked for as "panel", checks the same
  // for forms and for the extension.
  std::ofstream(root / "Resource" / "PADDLE_BIRTH.bmp", std::ios::binary) << bytes;
  std::ofstream(root / "Resource" / "Forms" / "Panel.BMP", std::ios::binary) << bytes;
  // Set before the first request, because loose files are looked for in this folder when a picture
  // is asked for.
  InitResourceDirs(root.string());
  ClassNames(TClassListKind::Unit).SetName(3, "Paddle");
  TGPDraw draw;
  draw.InitOffscreen(32, 32);
  TDXRegisterAnimate registry(&draw);
  TRegistryContext kernel;  // no archives

  TOneSlide slide;
  slide.IDSlide = "Paddle1";
  slide.IDName = 3;
  slide.IDCondition = 1;
  TPictureCollectionItem* item = registry.GetUnitPicture(kernel, &slide);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Surface->GetWidth(), 20);
  // A loose picture reloads from its own file after a reset.
  item->Surface->GetISurface()->Fill(0x1234);
  item->Surface->MarkLost();
  draw.SurfacesLost = true;
  ASSERT_TRUE(draw.RestoreSurfaces());
  // The pixels come back from the bitmap on disk, so the file has to stay in place for as long as
  // its picture may need restoring.
  EXPECT_EQ(item->Surface->GetISurface()->Pixel(5, 5), plat::ColorTo565(0x00FF00));

  std::string paint = "panel";
  EXPECT_NE(registry.GetFormPicture(paint, TPictureLook{}, nullptr, true), nullptr);

  TOneSlide missing;
  missing.IDSlide = "Paddle2";
  missing.IDName = 3;
  missing.IDCondition = 2;
  // Without an archive a missing picture throws, where the archive lookup gave null; the slide is
  // marked with -1 all the same.
  EXPECT_THROW(registry.GetUnitPicture(kernel, &missing), plat::EFOpenError);
  EXPECT_EQ(missing.IDName, -1);

  TOneEffects sneaky;
  sneaky.IDClasse = "../../etc/passwd";
  EXPECT_THROW(registry.GetEffectPicture(kernel, &sneaky), plat::EFOpenError);
  std::filesystem::remove_all(root);
}

}  // namespace
