// Exceptions of the engine's stream formats (level streams, interface definitions, class
// lists). They carry only a message.
#pragma once

#include "platform/exception.h"

class EGPSrteamError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "EGPSrteamError"; }
};
class EFLReadHeder : public EGPSrteamError {
 public:
  using EGPSrteamError::EGPSrteamError;
  const char* ClassName() const override { return "EFLReadHeder"; }
};
class EFLReadTextures : public EGPSrteamError {
 public:
  using EGPSrteamError::EGPSrteamError;
  const char* ClassName() const override { return "EFLReadTextures"; }
};
class EFLInterfacesCreat : public EGPSrteamError {
 public:
  using EGPSrteamError::EGPSrteamError;
  const char* ClassName() const override { return "EFLInterfacesCreat"; }
};
