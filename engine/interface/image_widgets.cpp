/*
 * Draws menu pictures held by the kernel's forms registry, either still, as an animation or as a
 * slide show. Each Draw fetches its picture from the registry again by name, so one freed
 * elsewhere is not used through an old pointer, and then hands it to DrawPicture, which also draws
 * the children and reports clicks. The animation and the slide show count their own draws, so
 * their speed follows the drawing rate, and they stand still while hidden.
 */
#include "engine/interface/image_widgets.h"

#include <exception>

#include "engine/core/kernel.h"
#include "engine/media/pictures.h"
#include "platform/format.h"

// ---- TGPImage ----

TGPImage::TGPImage(TGPStructure* Parent, int32_t IDClass, std::string_view AClassName)
    : TGPBaseInterface(Parent, IDClass) {
  // A virtual ClassName call here would still answer TGPImage while a descendant is being built,
  // so the name comes in as an argument.
  InsertNamed(AClassName);
}

const TPublishedClass& TGPImage::Table() {
  using I = TGPImage;
  static const TPublishedClass T("TGPImage", &TGPBaseInterface::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(widget_props::Enumeration<I>(
        "Alignment", widget_props::AlignmentNames(),
        [](const I& W) -> int64_t { return W.Alignment; },
        [](I& W, int64_t V) { W.Alignment = static_cast<TGPAlignment>(V); }));
    P.push_back(widget_props::String<I>(
        "Paint", [](const I& W) { return W.Paint; },
        [](I& W, const std::string& V) { W.Paint = V; }));
    P.push_back(widget_props::Boolean<I>(
        "Transparent", [](const I& W) { return W.Transparent; },
        [](I& W, bool V) { W.Transparent = V; }));
    P.push_back(widget_props::Ordinal<I>(
        "TransparentColor", TOrdSize::S32, [](const I& W) -> int64_t { return W.TransparentColor; },
        [](I& W, int64_t V) { W.TransparentColor = static_cast<int32_t>(V); }));
    return P;
  }());
  return T;
}

void TGPImage::Show(TGPStructure* ShowingOwner, int32_t) {
  Visible = true;
  Attach(ShowingOwner);
}

void TGPImage::ShowModal(TGPStructure*, int32_t) {}

TPictureCollectionItem* TGPImage::GetPicture(bool Load) {
  if (Kernel == nullptr || Kernel->FormsRegistry == nullptr || Paint.empty()) return nullptr;
  try {
    return Kernel->FormsRegistry->GetImagePicture(Paint, Look(), Kernel->MainArchive, Load,
                                                  FromFile);
  } catch (const std::exception& E) {
    // The registry cleared Paint: the image stays undrawn instead of failing every frame.
    Kernel->EventLog("Interface", E.what());
    return nullptr;
  }
}

void TGPImage::FreePicture() {
  // The registry's item is looked up by name rather than through the cached pointer, which
  // another widget of the same picture may have freed already.
  Picture = nullptr;
  if (Kernel == nullptr || Kernel->FormsRegistry == nullptr || Paint.empty()) return;
  delete Kernel->FormsRegistry->Find(Paint);
}

void TGPImage::DrawPicture(TPictureCollectionItem* P, int32_t Index, int32_t X, int32_t Y) {
  if (TDirectDrawSurface* Back = BackSurface()) P->Draw(Back, X, Y, Index);
  for (TGPStructure* C : GetChildren())
    if (C != nullptr) C->Draw(true);
  // The click is tested after the children have drawn, so a child image that takes it first leaves
  // none pending for this one.
  if (HitTest(X, Y, PatternWidth, PatternHeight) && IsHovered() && ClickPending()) {
    TakeClick();
    if (OnGPClick) OnGPClick(this);
  }
}

void TGPImage::Draw(bool) {
  if (!Visible) return;
  int32_t X = 0, Y = 0;
  Place(X, Y);
  Picture = GetPicture(true);
  if (Picture == nullptr) return;
  DrawPicture(Picture, 0, X, Y);
}

// ---- TGPRollImage ----

const TPublishedClass& TGPRollImage::Table() {
  static const TPublishedClass T = TPublishedTable<TGPRollImage>("TGPRollImage", &TGPImage::Table())
                                       .Ordinal("RollTick", &TGPRollImage::RollTicks)
                                       .Build();
  return T;
}

void TGPRollImage::Draw(bool) {
  if (!Visible) return;
  int32_t X = 0, Y = 0;
  Place(X, Y);
  Picture = GetPicture(true);
  if (Picture == nullptr) return;
  // With RollTicks 2, two draws only count and the third steps to the next frame. A draw without a
  // picture returns above and does not count.
  if (RollCounter < RollTicks) {
    ++RollCounter;
  } else {
    RollCounter = 0;
    const int32_t Count = Picture->GetPatternCount();
    // Four frames run 0, 1, 2, 3, 0; a picture with one frame or none stays at 0.
    Frame = Frame + 1 >= Count ? 0 : Frame + 1;
  }
  DrawPicture(Picture, Frame, X, Y);
}

// ---- TGPSlideShow ----

TGPSlideShow::TGPSlideShow(TGPStructure* Parent, int32_t IDClass)
    : TGPImage(Parent, IDClass, "TGPSlideShow") {
  Interval = 1000;
}

const TPublishedClass& TGPSlideShow::Table() {
  using S = TGPSlideShow;
  static const TPublishedClass T = TPublishedTable<S>("TGPSlideShow", &TGPImage::Table())
                                       .Ordinal("Interval", &S::Interval)
                                       .Ordinal("CountSlide", &S::CountSlide)
                                       .Ordinal("CurrentSlide", &S::CurrentSlide)
                                       .Bool("Enabled", &S::Enabled)
                                       .Build();
  return T;
}

std::string TGPSlideShow::SlideName(int32_t N) const { return plat::Format("%S%D", {Paint, N}); }

TPictureCollectionItem* TGPSlideShow::FindSlide(const std::string& Name, bool Load) {
  if (Kernel == nullptr || Kernel->FormsRegistry == nullptr) return nullptr;
  // The lookup gets a copy, so nothing it does to the name reaches the caller's string. Exceptions
  // pass through to Draw, which handles them.
  std::string N = Name;
  return Kernel->FormsRegistry->FindFormPicture(N, Look(), Kernel->MainArchive, Load);
}

void TGPSlideShow::Draw(bool) {
  if (!Visible || Paint.empty()) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  if (Alignment == gaCenter && Kernel != nullptr) {
    // On a screen 640 wide a picture 200 wide moves right by 320 - 100 = 220.
    X += Kernel->GetScreenWidth() / 2 - PatternWidth / 2;
    Y += Kernel->GetScreenHeight() / 2 - PatternHeight / 2;
  }
  TPictureCollectionItem* P = nullptr;
  try {
    if (Enabled) {
      // With Interval 2, two draws only count and the third changes the slide. A show that is not
      // Enabled keeps drawing CurrentSlide.
      if (FrameCounter < Interval) {
        ++FrameCounter;
      } else {
        FrameCounter = 0;
        // Three slides run 0, 1, 2, 0. A CountSlide of 0 or a CurrentSlide past the end also leads
        // back to 0.
        const int32_t Next = CurrentSlide >= CountSlide - 1 ? 0 : CurrentSlide + 1;
        // Only the current slide stays loaded: the old one goes before the next is loaded
        // (a show of one slide keeps it rather than loading it again).
        if (Next != CurrentSlide) {
          // The pointer is cleared before its picture is deleted, so it does not dangle if loading
          // the next slide throws. The delete has to come before CurrentSlide changes, because the
          // old name is built from it.
          Picture = nullptr;
          delete FindSlide(SlideName(CurrentSlide), false);
        }
        CurrentSlide = Next;
      }
    }
    P = FindSlide(SlideName(CurrentSlide), true);
  } catch (const std::exception& E) {
    // A slide that cannot be loaded switches the show off.
    Visible = false;
    // Later draws stop at the Visible test, so the failed load is not repeated; once made visible
    // again, the show starts from the first slide.
    CurrentSlide = 0;
    if (Kernel != nullptr) Kernel->EventLog("Interface", E.what());
    return;
  }
  Picture = P;
  if (P == nullptr) return;
  DrawPicture(P, Frame, X, Y);
}
