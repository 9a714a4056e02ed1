// gprinspect: a look inside resource archives.
//
//   gprinspect ARCHIVE                      groups and entries with offsets and sizes
//   gprinspect ARCHIVE GROUP ENTRY [KIND]   one entry, decoded (KIND: auto, hex, string,
//                                           strings, int, classlist, records, level, component)
//   gprinspect --file FILE [KIND]           a loose file, decoded the same way
//
// An entry's size is the distance to the next directory or entry start (the archive stores
// no lengths). Exit code 0 for a good file; 1 with a one-line reason for a damaged one;
// 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/binary_io.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/data_stream.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/string_list.h"

namespace {

// Marks faults in the data itself, which main turns into exit code 1. It is kept apart from
// std::invalid_argument, which stands for a wrong call and gives 2.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Text from the archives is in code page 1251 and is converted for printing. Command-line
// arguments are already treated as UTF-8 and are printed without this.
std::string U(const std::string& cp1251) { return plat::ToUtf8(cp1251); }

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

void HexDump(const std::string& bytes, size_t limit = 4096) {
  const size_t n = std::min(bytes.size(), limit);
  for (size_t row = 0; row < n; row += 16) {
    // A row needs 9 characters for the offset and 16 * 3 for the bytes, 57 in all, so the buffer
    // has room to spare.
    char line[100];
    int at = std::snprintf(line, sizeof line, "%08zx ", row);
    std::string text;
    for (size_t i = row; i < row + 16; ++i) {
      if (i < n) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %02x", b);
        text += b >= 32 && b < 127 ? static_cast<char>(b) : '.';
      } else {
        // A short last row is padded with blanks as wide as a byte, which keeps its text column in
        // line with the rows above.
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), "   ");
      }
    }
    Print(std::string(line) + "  " + text);
  }
  if (bytes.size() > n) Print("... " + std::to_string(bytes.size() - n) + " more bytes");
}

// Picks a decoder from the strongest evidence to the weakest: signatures in the bytes, then known
// group and entry names, then a plausible string length. A loose file comes with empty names, so
// only its bytes decide.
std::string Guess(const std::string& group, const std::string& entry, const std::string& bytes) {
  if (bytes.compare(0, 5, std::string("GP_R\0", 5)) == 0) return "classlist";
  if (bytes.size() >= 12 && bytes.compare(0, 4, "\x03ZNL") == 0) return "level";
  // Here the signature follows a four-byte size, while a level set starts with it. The size test
  // must come first, as compare throws when its start lies past the end of the string.
  if (bytes.size() >= 8 && bytes.compare(4, 4, "\x03ZNL") == 0) return "records";
  if (group == "Cfg") return "records";
  if (group == "Subjects") return "level";
  if (group.rfind("Classes_", 0) == 0 || group == "GeneralObject_Unit" || group == "Cursors")
    return "component";
  if (group == "Strings" &&
      (entry == "ListWave" || entry == "MIDI_List" || entry == "Script_Interface"))
    return "strings";
  if (bytes.size() >= 4) {
    const int32_t n = le::GetInt32(reinterpret_cast<const uint8_t*>(bytes.data()));
    // The first four bytes are taken as a length that must be positive and fit in the bytes given:
    // 5 needs at least 9 bytes. Anything else is shown as hex.
    if (n >= 0 && static_cast<size_t>(n) + 4 <= bytes.size() && n > 0) return "string";
  }
  return "hex";
}

// TLevelStream works on a TMissionStream. A stream of another type is copied whole, not just from
// the current position, so that positions mean the same in the copy, and the copy is then moved to
// where the source stood. The copy is declared before the level stream because it must outlive it.
void DecodeLevel(plat::TStream& stream, const std::string& name) {
  auto* mission = dynamic_cast<TMissionStream*>(&stream);
  std::unique_ptr<TMissionStream> wrapped;
  if (mission == nullptr) {
    const int64_t at = stream.Position();
    std::string all(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.Read(all.data(), stream.Size());
    wrapped = std::make_unique<TMissionStream>(std::make_unique<plat::TMemoryStream>(all));
    wrapped->SetPosition(at);
    mission = wrapped.get();
  }
  TLevelStreamHeader header;
  TLevelStream levels(name, mission, header, plat::fmOpenRead);
  // The status is checked before the game record is touched, since the lines below dereference it.
  if (levels.Status != 0) throw Damaged("level stream header refused (magic or version)");
  const auto& g = *levels.GameRecord();
  Print("level set '" + U(g.Name) + "', version " + std::to_string(levels.Version) +
        ", class archive '" + U(header.ClassArchiveName()) + "'");
  Print("  field " + std::to_string(g.FieldWidth) + " x " + std::to_string(g.FieldHeight) +
        ", origin " + std::to_string(g.MapOriginX) + "," + std::to_string(g.MapOriginY) +
        ", script interface " + std::to_string(g.InterfaceFromScript) + ", panels " +
        std::to_string(g.Panels.size()) + ", lines " + std::to_string(g.Lines.size()));
  for (const auto& p : g.Panels)
    Print("  panel " + std::to_string(p.IDClass) + " '" + U(p.Name) + "' children " +
          std::to_string(p.Children.size()));
  for (int32_t i = 0; i < levels.GetLevelCount(); ++i) {
    const auto& e = levels.Table()->GetEntry(i);
    // The table entry gives only key, flag and offset; the chances, nations and elements come from
    // the level, so each one is loaded in turn.
    auto level = levels.LoadLevel(i);
    std::string nations;
    // Each nation is listed as key:count, so " 2:15" means 15 under key 2.
    for (const auto& n : level->Nations.Nations)
      nations += " " + std::to_string(n.Key) + ":" + std::to_string(n.GetCount());
    Print("  level " + std::to_string(i) + " key " + std::to_string(e.Key) + " flag " +
          std::to_string(e.Flag) + " at " + std::to_string(e.Offset) + ": prize " +
          std::to_string(level->PrizeChance) + "%, spawn " + std::to_string(level->SpawnChance) +
          "%, nations" + nations + ", elements " + std::to_string(level->Elements.size()));
  }
}

// Shows either the header of a record stream or a single record. The header is tested first
// because it is recognised from 8 bytes, while a record needs its full 24-byte header.
void DecodeRecords(plat::TStream& stream) {
  const std::string head = le::ReadBytes(stream, std::min<int64_t>(le::Remaining(stream), 24));
  const auto* p = reinterpret_cast<const uint8_t*>(head.data());
  if (head.size() >= 8 && head.compare(4, 4, "\x03ZNL") == 0) {
    Print("record stream header (size " + std::to_string(le::GetInt32(p)) + ")");
    return;
  }
  if (head.size() < 24) throw Damaged("record cut short");
  const TDataRecordHeader h = DeserializeRecordHeader(p);
  if (h.HeaderSize != 24)
    throw Damaged("record header size " + std::to_string(h.HeaderSize) + ", not 24");
  // The size comes from the file, so it is checked against the bytes left after the header before
  // anything is read. The limit is the end of the stream, not of the archive entry.
  if (h.DataSize < 0 || h.DataSize > le::Remaining(stream)) throw Damaged("record data cut short");
  const std::string data = le::ReadBytes(stream, h.DataSize);
  // Only the low byte of the flag decides whether the checksum counts.
  const bool checked = (h.CheckFlag & 0xFF) != 0;
  Print("record id " + std::to_string(h.ID) + ", " + std::to_string(h.DataSize) +
        " bytes, checksum " +
        (checked ? (NameHash16(data) == h.Checksum ? "good" : "BAD") : "not used"));
  HexDump(data);
  // Thrown only after the dump, so the bytes of a bad record can still be looked at.
  if (checked && NameHash16(data) != h.Checksum) throw Damaged("record checksum mismatch");
}

// LoadClassLists fills lists that ClassNames then hands out by kind, so the load has to come
// first. The titles are matched to TClassListKind by number and must keep the order of its values
// 0 to 4.
void DecodeClassLists(plat::TStream& stream) {
  LoadClassLists({}, &stream);
  const char* titles[] = {"units", "map elements", "cursors", "effects", "interface elements"};
  for (int k = 0; k < 5; ++k) {
    const auto& list = ClassNames(static_cast<TClassListKind>(k));
    Print(std::string(titles[k]) + ":");
    // Class numbers start at 1. Empty slots are skipped but still counted, so the numbers printed
    // are the real ones.
    for (int32_t n = 1; n <= list.Capacity(); ++n)
      if (!list.Name(n).empty()) Print("  " + std::to_string(n) + " " + U(list.Name(n)));
  }
}

// Reads component records one after another until the end position or the sixth record. The end is
// tested only between records, so the last one may read past it.
void DecodeComponents(plat::TStream& stream, int64_t end) {
  int count = 0;
  while (stream.Position() < end) {
    const TComponentRecord r = TComponentReader(stream).ReadRecord();
    std::printf("%s", U(DescribeComponent(r)).c_str());
    if (++count == 6) break;  // a unit class holds six slides; more would be the next entry
  }
}

// Shows the data at the stream's current position in the given kind. The size limits only the hex
// and component kinds; the other decoders find their end from the data. The name serves the level
// decoder alone, and "auto" must already have been replaced by a real kind.
void Decode(plat::TStream& stream, int64_t size, const std::string& kind, const std::string& name) {
  const int64_t start = stream.Position();
  const std::string bytes = le::ReadBytes(stream, std::min<int64_t>(size, le::Remaining(stream)));
  // Reading the bytes for the hex dump moved the stream, and the other decoders need it back at
  // the start of the data.
  stream.SetPosition(start);
  if (kind == "hex") {
    HexDump(bytes);
  } else if (kind == "string") {
    Print("'" + U(ReadLongString(stream)) + "'");
  } else if (kind == "strings") {
    plat::TStringList list;
    ReadStringList(stream, list);
    for (int32_t i = 0; i < list.Count(); ++i) Print(U(list[i]));
  } else if (kind == "int") {
    Print(std::to_string(le::ReadInt32(stream)));
  } else if (kind == "classlist") {
    DecodeClassLists(stream);
  } else if (kind == "records") {
    DecodeRecords(stream);
  } else if (kind == "level") {
    DecodeLevel(stream, name);
  } else if (kind == "component") {
    DecodeComponents(stream, start + size);
  } else {
    throw std::invalid_argument("unknown kind '" + kind + "'");
  }
}

// Prints the directory as it goes, so the lines before a damaged spot are still shown when Damaged
// is thrown.
int ListArchive(TGPResource& archive) {
  Print("archive " + archive.FileName() + ": directory " +
        std::to_string(archive.Header.DirectoryLength) + " bytes, status " +
        std::to_string(archive.Status));
  if (archive.Status != 0)
    throw Damaged("archive header or directory is damaged (status " +
                  std::to_string(archive.Status) + ")");
  // The archive stores no lengths, so a cut file shows only as entries that start at or
  // past its end: the game's reader finds nothing there.
  const int64_t fileSize = archive.Size();
  auto& top = archive.Directory();
  for (int32_t i = 0; i < top.ItemCount(); ++i) {
    const auto& group = top.Item(i);
    Print("group '" + U(group.Name()) + "' at " + std::to_string(group.Offset));
    const TGPHashCollection* sub = archive.GetGroup(group.Name());
    if (sub == nullptr)
      throw Damaged("sub-directory of group '" + U(group.Name()) + "' is damaged");
    for (int32_t k = 0; k < sub->ItemCount(); ++k) {
      const auto& e = sub->Item(k);
      // An entry that starts exactly at the end is refused too: in a 5000-byte file, offset 5000
      // has no byte to read.
      if (e.Offset >= fileSize)
        throw Damaged("entry '" + U(e.Name()) + "' of group '" + U(group.Name()) + "' starts at " +
                      std::to_string(e.Offset) + ", past the end of the " +
                      std::to_string(fileSize) + "-byte file (the archive is cut short)");
      Print("  " + U(e.Name()) + "  offset " + std::to_string(e.Offset) + "  size " +
            std::to_string(archive.RoomAt(e.Offset)));
    }
  }
  return 0;
}

// Chooses between a loose file, an archive listing and a single entry by the arguments. It returns
// 0 or throws; main picks the exit code from the exception's type.
int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty())
    throw std::invalid_argument(
        "usage: gprinspect ARCHIVE [GROUP ENTRY [KIND]] | --file FILE [KIND]");
  if (args[0] == "--file") {
    if (args.size() < 2) throw std::invalid_argument("--file needs a file name");
    plat::TFileStream file(args[1], plat::fmOpenRead | plat::fmShareDenyNone);
    const std::string kind = args.size() > 2 ? args[2] : "auto";
    // A sample of up to 64 bytes is enough for Guess; the stream is rewound so that decoding
    // starts at the first byte.
    const std::string bytes = le::ReadBytes(file, std::min<int64_t>(file.Size(), 64));
    file.SetPosition(0);
    Decode(file, file.Size(), kind == "auto" ? Guess({}, {}, bytes) : kind, args[1]);
    return 0;
  }
  TGPResource archive(args[0], plat::fmOpenRead | plat::fmShareDenyNone);
  // The listing comes before the status check below because ListArchive prints the status of a
  // damaged archive before refusing it.
  if (args.size() == 1) return ListArchive(archive);
  if (args.size() < 3) throw std::invalid_argument("an entry needs GROUP and ENTRY");
  if (archive.Status != 0)
    throw Damaged("archive header or directory is damaged (status " +
                  std::to_string(archive.Status) + ")");
  // Names in the archive are in code page 1251, so the arguments are converted for the search; the
  // messages use the arguments as typed.
  const std::string group = plat::FromUtf8(args[1]), entry = plat::FromUtf8(args[2]);
  if (!archive.Locate(group, entry)) {
    // Locate fails for two reasons: a status set by now means a damaged sub-directory (exit code
    // 1), otherwise the name is simply not there (exit code 2).
    if (archive.Status != 0) throw Damaged("sub-directory of group '" + args[1] + "' is damaged");
    throw std::invalid_argument("no entry " + args[1] + "/" + args[2]);
  }
  // After a successful Locate the archive stands at the entry's start, which is kept here because
  // taking the sample moves it.
  const int64_t at = archive.Position();
  const int64_t size = archive.RoomAt(at);
  archive.SetPosition(at);
  const std::string head = le::ReadBytes(archive, std::min<int64_t>(size, 64));
  archive.SetPosition(at);
  const std::string kind = args.size() > 3 ? args[3] : "auto";
  Print(args[1] + "/" + args[2] + " at " + std::to_string(at) + ", " + std::to_string(size) +
        " bytes");
  Decode(archive, size, kind == "auto" ? Guess(group, entry, head) : kind, args[0]);
  return 0;
}

}  // namespace

// Turns each kind of failure into one line on stderr and an exit code.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "gprinspect: %s\n", e.what());
    return 2;
  } catch (const Damaged& e) {
    std::fprintf(stderr, "gprinspect: damaged: %s\n", e.what());
    return 1;
  } catch (const plat::EFOpenError& e) {
    // A file that cannot be opened counts as a wrong call, not as damage. This handler has to stay
    // above the general plat::Exception one, which reports failures while reading as damaged data.
    std::fprintf(stderr, "gprinspect: %s\n", plat::ToUtf8(e.Message()).c_str());
    return 2;
  } catch (const plat::Exception& e) {
    std::fprintf(stderr, "gprinspect: damaged: %s: %s\n", e.ClassName(),
                 plat::ToUtf8(e.Message()).c_str());
    return 1;
  }
}
