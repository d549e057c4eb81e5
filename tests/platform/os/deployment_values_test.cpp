/*
 * Checks the same precedence of environment, ini file and built-in values, here with an ini file
 * written by hand to exercise the parser. Sections, comments, quotes and mixed line endings all
 * appear in it.
 */
#include "platform/os/deployment_values.h"
#include "tests/common/system_access.h"
#include "tests/common/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using larkvale::os::DeploymentValues;

TEST(DeploymentValues, IniOverridesBuiltInAndEnvironmentOverridesIni)
{
    larkvale::test::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner scope closes the stream, so the text is on disk before the constructor reads
        // it. Binary mode keeps the line endings as written.
        std::ofstream ini(dir.filePath("larkvale.ini"), std::ios::binary);
        ini << "; deployment of a test\r\n"
               "[General]\r\n"
               "api_host = api.ini\r\n"
               "site=\"https://site.ini\"\n"
               "# not a key = value\n"
               "[extra]\n"
               "api_host=elsewhere\n";
    }
    larkvale::test::setEnv("LARKVALE_PROBE_HOST", "probe.env");
    larkvale::test::setEnv("LARKVALE_SITE", "site.env");
    const DeploymentValues values(
        {{"api_host", "api.default"}, {"probe_host", "probe.default"}, {"site", "site.default"}, {"kept", "k"}},
        dir.path());
    larkvale::test::unsetEnv("LARKVALE_PROBE_HOST");
    larkvale::test::unsetEnv("LARKVALE_SITE");

    EXPECT_EQ(values.value("api_host"), "api.ini");
    EXPECT_EQ(values.value("probe_host"), "probe.env");
    EXPECT_EQ(values.value("site"), "site.env");
    EXPECT_EQ(values.value("kept"), "k");
    // Keys of [General] carry no prefix, while other sections put their name in front, so this
    // api_host does not replace the earlier one.
    EXPECT_EQ(values.value("extra/api_host"), "elsewhere");
    EXPECT_EQ(values.value("missing"), "");
}

TEST(DeploymentValues, WithoutIniTheBuiltInValuesStand)
{
    const DeploymentValues values({{"port", "443"}}, "/nonexistent");
    EXPECT_EQ(values.value("port"), "443");
    EXPECT_EQ(DeploymentValues::envName("config_key_words"), "LARKVALE_CONFIG_KEY_WORDS");
    // "=2" has no key and "noequals" no separator, so both are dropped. Blanks around b and its
    // value go first, then the quotes, leaving x y.
    const auto parsed = DeploymentValues::parseIni("a=1\n=2\nnoequals\n[General]\n b = \"x y\" \n");
    EXPECT_EQ(parsed, (std::map<std::string, std::string>{{"a", "1"}, {"b", "x y"}}));
}
