// The parameter columns of the export statement, and the version fix's part in them.
#include "export/export_statement.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace histconv::testing {
namespace {

TEST(ParameterColumnsTest, TheVersionFixRepointsIPumpAlone) {
  const std::vector<ContextItem> items{{"iPump", 3}, {"temp", 4}, {"iPumpX", 5}, {"ipump", 6}};
  EXPECT_EQ(ParameterColumns(items, std::nullopt), "p3,p4,p5,p6");
  EXPECT_EQ(ParameterColumns(items, 2), "p2,p4,p5,p6");
  EXPECT_EQ(ParameterColumns({{"neg", -5}, {"x", 1}}, std::nullopt), "[p-5],p1");
  // A re-pointed item no longer needs an id of its own.
  EXPECT_EQ(ParameterColumns({{"iPump", std::nullopt}}, 2), "p2");
  EXPECT_THROW(ParameterColumns({{"iPump", std::nullopt}}, std::nullopt), Error);
  EXPECT_THROW(ParameterColumns({{"temp", std::nullopt}, {"iPump", 3}}, 2), Error);
  EXPECT_THROW(ParameterColumns({}, 2), Error);
}

}  // namespace
}  // namespace histconv::testing
