// Builds main archives with a "Cfg" group for the configuration tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/config_records.h"

struct CfgArchiveLayout {
  bool withCfgGroup = true;
  bool withDataStream = true;
  // Entry sizes; 0 = the exact room of the record (header + data).
  size_t gpCfgRoom = 0;
  bool withInterface = true;  // "Forms"/"GPInterface"
  TGPCfg cfg;
  TKeyAssignList keys{};
};

// The 24-byte record header and the data, as the settings writer stores them.
std::string EncodeRecord(const std::vector<uint8_t>& data);
// Writes the archive file.
void WriteCfgArchive(const std::string& path, const CfgArchiveLayout& layout);
// Offset of an entry's data in the archive file (-1 when missing).
int32_t EntryOffset(const std::string& path, const std::string& group, const std::string& entry);
