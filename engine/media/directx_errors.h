// The media layer's exception classes: display, surfaces, pictures, sound, and the picture
// registries' restore handlers. All carry a message text only.
#pragma once

#include <string>

#include "platform/exception.h"

#define ZV_MEDIA_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                    \
  public:                                                       \
    explicit Name(const std::string& message) : Base(message) {} \
    const char* ClassName() const override { return #Name; }    \
  };

ZV_MEDIA_EXCEPTION(EDirectXError, plat::Exception)
ZV_MEDIA_EXCEPTION(EDirectDrawError, EDirectXError)
ZV_MEDIA_EXCEPTION(EDirectDrawSurfaceError, EDirectXError)
ZV_MEDIA_EXCEPTION(EDDrawSurfSysMem, EDirectDrawSurfaceError)
ZV_MEDIA_EXCEPTION(EPictureCollectionItemError, EDirectXError)
ZV_MEDIA_EXCEPTION(EDirectSoundError, EDirectXError)
ZV_MEDIA_EXCEPTION(EDirectSoundBufferError, EDirectXError)
ZV_MEDIA_EXCEPTION(ERestoreCallBack, plat::Exception)

#undef ZV_MEDIA_EXCEPTION
