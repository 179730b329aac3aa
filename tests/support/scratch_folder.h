// A fresh folder of the running test's own in the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace klvr::testing {

// Made by mkdtemp, so no two processes share one; named "<prefix>-<test>-XXXXXX" for whoever looks.
// A parameterised test's name holds '/', which would put the folder inside another that nobody
// removes, so it becomes '-'.
inline std::filesystem::path MakeScratchFolder(const std::string& prefix) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    std::string path = (std::filesystem::temp_directory_path() / (prefix + "-" + test + "-XXXXXX")).string();
    if (!::mkdtemp(path.data())) throw std::runtime_error("cannot make a scratch folder " + path);
    return path;
}

}  // namespace klvr::testing
