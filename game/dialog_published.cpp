/*
 * Lets a control's font be read and written by property name, each accessor pair working directly
 * on the font the wrapper refers to.
 */
#include "game/dialog_published.h"

const TPublishedClass& TPublishedFont::Table() {
  // Built on the first call and then shared: the accessors capture nothing and receive the object
  // as an argument, so one table serves every font wrapper. The setters store the value without
  // requesting a repaint.
  static const TPublishedClass table =
      TPublishedTable<TPublishedFont>("TFont")
          .OrdinalAccessors(
              "Charset", TOrdSize::U8, [](const TPublishedFont& f) { return int64_t{f.Font.charset}; },
              [](TPublishedFont& f, int64_t v) { f.Font.charset = static_cast<uint8_t>(v); })
          .OrdinalAccessors(
              "Height", TOrdSize::S32, [](const TPublishedFont& f) { return int64_t{f.Font.height}; },
              [](TPublishedFont& f, int64_t v) { f.Font.height = static_cast<int32_t>(v); })
          .OrdinalAccessors(
              "Color", TOrdSize::S32, [](const TPublishedFont& f) { return int64_t{f.Font.color}; },
              [](TPublishedFont& f, int64_t v) { f.Font.color = static_cast<uint32_t>(v); })
          .StringAccessors(
              "Name", [](const TPublishedFont& f) { return f.Font.face; },
              [](TPublishedFont& f, const std::string& v) { f.Font.face = v; })
          .Build();
  return table;
}
