// The process entry of the app: reads the run's options, starts the desktop (GTK and WebKit),
// creates the application object as the delegate of the platform application, runs its launch,
// shows the key window in a desktop window and runs the GLib main loop until the window closes.
//
//   Norvalix [--idiom iphone|ipad] [--language en|es|pt|he] [--settings FILE] [--bundle DIR]
//            [--picture FILE] [--exit-after-picture] [--road DIR] [LINK]
//
// LINK is what the desktop hands to the app that opens it: an http or https address (the scheme
// in any case) goes to the app as a universal link (a problem or a shared list), any other URL
// (the sign-in redirect) as a URL to open. It is handed over once the window shows, before a picture or the road.
// --picture saves the settled window's picture (and --exit-after-picture then closes it);
// --road walks the road's steps (app/Road/Road.hpp), saving DIR/<step>.png for each, and exits:
// 0 when every step settled, 1 (naming the failed steps on stderr) otherwise.
#include "Classes/AppDelegate.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "Classes/Utils/URLExtensions.hpp"
#include "Road/Road.hpp"
#include "Road/RoadDriver.hpp"
#include "StopSignal.hpp"

#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/ui/Application.hpp"

#include <glib-unix.h>
#include <sys/stat.h>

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
    std::optional<std::filesystem::path> road;
    std::optional<std::string> link;
};

void usage() {
    std::cerr << "usage: Norvalix [--idiom iphone|ipad] [--language en|es|pt|he] [--settings FILE] [--bundle DIR]\n"
                 "                [--picture FILE] [--exit-after-picture] [--road DIR] [LINK]\n";
}

bool parseOptions(int argc, char** argv, Options& options) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--exit-after-picture") {
            options.exitAfterPicture = true;
            continue;
        }
        if (!name.starts_with("--")) {
            if (options.link) return false;
            options.link = name;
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
        } else if (name == "--road") {
            options.road = value;
        } else {
            return false;
        }
    }
    if (options.road && options.picture) return false;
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

// Saves the settled window's picture to `file`; whether it was written.
bool savePicture(platform::desktop::DesktopWindow& desktop, const std::filesystem::path& file) {
    waitUntilSettled(desktop);
    bool written = false;
    bool done = false;
    desktop.writeSnapshot(file.string(), [&](bool ok) {
        written = ok;
        done = true;
    });
    platform::desktop::runUntil([&] { return done; }, std::chrono::seconds(20));
    return written;
}

// Walks the road in the window; the process's exit status.
int walkRoad(platform::desktop::DesktopWindow& desktop, norvalix::AppDelegate& delegate,
             const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "Norvalix: the road's folder " << folder.string() << " cannot be made: " << error.message() << "\n";
        return 1;
    }
    norvalix::registerRoadSteps();
    norvalix::RoadContext context(delegate);
    norvalix::RoadHooks hooks;
    hooks.pump = [&](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return platform::desktop::runUntil([&] { return desktop.isClosed() || condition(); }, timeout) &&
               !desktop.isClosed();
    };
    hooks.savePicture = [&](const std::filesystem::path& file) { return !desktop.isClosed() && savePicture(desktop, file); };
    const norvalix::RoadResult result = norvalix::runRoad(norvalix::roadSteps(), context, folder, hooks, std::cerr);
    for (const auto& picture : result.pictures) std::printf("Picture: %s\n", picture.c_str());
    std::fflush(stdout);
    if (!result.failedSteps.empty()) {
        std::cerr << "Norvalix: the road failed at:";
        for (const auto& name : result.failedSteps) std::cerr << " " << name;
        std::cerr << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever the process writes is the user's alone: the notebook, the settings and pictures,
    // and what the page engine and the libraries keep of their own (their caches and stores).
    ::umask(0077);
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

        if (options.link) {
            if (norvalix::isWebURL(*options.link)) {
                application.simulateContinueUserActivity({platform::userActivityTypeBrowsingWeb, *options.link});
            } else if (!application.simulateOpenURL(*options.link, nlohmann::json::object())) {
                std::cerr << "Norvalix: nothing takes the link " << *options.link << "\n";
            }
        }
        if (options.road) {
            status = walkRoad(desktop, delegate, *options.road);
            if (!desktop.isClosed()) desktop.close();
        } else if (options.picture) {
            if (savePicture(desktop, *options.picture)) {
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
