#pragma once
// The page engine of unit tests (and the default one): no page runs. It records what the web
// view asks of the page, answers evaluations from a script that the test writes, and lets the
// test play the page: navigate, finish or fail a load, change its content size, scroll, and
// give snapshots.
//
// - Evaluations (`evaluate`, `evaluateNow` and `callFunction` alike) are recorded in order in
//   `calls()` (a function call by its body), with their arguments in `callArguments()`. The
//   answer is the exact-text answer when there is one, else the first rule (the most recently
//   added first) that takes the call: a prefix, a regular expression over the whole text, or a
//   function. An unanswered call yields null. A function call whose arguments no page could take
//   fails as the WebKit engine's does, unanswered. A rule's function may play the page (for example
//   `navigate`): whatever it starts reaches the web view later, on the main queue.
// - Loads (`loadFileURL`, `loadHTMLString`, `loadURL`) are recorded in `loads()`, and each is
//   offered to the web view as a navigation like the page's own (an HTML text at its base URL,
//   "about:blank" without one). Every offered navigation is recorded with its decision in
//   `navigations()`. Allowed: the load starts; it finishes on the next turn of the main queue,
//   or, when loads are held, when the test calls `finishLoad` or `failLoad`. Cancelled: the page
//   stays where it was, and a load the web view asked for fails as cancelled (-999,
//   NSURLErrorDomain, before the page changed). A load still in flight when another starts fails
//   the same way.
// - A page that has JavaScript switched off fails every evaluation (WKErrorDomain, code 1).
// - Snapshots are plain images of the rectangle's size in the snapshot colour (white unless set),
//   or the error the test set.
//
// Thread: main queue only. Every call on the client is posted to the main queue, never made
// from inside the engine's own members; calls still queued when the engine is destroyed are
// dropped. Ownership: the web view owns its engine.
//
//   auto& page = *platform::web::ScriptedPageEngine::of(*webView);
//   page.answer("getExpression()", nlohmann::json("x+1"));
//   page.navigate("norvalix://ready");   // the delegate decides it on the next main-queue turn
#include "platform/graphics/Color.hpp"
#include "platform/web/PageEngine.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class WebViewBase;
}

namespace platform::web {

// The code of an evaluation in a page whose JavaScript is switched off.
inline constexpr long javaScriptDisabledErrorCode = 1;

class ScriptedPageEngine final : public PageEngine {
public:
    enum class LoadCompletion { nextTurn, held };
    enum class LoadKind { fileURL, htmlString, url };
    struct Load {
        LoadKind kind = LoadKind::url;
        std::string url;            // the file URL, the base URL of an HTML text, or the URL
        std::string readAccessURL;  // fileURL only
        std::string html;           // htmlString only
    };
    struct OfferedNavigation {
        NavigationRequest request;
        std::optional<NavigationDecision> decision;  // nothing while the client has not decided
    };
    struct Snapshot {
        Rect rect;
        double scale = 1;
    };
    // Takes a call or leaves it (nothing) to the next rule.
    using ScriptRule = std::function<std::optional<ScriptResult>(const std::string& script)>;

    ScriptedPageEngine();
    ~ScriptedPageEngine() override;

    // The scripted engine of `view`, or null when the view has another kind of engine.
    static ScriptedPageEngine* of(const WebViewBase& view);

    // --- The script
    void answer(std::string script, ScriptResult result);
    void answerPrefix(std::string prefix, ScriptResult result);
    // `pattern` (ECMAScript syntax) must match the whole call text.
    void answerMatching(const std::string& pattern, ScriptResult result);
    void answerWith(ScriptRule rule);
    void clearAnswers();

    // --- What the web view asked for
    const std::vector<std::string>& calls() const { return calls_; }
    // For each call of `calls()`: the arguments of a function call, null for a script.
    const std::vector<nlohmann::json>& callArguments() const { return callArguments_; }
    // The calls made with `evaluateNow`, whose caller waited for the page, in order.
    const std::vector<std::string>& waitedCalls() const { return waitedCalls_; }
    void clearCalls() {
        calls_.clear();
        callArguments_.clear();
        waitedCalls_.clear();
    }
    const std::vector<Load>& loads() const { return loads_; }
    const std::vector<OfferedNavigation>& navigations() const { return navigations_; }
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }
    Size viewportSize() const { return viewportSize_; }
    Point scrollOffset() const { return scrollOffset_; }
    // Every offset the web view asked the page to scroll to, in order.
    const std::vector<Point>& scrollOffsetsSet() const { return scrollOffsetsSet_; }
    bool javaScriptEnabled() const { return javaScriptEnabled_; }
    const std::string& customUserAgent() const { return customUserAgent_; }

    // Nothing of the page's is waiting on the main queue (no decision, load step, completion or
    // other call for the web view), and no load is in flight except one held for the test. A
    // test pumps until it holds: `uitest::pumpUntil([&] { return page.isQuiet(); })`.
    bool isQuiet() const { return queued_ == 0 && (!isLoading() || loadCompletion_ == LoadCompletion::held); }

    // --- Playing the page
    // The page navigates (a link, a script): offered to the client on the main queue.
    void navigate(std::string url, NavigationType type = NavigationType::linkActivated);
    void setLoadCompletion(LoadCompletion completion) { loadCompletion_ = completion; }
    // Whether an allowed load waits for `finishLoad` or `failLoad`.
    bool hasHeldLoad() const { return inFlight_.has_value() && inFlight_->started; }
    // Finishes the held load: the page shows its URL and the client hears that it finished.
    void finishLoad();
    // Fails the held load; `provisional`: before the page began to change (the URL stays).
    void failLoad(Error error, bool provisional = false);
    // The page's address becomes `url` with no navigation offered (a redirect the engine follows
    // on its own, a script's history entry).
    void changeURLWithoutNavigation(std::string url);
    void setPageContentSize(Size size);
    // The page scrolls on its own (a person or a script scrolled it).
    void scrollPage(Point offset);
    void setSnapshotColor(Color color) { snapshotColor_ = color; }
    void setSnapshotError(std::optional<Error> error) { snapshotError_ = std::move(error); }

    // --- PageEngine
    void setClient(PageEngineClient* client) override { client_ = client; }
    void loadFileURL(const std::string& fileURL, const std::string& readAccessURL) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void loadURL(const std::string& url) override;
    void stopLoading() override;
    std::string currentURL() const override { return currentURL_; }
    bool isLoading() const override { return inFlight_.has_value() && inFlight_->started; }
    void evaluate(const std::string& script, std::function<void(ScriptResult)> done) override;
    void callFunction(const std::string& body, nlohmann::json arguments,
                      std::function<void(ScriptResult)> done) override;
    ScriptResult evaluateNow(const std::string& script) override;
    void setViewportSize(Size size) override { viewportSize_ = size; }
    Size contentSize() const override { return contentSize_; }
    void setScrollOffset(Point offset) override {
        scrollOffset_ = offset;
        scrollOffsetsSet_.push_back(offset);
    }
    void setCustomUserAgent(const std::string& userAgent) override { customUserAgent_ = userAgent; }
    std::string userAgent() const override;
    void setJavaScriptEnabled(bool enabled) override { javaScriptEnabled_ = enabled; }
    void snapshot(Rect rect, double scale,
                  std::function<void(std::optional<Image>, std::optional<Error>)> done) override;

    // The User-Agent field of a page without a custom one.
    static constexpr const char* defaultUserAgent = "Mozilla/5.0 (X11; Linux x86_64) ScriptedPage/1.0";

private:
    struct InFlight {
        std::size_t navigation = 0;  // index in navigations_
        std::string url;
        bool ownLoad = false;
        bool started = false;  // allowed by the client
        unsigned long serial = 0;
    };

    ScriptResult answerFor(const std::string& script);
    void offer(std::string url, NavigationType type, bool ownLoad);
    void decided(std::size_t navigation, bool ownLoad, unsigned long stops, NavigationDecision decision);
    void supersedeInFlight();
    // Runs `call` with the client on the main queue, unless the engine is gone by then.
    void post(std::function<void(PageEngineClient&)> call);
    // Runs `work` on the main queue, unless the engine is gone by then; counted in `queued_`.
    void postWork(std::function<void()> work);

    PageEngineClient* client_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::size_t queued_ = 0;  // posted work not run yet
    std::vector<std::pair<std::string, ScriptResult>> exact_;
    std::vector<ScriptRule> rules_;
    std::vector<std::string> calls_;
    std::vector<nlohmann::json> callArguments_;
    std::vector<std::string> waitedCalls_;
    std::vector<Load> loads_;
    std::vector<OfferedNavigation> navigations_;
    std::vector<Snapshot> snapshots_;
    std::optional<InFlight> inFlight_;
    unsigned long serial_ = 0;
    unsigned long stops_ = 0;  // stopLoading calls: a decision made after one starts nothing
    LoadCompletion loadCompletion_ = LoadCompletion::nextTurn;
    std::string currentURL_;
    Size viewportSize_{};
    Size contentSize_{};
    Point scrollOffset_{};
    std::vector<Point> scrollOffsetsSet_;
    std::string customUserAgent_;
    bool javaScriptEnabled_ = true;
    Color snapshotColor_ = Color::white(1);
    std::optional<Error> snapshotError_;
};

}  // namespace platform::web
