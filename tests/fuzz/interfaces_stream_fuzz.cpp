// Interface definitions from outside input. The first byte picks the form (bit 0: binary)
// and whether the rest is the whole definition (bit 1) or only what follows a good header
// and block count. A definition either builds widgets that all hang from the kernel or
// raises a stream exception and leaves the kernel as it was; nothing else may escape. What a
// text definition built is written again in both forms, and each reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/interface/interface.h"
#include "engine/interface/interfaces_stream.h"
#include "engine/resources/binary_io.h"
#include "engine/resources/stream_errors.h"

namespace {

void ClearKernel(TGPKernel& K) {
  while (K.GetChildCount() > 0) {
    TGPStructure* C = K.GetChild(0);
    K.RemoveChild(C);
    delete C;
  }
}

std::string Written(const std::vector<TGPInterface*>& Widgets, TBaseInterfacesStream::TForm Form) {
  plat::TMemoryStream M;
  WriteInterfaceDefinition(M, Widgets, Form);
  return M.Data();
}

struct TWorld {
  TWorld() {
    ResetKernelGuard();
    Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr);
    Handlers.Register<void(TGPStructure*)>("On_Link_Click", [](TGPStructure*) {});
    Handlers.Register<void(TGPStructure*, uint16_t&, TShiftState)>(
        "On_Link_Key", [](TGPStructure*, uint16_t&, TShiftState) {});
  }
  std::unique_ptr<TGPKernel> Kernel;
  THandlerRegistry Handlers;
};

TWorld& World() {
  static TWorld W;
  return W;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TWorld& W = World();
  const bool Binary = (data[0] & 1) != 0;
  const bool Whole = (data[0] & 2) != 0;
  std::string Bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!Whole) {
    TLevelStreamHeader H;
    H.Version = kInterfaceStreamVersion;
    uint8_t Raw[TLevelStreamHeader::kSize];
    H.Serialize(Raw);
    plat::TMemoryStream M;
    M.WriteBuffer(Raw, sizeof Raw);
    // The block count comes from the input's last byte.
    le::WriteInt32(M, Bytes.empty() ? 1 : static_cast<uint8_t>(Bytes.back()) % 8);
    le::WriteBytes(M, Bytes);
    Bytes = M.Data();
  }
  plat::TMemoryStream S(Bytes);
  TLevelStreamHeader Template;
  Template.Version = kInterfaceStreamVersion;
  try {
    auto R = Binary ? TBaseInterfacesStream::CreateFromBinary("", &S, &W.Handlers, W.Kernel.get(),
                                                              Template, plat::fmOpenReadWrite)
                    : TBaseInterfacesStream::CreateFromText("", &S, &W.Handlers, W.Kernel.get(),
                                                            Template, plat::fmOpenReadWrite);
    if (static_cast<size_t>(W.Kernel->GetChildCount()) != R->Widgets.size()) std::abort();
    if (!Binary) {
      using F = TBaseInterfacesStream::TForm;
      const std::string Text = Written(R->Widgets, F::Text);
      const std::string Bin = Written(R->Widgets, F::Binary);
      // What the writer wrote must read: any exception here is a fault.
      try {
        for (const std::string* Again : {&Text, &Bin}) {
          ClearKernel(*W.Kernel);
          plat::TMemoryStream S2(*Again);
          TLevelStreamHeader T2;
          T2.Version = kInterfaceStreamVersion;
          auto R2 = Again == &Text ? TBaseInterfacesStream::CreateFromText("", &S2, &W.Handlers,
                                                                           W.Kernel.get(), T2, 2)
                                   : TBaseInterfacesStream::CreateFromBinary("", &S2, &W.Handlers,
                                                                             W.Kernel.get(), T2, 2);
          if (Written(R2->Widgets, F::Text) != Text) std::abort();
        }
      } catch (...) {
        std::abort();
      }
    }
  } catch (const EGPSrteamError&) {
    if (W.Kernel->GetChildCount() != 0) std::abort();
  }
  // Each input starts from an empty kernel.
  ClearKernel(*W.Kernel);
  return 0;
}
