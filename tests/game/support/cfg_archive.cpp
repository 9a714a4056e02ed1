/*
 * Writes an archive file whose groups and entries follow the flags of a layout, and tells where an
 * entry's data lies in a finished file. WriteCfgArchive turns each configuration record into
 * bytes, has EncodeRecord put a checksummed header in front, and hands the result to the builder,
 * which writes everything in one go at the end. EntryOffset opens such a file afresh, so it needs
 * the write to have happened.
 */
#include "cfg_archive.h"

#include "engine/resources/archive.h"
#include "engine/resources/data_stream.h"
#include "engine/resources/level_stream.h"

std::string EncodeRecord(const std::vector<uint8_t>& data) {
  TDataRecordHeader h = TDataRecordHeader::ForSize(static_cast<int32_t>(data.size()));
  // The checksum covers the data alone, and must be set before the header is serialized, since raw
  // takes the header as it stands then.
  h.Checksum = NameHash16(data.data(), data.size());
  uint8_t raw[TDataRecordHeader::kSize];
  SerializeRecordHeader(h, raw);
  std::string out(reinterpret_cast<const char*>(raw), sizeof raw);
  out.append(data.begin(), data.end());
  return out;
}

void WriteCfgArchive(const std::string& path, const CfgArchiveLayout& layout) {
  TGPResourceBuilder b;
  b.AddGroup("Strings");
  b.AddEntry("Strings", "Title", "Zarvelune");
  if (layout.withInterface) {
    b.AddGroup("Forms");
    // A readable definition without panels: the program plays without menus.
    TLevelStreamHeader header;
    header.Version = kInterfaceStreamVersion;
    uint8_t raw[TLevelStreamHeader::kSize];
    header.Serialize(raw);
    std::string definition(reinterpret_cast<const char*>(raw), sizeof raw);
    definition.append(4, '\0');  // no blocks
    b.AddEntry("Forms", "GPInterface", definition);
  }
  if (layout.withCfgGroup) {
    b.AddGroup("Cfg");
    if (layout.withDataStream) {
      // The braces list 16 single characters; a quoted literal would end at its first zero byte.
      std::string header{16, 0, 0, 0, 3, 'Z', 'N', 'L', 0, 0, 0, 0, 0, 0, 0, 0};
      b.AddEntry("Cfg", "DataStream", header);
    }
    const auto cfg = layout.cfg.ToBytes();
    std::string gp = EncodeRecord({cfg.begin(), cfg.end()});
    // The header is already encoded, so its size and checksum still describe the whole record.
    // With 100 data bytes the record takes 124, and a room of 200 adds 76 zero bytes, while a room
    // of 50 cuts the data short.
    if (layout.gpCfgRoom != 0) gp.resize(layout.gpCfgRoom);
    b.AddEntry("Cfg", "GPCfg", gp);
    const auto keys = KeyAssignListToBytes(layout.keys);
    b.AddEntry("Cfg", "KeyAssignList", EncodeRecord({keys.begin(), keys.end()}));
    const TKeyChange id = IdentityKeyChange();
    b.AddEntry("Cfg", "KeyChange_Mouse", EncodeRecord({id.begin(), id.end()}));
    b.AddEntry("Cfg", "KeyChange_Joystick", EncodeRecord({id.begin(), id.end()}));
  }
  b.Write(path);
}

int32_t EntryOffset(const std::string& path, const std::string& group, const std::string& entry) {
  TGPResource archive(path, 64);
  TGPHashCollection* g = archive.GetGroup(group);
  // A missing group is answered here; for an entry missing from an existing group the answer is
  // GetOffset's own.
  return g ? g->GetOffset(entry) : -1;
}
