/*
 * Gives every test one global token environment, registered with gtest the first time Tokens() is
 * called.
 */
#include "TokenFixture.h"

namespace qtest {

TokenEnvironment& Tokens() {
    static TokenEnvironment* environment =
        static_cast<TokenEnvironment*>(::testing::AddGlobalTestEnvironment(new TokenEnvironment));
    return *environment;
}

}  // namespace qtest
