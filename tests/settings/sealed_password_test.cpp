// The sealed copy of the stored password the lock and its prompt check against.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "settings/sealed_password.h"

namespace {

using klvr::ReadSealedPassword;
using klvr::SealedPassword;
using klvr::SealPassword;

TEST(SealedPasswordTest, KeepsTheValueAndTheMaskTogether) {
    struct Case {
        std::string sight;
        uint8_t mask;
    };
    const std::vector<Case> cases = {
        {"0", 1}, {"0", 0}, {std::string("\xe4\x00\xff", 3), 0xA5}, {"$whole$argon2id$v=19$m=65536,t=2,p=1$x$y", 0xFF},
        {std::string(4095, 'x'), 7},
    };
    for (const Case& c : cases) {
        const int fd = SealPassword(c.sight, c.mask);
        ASSERT_GE(fd, 0) << c.sight.size();
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        SealedPassword read;
        ASSERT_TRUE(ReadSealedPassword(fd, read));
        EXPECT_EQ(read.sight, c.sight);
        EXPECT_EQ(read.legacyMask, c.mask);
        // Nothing changes it once sealed, not even through its own descriptor.
        EXPECT_EQ(pwrite(fd, "9", 1, 0), -1);
        EXPECT_EQ(pwrite(fd, "9", 1, off_t(c.sight.size() + 1)), -1);
        EXPECT_NE(ftruncate(fd, 1), 0);
        EXPECT_NE(fcntl(fd, F_ADD_SEALS, 0), 0);  // sealed against new seals too
        ASSERT_TRUE(ReadSealedPassword(fd, read));
        EXPECT_EQ(read.sight, c.sight);
        close(fd);
    }
}

TEST(SealedPasswordTest, NothingToSealIsRefused) {
    errno = 0;
    EXPECT_EQ(SealPassword("", 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(SealPassword(std::string(4096, 'x'), 1), -1);
}

TEST(SealedPasswordTest, OnlyASealedFileIsRead) {
    SealedPassword read;
    read.sight = "left over";
    read.legacyMask = 9;
    // A memory file anyone holding it could still change, a pipe, and no descriptor at all.
    const int open = memfd_create("open", MFD_ALLOW_SEALING);
    ASSERT_GE(open, 0);
    ASSERT_EQ(write(open, "\x01" "0", 2), 2);
    EXPECT_FALSE(ReadSealedPassword(open, read));
    EXPECT_TRUE(read.sight.empty());
    EXPECT_EQ(read.legacyMask, 0);
    // Sealed against writes but not against growing: still refused.
    ASSERT_EQ(fcntl(open, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK), 0);
    EXPECT_FALSE(ReadSealedPassword(open, read));
    close(open);
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(write(pipes[1], "\x01" "0", 2), 2);
    EXPECT_FALSE(ReadSealedPassword(pipes[0], read));
    close(pipes[0]);
    close(pipes[1]);
    EXPECT_FALSE(ReadSealedPassword(-1, read));
    // A sealed file of the mask alone holds no password.
    const int empty = memfd_create("mask only", MFD_ALLOW_SEALING);
    ASSERT_EQ(write(empty, "\x01", 1), 1);
    ASSERT_EQ(fcntl(empty, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
    EXPECT_FALSE(ReadSealedPassword(empty, read));
    close(empty);
}

}  // namespace
