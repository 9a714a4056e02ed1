// Exception classes of the main form's start-up. Their class names are what the log prints.
// EFLReadHeder (class-name lists) comes from the resource streams.
#pragma once

#include "engine/resources/stream_errors.h"
#include "platform/exception.h"

// The declaring macro inherits constructors by the base's plain name.
using PlatException = plat::Exception;
ZV_DECLARE_EXCEPTION(EMainForm, PlatException);
ZV_DECLARE_EXCEPTION(EMainFormSystemInfo, PlatException);
