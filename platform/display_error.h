// The display and text layers' own error: a window, renderer, surface or font that cannot
// be made. The engine turns it into its DirectX-named errors where a caller expects those.
#pragma once

#include "platform/exception.h"

namespace plat {

class DisplayError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "DisplayError"; }
};

}  // namespace plat
