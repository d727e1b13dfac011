// The app program as a person starts it: the real Norvalix binary against the service stand-in
// program on 127.0.0.1, under the test display, saving a picture of its settled window. The
// picture has the idiom's screen size, is not blank, and shows the first screen's name in ink.
#include "platform/graphics/Image.hpp"

#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A child program with its standard output on a pipe; killed and reaped when the object goes.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment)
        : arguments_(std::move(arguments)), environment_(std::move(environment)) {
        // Everything the child needs is made before the fork: it only duplicates and executes.
        std::vector<char*> argv;
        for (auto& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (char** entry = environ; *entry; ++entry) environment_.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment_) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until `text` appears, the output ends or `timeout` passes; what was read.
    std::string readUntil(const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (read_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof(buffer));
            if (got <= 0) break;
            read_.append(buffer, static_cast<size_t>(got));
        }
        return read_;
    }
    // Waits for the child to end by itself, reading its output meanwhile; its exit status, or -1
    // when it is still running after `timeout`.
    int waitForExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // The output may stay open in the page engine's helper processes: poll in slices.
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                char buffer[4096];
                if (::read(output_, buffer, sizeof(buffer)) > 0) continue;
            }
        }
        return -1;
    }

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string read_;
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct IdiomCase {
    std::string idiom;
    double width;
    double height;
};

// Keeps test names and failure messages readable.
void PrintTo(const IdiomCase& c, std::ostream* out) { *out << c.idiom; }

class NorvalixWindowTest : public ::testing::TestWithParam<IdiomCase> {};

TEST_P(NorvalixWindowTest, TheSettledWindowShowsTheFirstScreen) {
    const IdiomCase& c = GetParam();
    testsupport::TempDirectory folder;
    ChildProcess standIn({NORVALIX_SERVICE_STANDIN_PROGRAM, "--quiet"}, {});
    const std::string first = standIn.readUntil("\n", std::chrono::seconds(20));
    ASSERT_NE(first.find('\n'), std::string::npos) << "the stand-in printed no port";
    const std::string port = first.substr(0, first.find('\n'));
    const auto settings = folder.path() / "settings.json";
    std::ofstream(settings) << "{\"apiHost\": \"127.0.0.1:" << port << "\", \"ocrHost\": \"127.0.0.1:" << port
                            << "\", \"httpsProtocol\": false}";

    const auto picture = folder.path() / "first.png";
    ChildProcess app({NORVALIX_APP_PROGRAM, "--idiom", c.idiom, "--settings", settings.string(), "--picture",
                      picture.string(), "--exit-after-picture"},
                     {"NORVALIX_HOME=" + (folder.path() / "home").string(),
                      "LSAN_OPTIONS=suppressions=" NORVALIX_LSAN_SUPPRESSIONS_FILE});
    const std::string output = app.readUntil("Picture: ", std::chrono::seconds(60));
    ASSERT_NE(output.find("Picture: " + picture.string()), std::string::npos) << output;
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0);

    auto image = platform::Image::fromPNG(readBytes(picture));
    ASSERT_TRUE(image.has_value());
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    ASSERT_GT(width, 0);
    // The idiom's screen, at a whole scale.
    const double scale = width / c.width;
    EXPECT_EQ(scale, std::floor(scale));
    EXPECT_EQ(height, static_cast<int>(c.height * scale));

    // Not blank, and the first screen's name in its red in the middle band.
    int nonWhite = 0;
    int red = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            platform::Color p = image->pixel(x, y);
            if (p.red + p.green + p.blue < 2.7) ++nonWhite;
            const bool middle = std::abs(y - height / 2) < 40 * scale;
            if (middle && p.red > 0.7 && p.green < 0.4 && p.blue < 0.5) ++red;
        }
    }
    EXPECT_GT(nonWhite, 100);
    EXPECT_GT(red, 50) << "the name label's ink is missing";
}

INSTANTIATE_TEST_SUITE_P(Idioms, NorvalixWindowTest,
                         ::testing::Values(IdiomCase{"iphone", 390, 844}, IdiomCase{"ipad", 1024, 1366}),
                         [](const ::testing::TestParamInfo<IdiomCase>& param) { return param.param.idiom; });

}  // namespace
