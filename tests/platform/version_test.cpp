#include "platform/version.h"

#include <gtest/gtest.h>

// The registry path and the caption are built from these; an empty one would put the
// options under the registry root.
TEST(ProgramVersion, CarriesCompanyProductAndVersion) {
  const auto& v = plat::ProgramVersion();
  EXPECT_FALSE(v.company.empty());
  EXPECT_EQ(v.product, "Zarvelune3");
  EXPECT_EQ(v.version, "3.0.0");
}
