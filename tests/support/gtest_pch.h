// gtest's header, precompiled once for every test program (tests/CMakeLists.txt).
#include <gtest/gtest.h>
