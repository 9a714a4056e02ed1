/*
 * Checks that exceptions declared with the macro keep their message and class name when caught
 * through a base class, and that a bad list index raises the expected error.
 */
#include "platform/exception.h"

#include <gtest/gtest.h>

namespace {

// Two levels, so that a test can catch at the root and in between.
ZV_DECLARE_EXCEPTION(EGPTestError, plat::Exception);
ZV_DECLARE_EXCEPTION(EGPDerived, EGPTestError);

TEST(Exception, CarriesMessageAndItsOwnClassName) {
  try {
    throw EGPDerived("broken level");
  } catch (const plat::Exception& e) {
    // The name belongs to the thrown object, not to the type in the catch clause.
    EXPECT_STREQ(e.ClassName(), "EGPDerived");
    EXPECT_EQ(e.Message(), "broken level");
    EXPECT_STREQ(e.what(), "broken level");
  }
  try {
    throw EGPDerived("x");
  } catch (const EGPTestError& e) {  // caught by its base class
    EXPECT_STREQ(e.ClassName(), "EGPDerived");
  }
  EXPECT_STREQ(plat::Exception("m").ClassName(), "Exception");
  EXPECT_STREQ(plat::EFOpenError("m").ClassName(), "EFOpenError");
  plat::Exception e("a");
  e.SetMessage("b");
  EXPECT_EQ(e.Message(), "b");
}

TEST(Exception, ListIndexErrorText) {
  try {
    plat::RaiseListIndexError(-3);
  } catch (const plat::EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-3)");
    EXPECT_STREQ(e.ClassName(), "EListError");
  }
}

}  // namespace
