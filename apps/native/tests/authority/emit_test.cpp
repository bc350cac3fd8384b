#include <gtest/gtest.h>

#include "authority_json.hpp"
#include "config/authority/command_authority.hpp"
#include "emit_fixture.hpp"

namespace tessavondri {
namespace {

// Here build_command_authority() is the code written from the fixture.
TEST(EmittedAuthority, RebuildsEveryValueOfTheTableItWasWrittenFrom) {
  EXPECT_EQ(testing::authority_json(build_command_authority()), testing::authority_json(testing::fixture_authority()));
}

}  // namespace
}  // namespace tessavondri
