// Base of the program's own exception classes. Every exception carries its message and the
// class name the log prints ("Class %S with message '%S'."); messages are Windows-1251 bytes
// like all program text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace plat {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string message_;
};

}  // namespace plat

// Declares `Name` deriving from `Base` whose ClassName() is "Name", e.g.
//   ZV_DECLARE_EXCEPTION(EGPError, plat::Exception);
#define ZV_DECLARE_EXCEPTION(Name, Base)                                  \
  class Name : public Base {                                              \
   public:                                                                \
    explicit Name(std::string message) : Base(std::move(message)) {}      \
    const char* ClassName() const override { return #Name; }              \
  }

namespace plat {

// Delphi's standard classes that the program raises or catches.
ZV_DECLARE_EXCEPTION(ERangeError, Exception);      // checked narrowing, index out of range
ZV_DECLARE_EXCEPTION(EConvertError, Exception);    // Format argument mismatch, bad number text
ZV_DECLARE_EXCEPTION(EStringListError, Exception); // string list index / duplicates
ZV_DECLARE_EXCEPTION(EInOutError, Exception);      // file I/O
ZV_DECLARE_EXCEPTION(EStreamError, Exception);     // stream base
ZV_DECLARE_EXCEPTION(EFOpenError, EStreamError);   // file stream cannot open its file
ZV_DECLARE_EXCEPTION(EFCreateError, EStreamError); // file stream cannot create its file
ZV_DECLARE_EXCEPTION(EReadError, EStreamError);    // ReadBuffer past the end
ZV_DECLARE_EXCEPTION(EWriteError, EStreamError);   // WriteBuffer short write
ZV_DECLARE_EXCEPTION(ERegistryException, Exception);  // registry store failures
ZV_DECLARE_EXCEPTION(EListError, Exception);       // list index of the class library's lists

// Raises EListError "List index out of bounds (%d)".
[[noreturn]] void RaiseListIndexError(int64_t index);

}  // namespace plat
