// The interface of the activation tests' in-process server.
#pragma once

#include "platform/com.h"

// {6B1D3C2A-0F4E-4B8A-9C11-2E7A5D9F0B31}
constexpr plat::CLSID CLSID_TestCalc = {0x6B1D3C2A, 0x0F4E, 0x4B8A, {0x9C, 0x11, 0x2E, 0x7A, 0x5D, 0x9F, 0x0B, 0x31}};
// {6B1D3C2B-0F4E-4B8A-9C11-2E7A5D9F0B31}
constexpr plat::IID IID_ITestCalc = {0x6B1D3C2B, 0x0F4E, 0x4B8A, {0x9C, 0x11, 0x2E, 0x7A, 0x5D, 0x9F, 0x0B, 0x31}};

// Calls cross the module boundary through this function table, so the order of the methods is part
// of the contract; the protected destructor makes clients use Release instead of delete.
class ITestCalc : public plat::IUnknown {
 public:
  virtual int32_t Add(int32_t a, int32_t b) = 0;
  virtual int32_t LiveObjects() = 0;

 protected:
  ~ITestCalc() = default;
};
