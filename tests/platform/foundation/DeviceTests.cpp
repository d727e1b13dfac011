#include "platform/foundation/Device.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override { platform::resetDeviceInfoForTesting(); }
};

// The platform is this layer: its version is the layer's interface version, while the model text
// carries the machine and its kernel release for the mail and the cookie.
TEST_F(DeviceTest, DefaultsAreTheLayersVersionAndTheRunningMachine) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(platform::deviceModelName(), std::string(names.machine) + " " + names.sysname + " " + names.release);
    EXPECT_EQ(platform::deviceSystemVersion(), platform::platformInterfaceVersion);
    EXPECT_EQ(platform::deviceIdiom(), platform::DeviceIdiom::phone);
    EXPECT_FALSE(platform::deviceIsSimulator());
}

TEST_F(DeviceTest, TestsReplaceAndResetTheDescription) {
    platform::DeviceInfo system = platform::currentDevice();
    platform::setDeviceInfoForTesting({"Tablet7,2", "17.2", platform::DeviceIdiom::pad, true});
    EXPECT_EQ(platform::deviceModelName(), "Tablet7,2");
    EXPECT_EQ(platform::deviceSystemVersion(), "17.2");
    EXPECT_EQ(platform::deviceIdiom(), platform::DeviceIdiom::pad);
    EXPECT_TRUE(platform::deviceIsSimulator());
    platform::resetDeviceInfoForTesting();
    EXPECT_EQ(platform::currentDevice(), system);
}

}  // namespace
