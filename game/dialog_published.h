// Published properties of the dialog components (picture button, hyperlink label, tray
// icon), so that SetPropByPath and component streams reach them by name like the engine's
// widgets: the font as a nested object ("Font.Charset"), and the common control entries.
#pragma once

#include "engine/resources/published.h"
#include "platform/dialogs.h"

// A control's font as a published object.
class TPublishedFont : public TPublished {
 public:
  explicit TPublishedFont(plat::DlgFont& font) : Font(font) {}
  plat::DlgFont& Font;
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

// The control entries every dialog component publishes: Left, Top, Width, Height, Tag,
// Visible, Enabled, Hint, ShowHint.
template <class C>
TPublishedTable<C>& PublishControl(TPublishedTable<C>& t) {
  auto ord = [&t](const char* name, int32_t plat::DlgControl::*field) {
    t.OrdinalAccessors(
        name, TOrdSize::S32, [field](const C& c) { return static_cast<int64_t>(c.*field); },
        [field](C& c, int64_t v) {
          c.*field = static_cast<int32_t>(v);
          c.Invalidate();
        });
  };
  ord("Left", &plat::DlgControl::Left);
  ord("Top", &plat::DlgControl::Top);
  ord("Width", &plat::DlgControl::Width);
  ord("Height", &plat::DlgControl::Height);
  ord("Tag", &plat::DlgControl::Tag);
  t.OrdinalAccessors(
      "Visible", TOrdSize::U8, [](const C& c) { return int64_t{c.Visible()}; },
      [](C& c, int64_t v) { c.SetVisible(v != 0); });
  t.OrdinalAccessors(
      "Enabled", TOrdSize::U8, [](const C& c) { return int64_t{c.Enabled()}; },
      [](C& c, int64_t v) { c.SetEnabled(v != 0); });
  t.StringAccessors(
      "Hint", [](const C& c) { return c.Hint; }, [](C& c, const std::string& v) { c.Hint = v; });
  t.OrdinalAccessors(
      "ShowHint", TOrdSize::U8, [](const C& c) { return int64_t{c.ShowHint}; },
      [](C& c, int64_t v) { c.ShowHint = v != 0; });
  return t;
}
