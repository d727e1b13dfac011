// norvalix-example-images: makes the examples list's pictures. Every example of
// mobile_examples.json is typeset by the app bundle's KaTeX in a WebKit view on the display
// (platform/desktop's engine and its snapshot), cut to its ink and written as
// "<topic>_<subject>_<index>@2x.png" and "@3x.png" into the output folder; pictures of the
// folder that the file no longer asks for are removed. scripts/make-example-images runs it
// under Xvfb.
//
//   norvalix-example-images [--examples FILE] [--bundle RESOURCES] [--output DIR]
//
// Exit status: 0 when every picture was written; 1 when one could not be made (its LaTeX does
// not typeset, the page or a snapshot failed); 2 for a wrong command line or unreadable file.
#include "ExamplePictures.hpp"

#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace exampleimages;
using namespace std::chrono_literals;

// The formula stands well inside the view, so that the margins around its ink are page.
constexpr int viewWidth = 1400;
constexpr int viewHeight = 800;
constexpr int formulaLeft = 60;
constexpr int formulaTop = 240;

// The page: KaTeX from the bundle, black on white, one formula at a time. `typeset` sets it at
// a size (px per KaTeX em) and answers its box once the page has drawn it.
const char* pageHTML = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="katex/katex.min.css">
<script src="katex/katex.min.js"></script>
<style>
  html, body { margin: 0; padding: 0; background: #ffffff; color: #000000; }
  #formula { position: absolute; left: @LEFT@px; top: @TOP@px; white-space: nowrap; }
  #formula .katex { font-size: inherit; }
  #formula .katex-display { margin: 0; }
</style></head>
<body><div id="formula"></div>
<script>
  window.drawn = false;
  function typeset(latex, display, size) {
    const formula = document.getElementById('formula');
    formula.style.fontSize = size + 'px';
    window.drawn = false;
    try {
      katex.render(latex, formula, { displayMode: display, throwOnError: true, trust: false });
    } catch (error) {
      formula.textContent = '';
      return { error: String(error.message || error) };
    }
    const box = formula.querySelector('.katex-html').getBoundingClientRect();
    requestAnimationFrame(() => requestAnimationFrame(() => { window.drawn = true; }));
    return { width: box.width, height: box.height };
  }
</script></body></html>
)HTML";

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string fileURL(const fs::path& path) {
    gchar* uri = ::g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    ::g_free(uri);
    return result;
}

// The page's own load is the only navigation it makes.
class LoadWatcher final : public platform::web::PageEngineClient {
public:
    void decideNavigation(const platform::web::NavigationRequest&,
                          std::function<void(platform::web::NavigationDecision)> decide) override {
        decide(loaded ? platform::web::NavigationDecision::cancel : platform::web::NavigationDecision::allow);
    }
    void didFinishLoad() override { finished = loaded = true; }
    void didFailLoad(const platform::Error& error, bool) override { failure = error.description(); }
    void contentSizeDidChange(platform::Size) override {}
    bool finished = false;
    bool loaded = false;
    std::optional<std::string> failure;
};

class Typesetter {
public:
    explicit Typesetter(platform::desktop::WebKitPageEngine& engine) : engine_(engine) {}

    std::optional<nlohmann::json> evaluate(const std::string& script) {
        std::optional<platform::web::ScriptResult> result;
        engine_.evaluate(script, [&](platform::web::ScriptResult value) { result = std::move(value); });
        if (!platform::desktop::runUntil([&] { return result.has_value(); }, 10s)) return std::nullopt;
        if (auto* value = std::get_if<nlohmann::json>(&*result)) return *value;
        std::cerr << "example-images: " << script.substr(0, 80) << ": " << std::get<platform::Error>(*result).description() << "\n";
        return std::nullopt;
    }

    // The formula set at `size` px, drawn: its box in px, or the reason it cannot be set.
    std::optional<nlohmann::json> typeset(const std::string& latex, bool display, double size) {
        auto box = evaluate("typeset(" + nlohmann::json(latex).dump() + ", " + (display ? "true" : "false") + ", " +
                            std::to_string(size) + ")");
        if (!box || !box->is_object()) return std::nullopt;
        if (box->contains("error")) return box;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto ready = evaluate("window.drawn && document.fonts.status === 'loaded'");
            if (ready && *ready == true) return box;
            platform::desktop::runUntil([] { return false; }, 10ms);
        }
        return std::nullopt;
    }

    std::optional<platform::Image> snapshot() {
        std::optional<platform::Image> image;
        bool done = false;
        engine_.snapshot(platform::Rect{0, 0, viewWidth, viewHeight}, 1,
                         [&](std::optional<platform::Image> picture, std::optional<platform::Error> error) {
                             if (error) std::cerr << "example-images: snapshot: " << error->description() << "\n";
                             image = std::move(picture);
                             done = true;
                         });
        if (!platform::desktop::runUntil([&] { return done; }, 10s)) return std::nullopt;
        return image;
    }

private:
    platform::desktop::WebKitPageEngine& engine_;
};

struct Options {
    fs::path examples = NORVALIX_DEFAULT_EXAMPLES;
    fs::path bundle = NORVALIX_DEFAULT_BUNDLE_RESOURCES;
    fs::path output = NORVALIX_DEFAULT_OUTPUT;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--examples") options.examples = value;
        else if (name == "--bundle") options.bundle = value;
        else if (name == "--output") options.output = value;
        else return false;
    }
    return true;
}

// How the formula is set for its row: display style, unless that must be set much smaller than
// the text style to fit (then the text style, whose fractions and limits stand inline). The
// chosen style and the factor that fits it.
struct Setting {
    bool display = true;
    double fit = 1;
};

// The formula set at `size` px, pictured: the snapshot's coverage and where its ink is.
struct Inked {
    Coverage coverage;
    PixelRect ink;
};
std::optional<Inked> inkAt(Typesetter& typesetter, const WantedPicture& wanted, const std::string& latex,
                               bool display, double size) {
    auto box = typesetter.typeset(latex, display, size);
    if (!box) return std::nullopt;
    if (box->contains("error")) {
        std::cerr << "example-images: " << wanted.name << ": " << (*box)["error"].get<std::string>() << "\n";
        return std::nullopt;
    }
    auto image = typesetter.snapshot();
    if (!image) return std::nullopt;
    const Coverage coverage = coverageOf(*image);
    auto ink = inkBounds(coverage);
    if (!ink) {
        std::cerr << "example-images: " << wanted.name << ": no ink in the snapshot\n";
        return std::nullopt;
    }
    if (ink->x <= 0 || ink->y <= 0 || ink->x + ink->width >= coverage.width || ink->y + ink->height >= coverage.height) {
        std::cerr << "example-images: " << wanted.name << ": the formula runs off the view\n";
        return std::nullopt;
    }
    return Inked{coverage, *ink};
}

std::optional<Setting> chooseSetting(Typesetter& typesetter, const WantedPicture& wanted, const std::string& latex) {
    const RowBox row = wanted.matrix ? matrixRow : plainRow;
    std::optional<Setting> best;
    for (bool display : {true, false}) {
        // Measured at the screen's 1 point a pixel, with a point to spare for rounding.
        const auto inked = inkAt(typesetter, wanted, latex, display, typeSize);
        if (!inked) return std::nullopt;
        const double fit = fitFactor(inked->ink.width + 1, inked->ink.height + 1, row);
        if (!best) {
            best = Setting{display, fit};
            if (fit >= 0.85) break;
        } else if (fit > best->fit * 1.15) {
            best = Setting{display, fit};
        }
    }
    return best;
}

bool makePicture(Typesetter& typesetter, const WantedPicture& wanted, const fs::path& output) {
    const std::string latex = latexForPicture(wanted.latex);
    const auto setting = chooseSetting(typesetter, wanted, latex);
    if (!setting) return false;
    const RowBox row = wanted.matrix ? matrixRow : plainRow;
    for (int scale : scales) {
        const double size = typeSize * setting->fit * scale;
        const auto inked = inkAt(typesetter, wanted, latex, setting->display, size);
        if (!inked) return false;
        const auto png = encodeGreyAlphaPNG(inked->coverage, pictureRect(inked->ink, row, scale));
        if (!png) return false;
        std::ofstream file(output / fileName(wanted, scale), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        if (!file) {
            std::cerr << "example-images: cannot write " << (output / fileName(wanted, scale)).string() << "\n";
            return false;
        }
    }
    std::printf("%s  %s%s  x%.2f\n", wanted.name.c_str(), setting->display ? "display" : "text",
                wanted.matrix ? " (matrix row)" : "", setting->fit);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: norvalix-example-images [--examples FILE] [--bundle RESOURCES] [--output DIR]\n";
        return 2;
    }
    nlohmann::json topics;
    {
        std::ifstream file(options.examples);
        topics = nlohmann::json::parse(file, nullptr, false);
    }
    const auto wanted = picturesOf(topics);
    if (!wanted) {
        std::cerr << "example-images: " << options.examples.string() << " is no examples file\n";
        return 2;
    }
    if (!fs::is_regular_file(options.bundle / "katex" / "katex.min.js")) {
        std::cerr << "example-images: no KaTeX in " << options.bundle.string() << " (build the app bundle first)\n";
        return 2;
    }
    std::error_code error;
    fs::create_directories(options.output, error);
    if (error) {
        std::cerr << "example-images: cannot make " << options.output.string() << "\n";
        return 2;
    }

    ::setenv("GTK_A11Y", "none", 0);
    if (!platform::desktop::initializeDesktop()) {
        std::cerr << "example-images: no display (run it under xvfb-run)\n";
        return 2;
    }
    int status = 0;
    {
        platform::desktop::WebKitPageEngine engine;
        LoadWatcher watcher;
        engine.setClient(&watcher);
        GtkWidget* window = ::gtk_window_new();
        ::gtk_window_set_default_size(GTK_WINDOW(window), viewWidth, viewHeight);
        ::gtk_widget_set_size_request(engine.widget(), viewWidth, viewHeight);
        ::gtk_window_set_child(GTK_WINDOW(window), engine.widget());
        ::gtk_window_present(GTK_WINDOW(window));

        const std::string html = replaced(replaced(pageHTML, "@LEFT@", std::to_string(formulaLeft)), "@TOP@",
                                          std::to_string(formulaTop));
        engine.loadHTMLString(html, fileURL(fs::absolute(options.bundle)) + "/");
        if (!platform::desktop::runUntil([&] { return watcher.finished || watcher.failure; }, 20s) || !watcher.finished) {
            std::cerr << "example-images: the page did not load" << (watcher.failure ? ": " + *watcher.failure : "") << "\n";
            status = 1;
        }
        Typesetter typesetter(engine);
        // The first frames of a new window may be blank: set a formula until its ink shows.
        if (status == 0) {
            bool inked = false;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (!inked && std::chrono::steady_clock::now() < deadline) {
                if (!typesetter.typeset("x", true, 40)) break;
                auto image = typesetter.snapshot();
                inked = image && inkBounds(coverageOf(*image)).has_value();
            }
            if (!inked) {
                std::cerr << "example-images: the view shows nothing\n";
                status = 1;
            }
        }
        std::set<std::string> written;
        for (const auto& picture : status == 0 ? *wanted : std::vector<WantedPicture>{}) {
            if (!makePicture(typesetter, picture, options.output)) {
                std::cerr << "example-images: no picture for " << picture.name << " (" << picture.latex << ")\n";
                status = 1;
                continue;
            }
            for (int scale : scales) written.insert(fileName(picture, scale));
        }
        // Pictures of examples the file no longer has: only files named as this tool names them
        // ("<topic>_<subject>_<index>@<scale>x.png"), so other resources in the folder stay.
        const auto isExamplePicture = [](const std::string& name) {
            if (!name.ends_with("@2x.png") && !name.ends_with("@3x.png")) return false;
            const std::string stem = name.substr(0, name.size() - std::string("@2x.png").size());
            const auto last = stem.rfind('_');
            if (last == std::string::npos || last + 1 == stem.size() || stem.find('_') == last) return false;
            return stem.find_first_not_of("0123456789", last + 1) == std::string::npos;
        };
        if (status == 0) {
            for (const auto& entry : fs::directory_iterator(options.output, error)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && isExamplePicture(name) && !written.contains(name)) {
                    fs::remove(entry.path(), error);
                    std::printf("removed %s\n", name.c_str());
                }
            }
        }
        engine.setClient(nullptr);
        ::gtk_window_set_child(GTK_WINDOW(window), nullptr);
        ::gtk_window_destroy(GTK_WINDOW(window));
    }
    return status;
}
