// A password stored as the configuration dialog stores it, for tests that run klvr as a process.
#pragma once

namespace klvr::testing {

inline constexpr const char* kTestPassword = "pw";
// "Sight" for kTestPassword, in the whole form.
inline constexpr const char* kTestSight =
    "$whole$argon2id$v=19$m=65536,t=2,p=1$w/SVMujXrJBghFyALWp9xQ$n4uD0stqCagtDBysJJp6I2wg95itE1dsYPw4JGoFmio";

}  // namespace klvr::testing
