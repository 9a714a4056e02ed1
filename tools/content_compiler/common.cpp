/*
 * Helpers shared by the archive builders: they convert text, set published properties from a
 * record, and render pictures and sounds to file bytes. Errors from the property setter and from
 * the picture and sound generators are raised again as SourceError with the record's place in
 * front, so that a message leads back to its source. BuildSounds renders the waves and lays out
 * the position table once; AddSounds can then put the same waves into each archive that needs
 * them.
 */
#include <algorithm>

#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "tools/content_compiler/compiler.h"
#include "tools/music_gen/composer.h"
#include "tools/picture_gen/pictures.h"
#include "tools/sound_gen/synth.h"

namespace content {

std::vector<std::vector<std::string>> ClassLists::AsLists() const {
  // Only the position in the result tells which list is which, so this order must be kept.
  return {Units, MapElements, Cursors, Effects, Interfaces};
}

std::string Cp1251(const std::string& utf8) { return plat::FromUtf8(utf8); }

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The length test leaves a backslash at the very end of the text as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void ApplyProperties(const Record& r, TPublished& target, const std::vector<std::string>& skip) {
  for (const auto& [key, value] : r.Values) {
    if (key.find('.') != std::string::npos) continue;
    if (std::find(skip.begin(), skip.end(), key) != skip.end()) continue;
    bool found = false;
    try {
      // Escapes are resolved before the conversion to the 8-bit character set. The setter gets
      // every value as text, whatever the type of the property.
      found = SetPropByPath(nullptr, target, key, TPropValue(Cp1251(Unescape(value))));
    } catch (const std::exception& e) {
      throw SourceError(r.Where() + key + "=" + value + ": " + e.what());
    }
    if (!found)
      throw SourceError(r.Where() + target.Published().ClassName() + " has no property " + key);
  }
}

namespace {

art::SheetLayout Layout(const Record& r) {
  art::SheetLayout l;
  // The Pattern and Lines keys win over the short ones, and the sheet keys below win over both:
  // PatternWidth=48 with sheet.w=96 draws frames 96 wide.
  l.frame_width = r.GetInt("PatternWidth", r.GetInt("w", 0));
  l.frame_height = r.GetInt("PatternHeight", r.GetInt("h", 0));
  l.columns = std::max(1, r.GetInt("LinesWidth", r.GetInt("cols", 1)));
  l.rows = std::max(1, r.GetInt("LinesHeight", r.GetInt("rows", 1)));
  if (r.Has("sheet.w")) l.frame_width = r.GetInt("sheet.w", l.frame_width);
  if (r.Has("sheet.h")) l.frame_height = r.GetInt("sheet.h", l.frame_height);
  if (r.Has("sheet.cols")) l.columns = r.GetInt("sheet.cols", l.columns);
  if (r.Has("sheet.rows")) l.rows = r.GetInt("sheet.rows", l.rows);
  return l;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

std::string RenderPicture(const Record& r) {
  auto params = r.WithPrefix("art.");
  // Texts drawn into pictures use the game's 8-bit character set (the pixel font's layout).
  for (auto& kv : params) kv.second = Cp1251(kv.second);
  // Set after the art values are collected, so the record's name replaces an art.name.
  params["name"] = r.Name;
  try {
    const std::string recipe = r.Need("art");
    art::Image img = art::RenderPicture(recipe, art::Params(params), Layout(r));
    // These four recipes are encoded by EncodeGlowBmp, all others by EncodeBmp.
    const bool light = recipe == "explosion" || recipe == "spark" || recipe == "aura" || recipe == "floor";
    return Bytes(light ? img.EncodeGlowBmp() : img.EncodeBmp());
  } catch (const art::PictureError& e) {
    throw SourceError(r.Where() + e.what());
  }
}

std::string RenderPicture8(const std::string& recipe, const std::map<std::string, std::string>& params,
                           int width, int height) {
  art::Image img = art::RenderPicture(recipe, art::Params(params), {width, height, 1, 1});
  return Bytes(img.EncodeBmp8());
}

Sounds BuildSounds(const std::vector<Record>& records) {
  Sounds s;
  // Without a bases record all seven stay 0; with one, group0 to group6 are all required.
  s.Bases.assign(7, 0);
  std::map<int, std::string> byPosition;
  for (const Record& r : records) {
    if (r.Kind == "bases") {
      for (int g = 0; g < 7; ++g) s.Bases[static_cast<size_t>(g)] = r.NeedInt("group" + std::to_string(g));
    } else if (r.Kind == "sound") {
      std::map<std::string, std::string> params = r.WithPrefix("");
      sfx::Sound snd;
      try {
        snd = sfx::Render(r.Need("synth"), params);
      } catch (const sfx::SoundError& e) {
        throw SourceError(r.Where() + e.what());
      }
      s.Waves.push_back({r.Name, Bytes(sfx::EncodeWave(snd))});
      // A sound may serve several wave positions ("at=3,13").
      std::string at = r.Need("at");
      size_t pos = 0;
      // The <= lets an empty list or a trailing comma through once more, so ParseInt is given the
      // empty piece instead of it being dropped.
      while (pos <= at.size()) {
        size_t comma = at.find(',', pos);
        std::string one = at.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int p = ParseInt(one, r.Where() + "at: ");
        if (byPosition.count(p)) throw SourceError(r.Where() + "wave position used twice: " + one);
        byPosition[p] = r.Name;
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    }
  }
  // The map is ordered, so its last key is the highest position; -1 leaves the name list empty. A
  // single sound at position 3 gives three Silence lines and then its own name.
  int last = byPosition.empty() ? -1 : byPosition.rbegin()->first;
  // Unassigned positions name a quiet tick so that every position resolves to an entry.
  for (int p = 0; p <= last; ++p) s.Names.push_back(byPosition.count(p) ? byPosition[p] : "Silence");
  // The quiet wave is added only when some position names it.
  if (std::find(s.Names.begin(), s.Names.end(), "Silence") != s.Names.end())
    s.Waves.push_back({"Silence", Bytes(sfx::EncodeWave(sfx::Render("silence", {})))});
  return s;
}

void AddSounds(TGPResourceBuilder& archive, const Sounds& sounds) {
  archive.AddGroup("Wav");
  for (const auto& [name, bytes] : sounds.Waves) archive.AddEntry("Wav", name, bytes);
}

}  // namespace content
