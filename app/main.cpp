// The process entry of the app: reads the run's options, starts the desktop (GTK and WebKit),
// creates the application object as the delegate of the platform application, runs its launch,
// shows the key window in a desktop window and runs the GLib main loop until the window closes.
//
//   Norvalix [--idiom iphone|ipad] [--language en|es|pt|he] [--settings FILE] [--bundle DIR]
//            [--picture FILE] [--exit-after-picture]
#include "Classes/AppDelegate.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "StopSignal.hpp"

#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/ui/Application.hpp"

#include <glib-unix.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Options {
    std::optional<std::string> idiom;
    std::optional<std::string> language;
    std::optional<std::filesystem::path> settings;
    std::optional<std::filesystem::path> bundle;
    std::optional<std::filesystem::path> picture;
    bool exitAfterPicture = false;
};

void usage() {
    std::cerr << "usage: Norvalix [--idiom iphone|ipad] [--language en|es|pt|he] [--settings FILE] [--bundle DIR]\n"
                 "                [--picture FILE] [--exit-after-picture]\n";
}

bool parseOptions(int argc, char** argv, Options& options) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--exit-after-picture") {
            options.exitAfterPicture = true;
            continue;
        }
        if (i + 1 >= arguments.size()) return false;
        const std::string& value = arguments[++i];
        if (name == "--idiom" && (value == "iphone" || value == "ipad")) {
            options.idiom = value;
        } else if (name == "--language" && (value == "en" || value == "es" || value == "pt" || value == "he")) {
            options.language = value;
        } else if (name == "--settings") {
            options.settings = value;
        } else if (name == "--bundle") {
            options.bundle = value;
        } else if (name == "--picture") {
            options.picture = value;
        } else {
            return false;
        }
    }
    return !options.exitAfterPicture || options.picture;
}

// The folder of the running executable: the app bundle it was built into.
std::filesystem::path executableFolder() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// Runs the main loop until the window has painted and then stayed unchanged for a moment.
void waitUntilSettled(platform::desktop::DesktopWindow& desktop) {
    using namespace std::chrono_literals;
    platform::desktop::runUntil([&] { return desktop.drawCount() > 0; }, 10s);
    for (int round = 0; round < 20; ++round) {
        const auto before = desktop.drawCount();
        if (!platform::desktop::runUntil([&] { return desktop.drawCount() != before; }, 500ms)) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    if (options.settings) {
        if (auto problem = norvalix::NorvalixConstants::useSettingsFile(*options.settings)) {
            std::cerr << "Norvalix: " << *problem << "\n";
            return 2;
        }
    }
    if (options.idiom) {
        platform::DeviceInfo device = platform::currentDevice();
        device.idiom = *options.idiom == "ipad" ? platform::DeviceIdiom::pad : platform::DeviceIdiom::phone;
        platform::setDeviceInfoForTesting(device);
    }
    if (options.language) {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{*options.language});
        platform::Application::shared().setLayoutDirectionForLanguage(*options.language);
    }
    // The main bundle is the bundle's Resources folder; the executable sits in the built bundle.
    std::filesystem::path bundle = options.bundle.value_or(executableFolder());
    if (std::filesystem::is_directory(bundle / "Resources")) bundle /= "Resources";
    if (!std::filesystem::is_regular_file(bundle / "Info.json")) {
        std::cerr << "Norvalix: " << bundle.string() << " is not an app bundle (no Info.json)\n";
        return 2;
    }
    platform::Bundle::setMainBundlePathForTesting(bundle);

    if (!platform::desktop::initializeDesktop()) {
        std::cerr << "Norvalix: no display to open the window on\n";
        return 1;
    }
    platform::desktop::installWebKitPageEngines();

    const int stopSignals = norvalix::installStopSignalPipe();
    if (stopSignals < 0) return 1;

    int status = 0;
    {
        // The desktop window first: it sets the main screen's size, which the app's window takes.
        platform::desktop::DesktopWindow desktop;
        norvalix::AppDelegate delegate;
        platform::Application& application = platform::Application::shared();
        application.setDelegate(&delegate);
        application.simulateLaunch();
        desktop.present();

        g_unix_fd_add(
            stopSignals, G_IO_IN,
            [](gint, GIOCondition, gpointer window) -> gboolean {
                static_cast<platform::desktop::DesktopWindow*>(window)->close();
                return G_SOURCE_REMOVE;
            },
            &desktop);

        if (options.picture) {
            waitUntilSettled(desktop);
            bool written = false;
            bool done = false;
            desktop.writeSnapshot(options.picture->string(), [&](bool ok) {
                written = ok;
                done = true;
            });
            platform::desktop::runUntil([&] { return done; }, std::chrono::seconds(20));
            if (written) {
                std::printf("Picture: %s\n", options.picture->c_str());
            } else {
                std::fprintf(stderr, "Norvalix: the picture %s could not be written\n", options.picture->c_str());
                status = 1;
            }
            std::fflush(stdout);
            if (options.exitAfterPicture && !desktop.isClosed()) desktop.close();
        }
        if (!desktop.isClosed()) platform::desktop::runDesktopMainLoop();
        application.setDelegate(nullptr);
    }
    return status;
}
