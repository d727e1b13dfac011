/*
 * Plays a page without displaying one: scripts get prepared answers, and loads move through states
 * that the caller can drive. A load or page navigation goes from `offer` to the client's decision,
 * then to `decided`, which puts it in flight until `finishLoad`, `failLoad`, a newer load or
 * `stopLoading` ends it. What the client and the `done` callbacks hear passes through `postWork`,
 * so it arrives later on the main queue, in the order posted. One load at most is in flight;
 * `stops_` and `serial_` let late decisions and late finishes be recognised as outdated.
 */
#include "platform/web/ScriptedPageEngine.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/web/WebViewBase.hpp"

namespace platform::web {
namespace {
// The URL goes along in the error because a newer load may already have taken this one's place
// when the client hears of it.
Error cancelledLoad(const std::string& url) {
    Error error = Error::withDescription(urlErrorDomain, urlErrorCancelled, "cancelled");
    error.userInfo["NSErrorFailingURLStringKey"] = url;
    return error;
}
}  // namespace

ScriptedPageEngine::ScriptedPageEngine() = default;

// Queued work and pending decisions share this flag and test it before they touch the engine.
ScriptedPageEngine::~ScriptedPageEngine() { *alive_ = false; }

// Null when the view runs on another kind of engine.
ScriptedPageEngine* ScriptedPageEngine::of(const WebViewBase& view) {
    return dynamic_cast<ScriptedPageEngine*>(&view.engine());
}

// --- The script

void ScriptedPageEngine::answer(std::string script, ScriptResult result) {
    // Answering the same text again replaces its result in place, so a text has one exact answer.
    for (auto& entry : exact_) {
        if (entry.first == script) {
            entry.second = std::move(result);
            return;
        }
    }
    exact_.emplace_back(std::move(script), std::move(result));
}

void ScriptedPageEngine::answerPrefix(std::string prefix, ScriptResult result) {
    answerWith([prefix = std::move(prefix), result = std::move(result)](const std::string& script)
                   -> std::optional<ScriptResult> {
        // A script shorter than the prefix does not match; an empty prefix matches every script.
        if (script.compare(0, prefix.size(), prefix) == 0) return result;
        return std::nullopt;
    });
}

void ScriptedPageEngine::answerMatching(const std::string& pattern, ScriptResult result) {
    // The group keeps alternatives inside the anchors: "a|b" must match the whole script as "a" or
    // "b", not merely begin with "a" or end with "b".
    auto regex = Regex::compile("\\A(?:" + pattern + ")\\z", RegexOptions::dotMatchesLineSeparators);
    if (!regex) fatalError("ScriptedPageEngine::answerMatching: the pattern does not compile: " + pattern);
    answerWith([regex = std::move(*regex), result = std::move(result)](const std::string& script)
                   -> std::optional<ScriptResult> {
        if (regex.firstMatch(script)) return result;
        return std::nullopt;
    });
}

void ScriptedPageEngine::answerWith(ScriptRule rule) { rules_.push_back(std::move(rule)); }

void ScriptedPageEngine::clearAnswers() {
    exact_.clear();
    rules_.clear();
}

// Exact answers win over rules, and a later rule wins over an earlier one, so a general rule can
// be set first and refined afterwards. With no match the script yields null, not an error.
ScriptResult ScriptedPageEngine::answerFor(const std::string& script) {
    if (!javaScriptEnabled_) {
        return Error::withDescription(javaScriptErrorDomain, javaScriptDisabledErrorCode,
                                      "JavaScript is disabled in this page");
    }
    for (const auto& [text, result] : exact_) {
        if (text == script) return result;
    }
    // A rule may add rules while it runs: go by index over the rules there were.
    for (std::size_t i = rules_.size(); i-- > 0;) {
        // The copy keeps the running function alive if adding a rule moves the stored ones. With
        // three rules the order is 2, 1, 0; one added meanwhile at index 3 is not asked for this
        // script.
        ScriptRule rule = rules_[i];
        if (auto result = rule(script)) return *result;
    }
    return nlohmann::json();
}

void ScriptedPageEngine::evaluate(const std::string& script, std::function<void(ScriptResult)> done) {
    requireMainThread("ScriptedPageEngine::evaluate");
    calls_.push_back(script);
    // The empty entry keeps `callArguments_` in step with `calls_`, index for index.
    callArguments_.emplace_back();
    // The answer is fixed now and only its delivery waits, so answers changed after this call do
    // not affect it.
    ScriptResult result = answerFor(script);
    if (!done) return;
    postWork([done = std::move(done), result = std::move(result)] { done(result); });
}

void ScriptedPageEngine::callFunction(const std::string& body, nlohmann::json arguments,
                                      std::function<void(ScriptResult)> done) {
    requireMainThread("ScriptedPageEngine::callFunction");
    // Must come before `arguments` is moved into the record below.
    std::optional<Error> invalid = invalidFunctionArguments(arguments);
    calls_.push_back(body);
    callArguments_.push_back(std::move(arguments));
    // A refused call is recorded all the same. For a valid one the answer is looked up by the body
    // alone; the arguments play no part.
    ScriptResult result = invalid ? ScriptResult(std::move(*invalid)) : answerFor(body);
    if (!done) return;
    postWork([done = std::move(done), result = std::move(result)] { done(result); });
}

ScriptResult ScriptedPageEngine::evaluateNow(const std::string& script) {
    requireMainThread("ScriptedPageEngine::evaluateNow");
    calls_.push_back(script);
    callArguments_.emplace_back();
    // Recorded a second time here, so calls that blocked for their value can be told from the
    // others.
    waitedCalls_.push_back(script);
    return answerFor(script);
}

// --- Loads and navigations

void ScriptedPageEngine::postWork(std::function<void()> work) {
    ++queued_;
    std::shared_ptr<bool> alive = alive_;
    DispatchQueue::main().async([this, alive, work = std::move(work)] {
        // Tested before any member is used, since `this` may be gone by now; the work is then
        // dropped.
        if (!*alive) return;
        // Lowered before the work runs, so work posted from inside it is counted on its own.
        --queued_;
        work();
    });
}

void ScriptedPageEngine::post(std::function<void(PageEngineClient&)> call) {
    postWork([this, call = std::move(call)] {
        // The client is looked up when the work runs, so one replaced or cleared in the meantime
        // is not called.
        if (client_) call(*client_);
    });
}

void ScriptedPageEngine::loadFileURL(const std::string& fileURL, const std::string& readAccessURL) {
    requireMainThread("ScriptedPageEngine::loadFileURL");
    loads_.push_back(Load{LoadKind::fileURL, fileURL, readAccessURL, {}});
    offer(fileURL, NavigationType::other, true);
}

void ScriptedPageEngine::loadHTMLString(const std::string& html, const std::string& baseURL) {
    requireMainThread("ScriptedPageEngine::loadHTMLString");
    loads_.push_back(Load{LoadKind::htmlString, baseURL, {}, html});
    offer(baseURL.empty() ? "about:blank" : baseURL, NavigationType::other, true);
}

void ScriptedPageEngine::loadURL(const std::string& url) {
    requireMainThread("ScriptedPageEngine::loadURL");
    loads_.push_back(Load{LoadKind::url, url, {}, {}});
    offer(url, NavigationType::other, true);
}

void ScriptedPageEngine::navigate(std::string url, NavigationType type) {
    requireMainThread("ScriptedPageEngine::navigate");
    offer(std::move(url), type, false);
}

void ScriptedPageEngine::offer(std::string url, NavigationType type, bool ownLoad) {
    NavigationRequest request;
    request.url = std::move(url);
    request.type = type;
    request.mainFrame = true;
    request.userAgent = userAgent();
    request.ownLoad = ownLoad;
    std::size_t index = navigations_.size();
    // Entered undecided; `index` leads the decision back to this entry however late it comes.
    navigations_.push_back(OfferedNavigation{request, std::nullopt});
    // The count of stops as of the offer; `decided` compares it with the count at that time.
    unsigned long stops = stops_;
    std::shared_ptr<bool> alive = alive_;
    post([this, alive, request, index, ownLoad, stops](PageEngineClient& client) {
        // Shared by all copies of the callback, so a second decision through any copy is ignored.
        auto once = std::make_shared<bool>(false);
        client.decideNavigation(request, [this, alive, once, index, ownLoad, stops](NavigationDecision decision) {
            if (*once || !*alive) return;
            *once = true;
            decided(index, ownLoad, stops, decision);
        });
    });
}

void ScriptedPageEngine::decided(std::size_t index, bool ownLoad, unsigned long stops, NavigationDecision decision) {
    navigations_[index].decision = decision;
    const std::string url = navigations_[index].request.url;
    if (decision == NavigationDecision::cancel) {
        // Refusing the client's own load is reported as a provisional failure; refusing the page's
        // navigation is silent. Either way a load already in flight goes on.
        if (ownLoad) {
            post([url](PageEngineClient& client) { client.didFailLoad(cancelledLoad(url), true); });
        }
        return;
    }
    // Offered at a count of 2 and stopped once, the count is 3: the decision stays recorded, but
    // no load starts and no failure is reported.
    if (stops != stops_) return;  // stopped while the client was deciding
    // Comes before the new load is stored, so the client hears the old one's failure ahead of the
    // new one's start.
    supersedeInFlight();
    unsigned long serial = ++serial_;
    inFlight_ = InFlight{index, url, ownLoad, true, serial};
    post([](PageEngineClient& client) { client.didStartLoad(); });
    if (loadCompletion_ == LoadCompletion::nextTurn) {
        // Queued behind the start call. If load 2 replaces load 1 before this runs, serial 1 no
        // longer matches and load 2 is not finished by mistake.
        postWork([this, serial] {
            if (inFlight_ && inFlight_->serial == serial) finishLoad();
        });
    }
}

void ScriptedPageEngine::supersedeInFlight() {
    if (!inFlight_) return;
    std::string url = inFlight_->url;
    inFlight_.reset();
    post([url](PageEngineClient& client) { client.didFailLoad(cancelledLoad(url), true); });
}

void ScriptedPageEngine::finishLoad() {
    requireMainThread("ScriptedPageEngine::finishLoad");
    if (!inFlight_) return;
    // Set before the client is told, so a client that asks for the URL in `didFinishLoad` gets the
    // new page's.
    currentURL_ = inFlight_->url;
    inFlight_.reset();
    post([](PageEngineClient& client) { client.didFinishLoad(); });
}

void ScriptedPageEngine::failLoad(Error error, bool provisional) {
    requireMainThread("ScriptedPageEngine::failLoad");
    if (!inFlight_) return;
    // A provisional failure leaves the old page and its URL; a later one has already begun to
    // change the page, so the URL moves on.
    if (!provisional) currentURL_ = inFlight_->url;
    inFlight_.reset();
    post([error = std::move(error), provisional](PageEngineClient& client) { client.didFailLoad(error, provisional); });
}

// Neither offers a navigation nor tells the client, and leaves a load in flight as it is.
void ScriptedPageEngine::changeURLWithoutNavigation(std::string url) {
    requireMainThread("ScriptedPageEngine::changeURLWithoutNavigation");
    currentURL_ = std::move(url);
}

void ScriptedPageEngine::stopLoading() {
    requireMainThread("ScriptedPageEngine::stopLoading");
    // Outdates navigations still awaiting a decision, while the reset ends the load in flight; the
    // client gets no failure call for either.
    ++stops_;
    inFlight_.reset();
}

// --- The page's geometry, identity and pictures

void ScriptedPageEngine::setPageContentSize(Size size) {
    requireMainThread("ScriptedPageEngine::setPageContentSize");
    contentSize_ = size;
    // The call carries its own copy of the size, so two quick changes reach the client as two
    // calls with their own values.
    post([size](PageEngineClient& client) { client.contentSizeDidChange(size); });
}

void ScriptedPageEngine::scrollPage(Point offset) {
    requireMainThread("ScriptedPageEngine::scrollPage");
    scrollOffset_ = offset;
    post([offset](PageEngineClient& client) { client.scrollOffsetDidChange(offset); });
}

std::string ScriptedPageEngine::userAgent() const {
    return customUserAgent_.empty() ? std::string(defaultUserAgent) : customUserAgent_;
}

void ScriptedPageEngine::snapshot(Rect rect, double scale,
                                  std::function<void(std::optional<Image>, std::optional<Error>)> done) {
    requireMainThread("ScriptedPageEngine::snapshot");
    snapshots_.push_back(Snapshot{rect, scale});
    std::optional<Image> image;
    std::optional<Error> error = snapshotError_;
    // A prepared error takes precedence over drawing. A scale of 0 or below is drawn at 1, and an
    // image that cannot be made becomes an error, so `done` gets one or the other.
    if (!error) {
        image = Image::withColor(snapshotColor_, rect.size, scale > 0 ? scale : 1);
        if (!image) error = Error::withDescription(javaScriptErrorDomain, 1, "The snapshot area is empty");
    }
    if (!done) return;
    postWork([done = std::move(done), image = std::move(image), error = std::move(error)] { done(image, error); });
}

}  // namespace platform::web
