// The owner-only file on Windows. Wine keeps no DACL on files, so there the descriptor we ask for is checked; on
// Windows the file's own DACL is checked as well.
#include "platform/os/private_file.h"
#include "platform/os/win32/owner_only_security.h"
#include "tests/common/system_access.h"
#include "tests/common/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace larkvale;

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(PrivateFile, AsksForADaclOfTheCurrentUserAlone)
{
    os::win32::OwnerOnlySecurity security;
    ASSERT_TRUE(security.attributes());
    EXPECT_TRUE(test::ownerOnlyDescriptor(security.attributes()->lpSecurityDescriptor));
    EXPECT_FALSE(security.attributes()->bInheritHandle);
}

TEST(PrivateFile, ReplacesTheFileAndOverwritesOneHeldOpenByAnotherReader)
{
    test::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("config");
    const std::string first(40, 'a');
    ASSERT_TRUE(os::PrivateFile::write(path, reinterpret_cast<const unsigned char *>(first.data()), first.size()));
    EXPECT_EQ(readAll(path), first);
    if (test::fileAccessIsEnforced()) {
        EXPECT_TRUE(test::onlyOwnerCanAccess(path)) << test::describeAccess(path);
    }

    // Held open the C runtime's way (no sharing of deletion): it cannot be replaced, so it is written in place.
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader);
    const std::string second = "shorter";
    ASSERT_TRUE(os::PrivateFile::write(path, reinterpret_cast<const unsigned char *>(second.data()), second.size()));
    EXPECT_EQ(readAll(path), second);
    reader.close();
    if (test::fileAccessIsEnforced()) {
        EXPECT_TRUE(test::onlyOwnerCanAccess(path)) << test::describeAccess(path);
    }
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
