#pragma once
// What the fixtures of screens shown in a test window share: the UI test environment and readers
// of what the user sees there (the alert, the toasts, a picture of the window). A layer over the
// fixture's own base (::testing::Test, or a fixture that brings the service client): `ui` is made
// after the base and before the fixture's own members, so whatever the fixture shows goes before
// the window does. Test thread (main) only.
//
//   class NotebookFixture : public testsupport::ScreenFixture<> {
//       NotebookFixture() : ScreenFixture("norvalix-notebook-pictures") { ui.show(navigation); }
//   };
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

template <class Base = ::testing::Test>
class ScreenFixture : public Base {
protected:
    // Pictures go into `pictureFolder` under the temporary folder, or where NORVALIX_PICTURES says.
    explicit ScreenFixture(std::string pictureFolder) : pictureFolder_(std::move(pictureFolder)) {}

    platform::AlertController* alert() { return platform::uitest::currentAlert(ui.window()); }
    std::vector<std::string> toasts() {
        std::vector<std::string> messages;
        for (const auto& toast : platform::uitest::currentToasts(ui.window())) messages.push_back(toast.message);
        return messages;
    }
    // Draws the window into a PNG named `name`; returns its path.
    std::string picture(const std::string& name) {
        ui.pump();
        auto image = platform::snapshot(ui.window(), 2);
        EXPECT_TRUE(image.has_value());
        std::filesystem::path folder = std::filesystem::temp_directory_path() / pictureFolder_;
        if (const char* chosen = std::getenv("NORVALIX_PICTURES")) folder = chosen;
        std::filesystem::create_directories(folder);
        std::string path = (folder / (name + ".png")).string();
        if (image) {
            EXPECT_TRUE(platform::writePNG(*image, path));
        }
        return path;
    }

    platform::uitest::UITestEnvironment ui;

private:
    std::string pictureFolder_;
};

}  // namespace testsupport
