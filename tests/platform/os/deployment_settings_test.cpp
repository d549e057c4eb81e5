/*
 * Checks which source wins when a setting is given more than once: the environment beats the ini
 * file, and the ini file beats the built-in value. The integer reading of a value is checked as
 * well.
 */
#include "platform/os/deployment_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using larkvale::os::DeploymentSettings;

TEST(DeploymentSettings, IniOverridesBuiltInAndEnvironmentOverridesIni)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ini(dir.filePath("larkvale.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("api_host=ini.example\nprobe_host=probe.ini\n");
    ini.close();

    qputenv("LARKVALE_PROBE_HOST", "probe.env");
    DeploymentSettings s({{"api_host", "api.default"}, {"probe_host", "probe.default"}, {"site", "site.default"}},
                         dir.path());
    // Removed before any value is read, so the test passes only if the constructor already took
    // the variable in.
    qunsetenv("LARKVALE_PROBE_HOST");

    EXPECT_EQ(s.value("api_host"), "ini.example");
    EXPECT_EQ(s.value("probe_host"), "probe.env");
    EXPECT_EQ(s.value("site"), "site.default");
    EXPECT_EQ(s.value("missing"), "");
}

TEST(DeploymentSettings, IntValueFallsBackOnText)
{
    qputenv("LARKVALE_PORT", "not-a-number");
    DeploymentSettings s({{"port", "443"}, {"other", "8443"}}, "/nonexistent");
    qunsetenv("LARKVALE_PORT");
    EXPECT_EQ(s.intValue("port", 443), 443);
    // The fallback is 1, so 8443 can only come from the stored text.
    EXPECT_EQ(s.intValue("other", 1), 8443);
}
