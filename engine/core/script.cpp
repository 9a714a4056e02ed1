// The script's data: vocabulary, variables, sections and the "_CPC" loader.
#include "engine/core/script.h"

#include <cctype>
#include <cstring>

#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/resources/archive.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace {

constexpr std::string_view Sections[ScriptSectionCount + 1] = {
    "",          "VAR",       "ONCREATE",          "ONMOVEENTER",      "ONMOVEEXIT",
    "ONROTATELEFT", "ONROTATERIGHT", "ONENLARGEVELOCITY", "ONREDUCEVELOCITY", "ONCARRION",
    "ONVISIBLE", "ONCOLLISION", "ONBIRTH",           "ONMODIFICATION"};
constexpr std::string_view Types[8] = {"",     "INTEGER", "REAL",       "STRING",
                                       "BOOLEAN", "CHAR", "TGPPHANTOM", "TGPOBJECT"};
constexpr char Signature[4] = {'_', 'C', 'P', 'C'};
constexpr const char* SignatureError = "TGPCode.LoadFromFile (Signature - Erroe)";
constexpr const char* TruncatedError = "TGPCode.LoadFromFile (Truncated)";

// Little-endian words of a loaded file, read front to back.
class TWordReader {
 public:
  explicit TWordReader(std::string_view Bytes) : B(Bytes) {}
  int32_t Next() {
    if (B.size() - At < 4) throw EScriptError(TruncatedError);
    uint32_t W = 0;
    for (int I = 3; I >= 0; --I) W = (W << 8) | static_cast<uint8_t>(B[At + static_cast<size_t>(I)]);
    At += 4;
    return static_cast<int32_t>(W);
  }
  size_t WordsLeft() const { return (B.size() - At) / 4; }

 private:
  std::string_view B;
  size_t At = 4;  // past the signature
};

}  // namespace

std::string_view SectionName(int32_t Section) {
  if (Section < 1 || Section > ScriptSectionCount) return {};
  return Sections[Section];
}

int32_t TypeOfName(std::string_view Text) {
  std::string U(Text);
  for (char& C : U) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  for (int32_t T = 1; T <= 7; ++T)
    if (U == Types[T]) return T;
  return -1;
}

TGPStructure* TScriptRef::Live() const {
  if (Ptr == nullptr) return nullptr;
  return ResolveHandle(Handle) == Ptr ? Ptr : nullptr;
}

// ---- variables ----

TVariable::TVariable(std::string AName, int32_t AVarType) : Name(std::move(AName)), VarType(AVarType) {
  switch (VarType) {
    case vtInteger: Size = 4; break;
    case vtReal: Size = 8; break;
    case vtBoolean: Size = 1; break;
    default: Size = 0; break;
  }
}

TVariable& TVariableList::operator[](int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return *Items[static_cast<size_t>(Index)];
}

int32_t TVariableList::IndexOf(std::string_view Name) const {
  for (size_t I = 0; I < Items.size(); ++I)
    if (Items[I]->Name == Name) return static_cast<int32_t>(I);
  return -1;
}

TVariable& TVariableList::AddVariable(std::unique_ptr<TVariable> V) {
  if (IndexOf(V->Name) >= 0) throw EAbort("Repeated name");
  Items.push_back(std::move(V));
  return *Items.back();
}

// ---- sections ----

TGPCodeLine::TGPCodeLine(TVariableList* AVariables, int32_t ACapacity)
    : Variables(AVariables), Words(static_cast<size_t>(ACapacity > 0 ? ACapacity : 0), 0) {}

void BindEventTable(TEventCodeTable& Table, const TGPCode* Script) {
  if (Table.Bound) return;
  Table.Bound = true;
  for (int32_t S = 1; S <= ScriptSectionCount; ++S)
    Table.Entries[static_cast<size_t>(S)] = Script != nullptr ? Script->GetSection(S) : nullptr;
}

void RunCodeLine(TGPCode* Script, TGPCodeLine* Line) {
  if (Script != nullptr) Script->ExecuteCodeLine(Line);
}

// ---- the script ----

TGPCode::TGPCode(TGPStructure* AOwner, TGPKernel* AKernel) : Owner(AOwner) {
  // Their indices are fixed: compiled code names SELF 0, KERNEL 1, MYNATION 2, MAP 3.
  if (Owner != nullptr) {
    const int32_t T = TypeOfName(Owner->ClassName());
    TVariable& Self = AddVariable(std::make_unique<TVariable>("SELF", T < 0 ? 0 : T));
    Self.Data = TScriptRef::Of(Owner);
  }
  if (AKernel != nullptr) {
    AddVariable(std::make_unique<TVariable>("KERNEL", vtBuiltIn)).Data = TScriptRef::Of(AKernel);
    // The kernel's own nation is never set.
    AddVariable(std::make_unique<TVariable>("MYNATION", vtBuiltIn));
    AddVariable(std::make_unique<TVariable>("MAP", vtBuiltIn)).Data = TScriptRef::Of(AKernel->Map);
  }
}

TGPCodeLine* TGPCode::GetLine(std::string_view SectionText) const {
  for (const auto& [Name, Line] : Sections)
    if (Name == SectionText) return Line.get();
  return nullptr;
}

TGPStructure* TGPCode::Resolve(const TScriptRef& Ref) const {
  if (Ref.Ptr == nullptr) return nullptr;
  // The script's own object comes back from its pool with a new handle: it is itself as long
  // as its handle of this run is live (and always between runs: the script lives with it).
  if (Ref.Ptr == Owner) return Running > 0 ? SelfRef.Live() : Owner;
  return Ref.Live();
}

void TGPCode::RunStartup() {
  if (Started) return;
  Started = true;
  ExecuteCodeLine(GetLine("VAR"));
  ExecuteCodeLine(GetLine("ONCREATE"));
}

void TGPCode::LoadFromFile(TGPKernel* AKernel, const std::string& FileName) {
  Sections.clear();
  std::string Bytes;
  if (AKernel != nullptr && AKernel->ClassArchive != nullptr) {
    // The entry is the bare name: no folder, and the four characters from its first dot cut.
    std::string Entry = plat::ExtractFileName(FileName);
    if (const size_t Dot = Entry.find('.'); Dot != std::string::npos) Entry.erase(Dot, 4);
    std::unique_ptr<plat::TStream> S = AKernel->ClassArchive->OpenEntry("Code_Unit", Entry);
    if (S == nullptr) return;
    Bytes.resize(static_cast<size_t>(S->Size() > 0 ? S->Size() : 0));
    Bytes.resize(static_cast<size_t>(S->Read(Bytes.data(), static_cast<int64_t>(Bytes.size()))));
  } else {
    plat::TFileStream F(FileName, plat::fmOpenRead);
    const int64_t N = F.Size();
    Bytes.resize(static_cast<size_t>(N > 0 ? N : 0));
    Bytes.resize(static_cast<size_t>(F.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()))));
  }
  LoadFromBytes(Bytes);
}

void TGPCode::LoadFromBytes(std::string_view Bytes) {
  Sections.clear();
  if (Bytes.size() < 4 || std::memcmp(Bytes.data(), Signature, 4) != 0) throw plat::Exception(SignatureError);
  // Read whole before anything is replaced: a broken file leaves no half script.
  TWordReader R(Bytes);
  decltype(Sections) Loaded;
  const int32_t N = R.Next();
  for (int32_t I = 0; I < N; ++I) {
    const int32_t S = R.Next();
    const int32_t W = R.Next();
    if (W < 0 || static_cast<size_t>(W) > R.WordsLeft()) throw EScriptError(TruncatedError);
    auto Line = std::make_unique<TGPCodeLine>(&Variables, W);
    for (int32_t K = 0; K < W; ++K) Line->Words[static_cast<size_t>(K)] = R.Next();
    Line->Size = W;
    const std::string_view Name = SectionName(S);
    // A section without a name has no event to run it.
    if (Name.empty()) continue;
    // A section given twice: the later one counts.
    bool Replaced = false;
    for (auto& [Known, Old] : Loaded)
      if (Known == Name) {
        Old = std::move(Line);
        Replaced = true;
        break;
      }
    if (!Replaced) Loaded.emplace_back(std::string(Name), std::move(Line));
  }
  Sections = std::move(Loaded);
}
