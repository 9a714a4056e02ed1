// The interpreter: one run of one section.
#include <algorithm>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/core/script.h"
#include "engine/resources/published.h"
#include "platform/delphi.h"
#include "platform/format.h"

namespace {

TGPKernel* ScriptKernelPtr = nullptr;
TGPHandle ScriptKernelHandle = 0;

// Every run with the runs it sets off (a split whose splinters run their birth sections, an
// object made whose script starts) shares one budget, so broken or hostile code cannot nest
// without end or take the tick hostage.
int32_t RunDepth = 0;
int32_t RunSteps = 0;

TGPKernel* KernelOfStructure(TGPStructure* S) {
  if (S == nullptr) return nullptr;
  if (auto* K = dynamic_cast<TGPKernel*>(S)) return K;
  return S->Kernel;  // a map's kernel is its Kernel field too
}

// The script kernel, fixed by the first script that names an object with a kernel.
TGPKernel* NoteKernel(TGPStructure* S) {
  if (TGPKernel* K = ScriptKernel()) return K;
  TGPKernel* K = KernelOfStructure(S);
  if (K != nullptr) {
    ScriptKernelPtr = K;
    ScriptKernelHandle = K->Handle();
  }
  return K;
}

class TScriptRun {
 public:
  TScriptRun(TGPCode& ACode, const TGPCodeLine& ALine) : C(ACode), L(ALine) {}

  void Run() {
    int32_t Op = 0;
    while (Word(Op)) {
      if (++RunSteps > ScriptLimits::MaxSteps) throw EScriptLimit("TGPCode: too many steps in one run");
      bool Whole = true;
      switch (Op) {
        case ScriptWord::Declare: Whole = Declare(); break;
        case ScriptWord::Phantom: Whole = Phantom(); break;
        case ScriptWord::Object: Whole = Object(); break;
        default: break;  // any other word is skipped
      }
      // An instruction cut short by the end of the section ends the section.
      if (!Whole) break;
    }
  }

  int32_t Position() const { return Pos; }

 private:
  bool Word(int32_t& W) {
    if (Pos >= L.Size) return false;
    W = L.Words[static_cast<size_t>(Pos++)];
    return true;
  }

  // int32 length, then the bytes packed four to a word, low byte first.
  bool String(std::string& S) {
    int32_t Len = 0;
    if (!Word(Len)) return false;
    if (Len < 0 || Len > ScriptWord::MaxString)
      throw EScriptError(plat::Format("TGPCode: a string of %d characters at word %d", {Len, Pos - 1}));
    const int32_t Words = (Len + 3) / 4;
    if (L.Size - Pos < Words) {
      Pos = L.Size;
      return false;
    }
    S.resize(static_cast<size_t>(Len));
    for (int32_t I = 0; I < Len; ++I) {
      const auto W = static_cast<uint32_t>(L.Words[static_cast<size_t>(Pos + I / 4)]);
      S[static_cast<size_t>(I)] = static_cast<char>((W >> (8 * (I % 4))) & 0xFF);
    }
    Pos += Words;
    return true;
  }

  TVariable& Var(int32_t Index) { return C.Variables[Index]; }

  // -1 and a literal word, or a variable number and a property name read from its object.
  bool Operand(int32_t& V) {
    int32_t First = 0;
    if (!Word(First)) return false;
    if (First == ScriptWord::Literal) return Word(V);
    std::string Prop;
    if (!String(Prop)) return false;
    V = C.GetValue(Var(First), Prop);
    return true;
  }

  bool Declare() {
    std::string Name;
    int32_t Type = 0;
    if (!String(Name) || !Word(Type)) return false;
    C.AddVariable(std::make_unique<TVariable>(std::move(Name), Type));
    return true;
  }

  // Binds the class and owner of a variable's phantoms or objects.
  void Bind(TVariable& V, int32_t OwnerVariable, int32_t IDClass) {
    TGPStructure* O = C.Resolve(Var(OwnerVariable).Data);
    V.IDClass = IDClass;
    V.Owner = TScriptRef::Of(O);
    NoteKernel(O);
  }

  // The live phantom of V, or a new one from the pool (nullptr when none can be had).
  TGPStructure* PhantomOf(TVariable& V, bool RestartLive) {
    if (TGPStructure* P = C.Resolve(V.Data)) {
      if (RestartLive) P->Restart();
      return P;
    }
    // A phantom needs an owner: without one it would be drawn by nobody and never recycled.
    TGPStructure* O = C.Resolve(V.Owner);
    TGPKernel* K = NoteKernel(O);
    if (O == nullptr || K == nullptr) return nullptr;
    TGPStructure* P = K->AllocStructure(1, O, V.IDClass, true, nullptr);
    V.Data = TScriptRef::Of(P);
    return P;
  }

  bool Phantom() {
    int32_t Sub = 0;
    if (!Word(Sub)) return false;
    switch (Sub) {
      case ScriptWord::PhantomBind: {
        int32_t V = 0, O = 0, Cls = 0;
        if (!Word(V) || !Word(O) || !Word(Cls)) return false;
        Bind(Var(V), O, Cls);
        return true;
      }
      case ScriptWord::PhantomParam: {
        int32_t V = 0, A = 0, B = 0;
        if (!Word(V) || !Operand(A) || !Operand(B)) return false;
        if (TGPStructure* P = PhantomOf(Var(V), true)) P->SetParam(A, B);
        return true;
      }
      case ScriptWord::PhantomAttach: {
        int32_t V = 0, T = 0, M = 0;
        if (!Word(V) || !Word(T) || !Word(M)) return false;
        TVariable& Target = Var(T);
        if (auto* P = dynamic_cast<TGPSprite*>(PhantomOf(Var(V), false))) P->SetAttachMode(C.Resolve(Target.Data), M);
        return true;
      }
      default:
        return true;
    }
  }

  bool Object() {
    int32_t Sub = 0;
    if (!Word(Sub)) return false;
    switch (Sub) {
      case ScriptWord::ObjectBind: {
        int32_t V = 0, First = 0, O = 0, Cls = 0;
        if (!Word(V) || !Word(First)) return false;
        if (First == ScriptWord::Literal) {
          if (!Word(O)) return false;
        } else {
          // Written as an operand with a property: the owner is that variable's object.
          std::string Prop;
          if (!String(Prop)) return false;
          O = First;
        }
        if (!Word(Cls)) return false;
        Bind(Var(V), O, Cls);
        return true;
      }
      case ScriptWord::ObjectParam: {
        int32_t V = 0, A = 0, B = 0;
        if (!Word(V) || !Operand(A) || !Operand(B)) return false;
        TVariable& Var_ = Var(V);
        TGPStructure* O = C.Resolve(Var_.Owner);
        TGPKernel* K = NoteKernel(O);
        if (O == nullptr || K == nullptr) return true;
        // The new object is not remembered by the variable.
        if (TGPStructure* Made = K->AllocStructure(2, O, Var_.IDClass, true, nullptr)) Made->SetParam(A, B);
        return true;
      }
      case ScriptWord::Split: {
        int32_t V = 0, Count = 0, E = 0, G = 0;
        if (!Word(V) || !Operand(Count) || !Operand(E) || !Operand(G)) return false;
        if (auto* O = dynamic_cast<TGPObject*>(C.Resolve(Var(V).Data)))
          O->Splinter(O, std::min(Count, ScriptLimits::MaxSplinters), {E, G});
        return true;
      }
      case ScriptWord::Sound: {
        int32_t V = 0, S = 0, P = 0, Q = 0;
        if (!Word(V) || !Operand(S) || !Operand(P) || !Operand(Q)) return false;
        Sound(C.Resolve(Var(V).Data), S, P, Q);
        return true;
      }
      default:
        return true;
    }
  }

  // Queues the emitter's sound number S (its class's list) at the emitter's centre.
  static void Sound(TGPStructure* Emitter, int32_t S, int32_t Loop, int32_t Restart) {
    int32_t X = 0, Y = 0;
    if (auto* O = dynamic_cast<TGPObject*>(Emitter)) {
      X = O->GetX();
      Y = O->GetY();
    } else if (auto* Sp = dynamic_cast<TGPSprite*>(Emitter)) {
      X = Sp->GetX();
      Y = Sp->GetY();
    } else {
      return;
    }
    TGPKernel* K = NoteKernel(Emitter);
    if (K == nullptr) return;
    const auto Index = static_cast<int16_t>(static_cast<uint16_t>(S & 0xFFFF));
    K->Commands.PutSound(Index, Emitter, X + Emitter->HalfWidth, Y + Emitter->HalfHeight, 1, Loop, Restart);
  }

  TGPCode& C;
  const TGPCodeLine& L;
  int32_t Pos = 0;
};

class TRunScope {
 public:
  TRunScope() {
    if (RunDepth == 0) RunSteps = 0;
    if (RunDepth >= ScriptLimits::MaxDepth) throw EScriptLimit("TGPCode: sections nested too deep");
    ++RunDepth;
  }
  ~TRunScope() { --RunDepth; }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;
};

}  // namespace

TGPKernel* ScriptKernel() {
  if (ScriptKernelPtr == nullptr) return nullptr;
  if (ResolveHandle(ScriptKernelHandle) != ScriptKernelPtr) {
    // The kernel was freed since: the next script names the new one.
    ScriptKernelPtr = nullptr;
    ScriptKernelHandle = 0;
  }
  return ScriptKernelPtr;
}

void ResetScriptKernel() {
  ScriptKernelPtr = nullptr;
  ScriptKernelHandle = 0;
}

int32_t TGPCode::GetValue(TVariable& Variable, std::string_view PropName) {
  Variable.PropName = std::string(PropName);
  if (Variable.VarType == vtInteger || Variable.VarType == vtReal || Variable.VarType == vtBoolean) return 0;
  auto* P = dynamic_cast<TPublished*>(Resolve(Variable.Data));
  if (P == nullptr) return 0;
  const TPropInfo* Info = P->Published().Find(PropName);
  if (Info == nullptr || !Info->GetOrd) return 0;
  if (Info->Kind != TPropKind::Integer && Info->Kind != TPropKind::Boolean && Info->Kind != TPropKind::Enumeration)
    return 0;
  return plat::Wrap32(Info->GetOrd(*P));
}

void TGPCode::ExecuteCodeLine(TGPCodeLine* Line) {
  if (Line == nullptr) return;
  TRunScope Scope;
  if (Running == 0) SelfRef = TScriptRef::Of(Owner);
  ++Running;
  struct TLeave {
    int32_t& N;
    ~TLeave() { --N; }
  } Leave{Running};
  TScriptRun R(*this, *Line);
  Line->Position = 0;
  try {
    R.Run();
  } catch (...) {
    Line->Position = R.Position();
    throw;
  }
  Line->Position = R.Position();
}
