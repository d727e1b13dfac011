#pragma once
// The page engine of the desktop: one WebKitGTK web view per web view of the UI kit. The page
// runs for real (scripts, KaTeX, navigations decided through the policy signal); results of
// scripts come back as JSON values on the main queue; a snapshot is WebKit's own picture.
//
// Thread: main queue only, with the GLib main loop driving the main queue (RunLoop.hpp).
// Ownership: the engine owns its WebKit widget (a GtkWidget reference) and releases it when it
// goes; the desktop window only parents it.
#include "platform/web/PageEngine.hpp"

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace platform::desktop {

class WebKitPageEngine final : public web::PageEngine {
public:
    WebKitPageEngine();
    ~WebKitPageEngine() override;
    WebKitPageEngine(const WebKitPageEngine&) = delete;
    WebKitPageEngine& operator=(const WebKitPageEngine&) = delete;

    // The WebKit widget showing the page (owned by the engine).
    GtkWidget* widget() const;

    void setClient(web::PageEngineClient* client) override;
    void loadFileURL(const std::string& fileURL, const std::string& readAccessURL) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void loadURL(const std::string& url) override;
    void stopLoading() override;
    std::string currentURL() const override;
    bool isLoading() const override;
    void evaluate(const std::string& script, std::function<void(web::ScriptResult)> done) override;
    void callFunction(const std::string& body, nlohmann::json arguments,
                      std::function<void(web::ScriptResult)> done) override;
    web::ScriptResult evaluateNow(const std::string& script) override;
    void setViewportSize(Size size) override;
    Size contentSize() const override;
    void setScrollOffset(Point offset) override;
    void setCustomUserAgent(const std::string& userAgent) override;
    std::string userAgent() const override;
    void setJavaScriptEnabled(bool enabled) override;
    void snapshot(Rect rect, double scale,
                  std::function<void(std::optional<Image>, std::optional<Error>)> done) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Makes new web views use WebKit engines (web::setPageEngineFactory). Needs GTK initialised.
void installWebKitPageEngines();

}  // namespace platform::desktop
