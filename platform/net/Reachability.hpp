#pragma once
// Whether a host can be reached, in place of the platform's reachability service: a manager
// per host keeps the current status and tells its listener about changes only (the first
// determined status counts as a change from "not determined"). On Linux the manager polls in
// the background every few seconds: a loopback host counts as reachable; another host must
// resolve (getaddrinfo) and the machine must have a default route (/proc/net/route or
// /proc/net/ipv6_route) for "reachable via Ethernet or Wi-Fi"; "via cellular" never occurs here.
//
// Tests install a factory that makes a fake they drive (a subclass that calls `report`).
//
// Threads: every member may be called from any thread. The listener runs on its queue (the
// main queue unless set), one status at a time, in the order reported; a status is not
// delivered once listening has stopped or the manager is gone.
// Ownership: whoever made the manager; destroying it stops listening.
//
//   auto manager = ReachabilityManager::makeForHost("api.example.com");
//   manager->setListener([](ReachabilityStatus status) { update(status); });
//   manager->startListening();
#include "platform/foundation/Executor.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class ReachabilityStatus { notDetermined, notReachable, reachableViaEthernetOrWiFi, reachableViaCellular };

// "unknown", "notReachable", "reachable(ethernetOrWiFi)", "reachable(cellular)".
const char* reachabilityStatusText(ReachabilityStatus status);
bool isReachable(ReachabilityStatus status);

class ReachabilityManager {
public:
    using Listener = std::function<void(ReachabilityStatus status)>;
    using Factory = std::function<std::unique_ptr<ReachabilityManager>(const std::string& host)>;

    // A manager for `host` (a name or address, with or without ":port"); nothing for an empty
    // host, or when the installed test factory makes none.
    static std::unique_ptr<ReachabilityManager> makeForHost(const std::string& host);

    virtual ~ReachabilityManager();
    ReachabilityManager(const ReachabilityManager&) = delete;
    ReachabilityManager& operator=(const ReachabilityManager&) = delete;

    const std::string& host() const { return host_; }
    ReachabilityStatus status() const;
    bool isReachable() const { return platform::isReachable(status()); }

    void setListener(Listener listener);
    // Where the listener runs; the queue must outlive the manager. The main queue by default.
    void setListenerQueue(Executor& queue);

    // Starts watching; false when it could not start. Starting twice changes nothing.
    bool startListening();
    void stopListening();
    bool isListening() const;

    struct Shared;

protected:
    explicit ReachabilityManager(std::string host);

    // Hands a measured status to the manager: while listening, a status that differs from the
    // current one becomes current and goes to the listener. Safe to keep and call from any
    // thread after the manager is gone (it then does nothing).
    class Reporter {
    public:
        void operator()(ReachabilityStatus status) const;

    private:
        friend class ReachabilityManager;
        std::weak_ptr<Shared> shared_;
    };
    Reporter reporter() const;
    void report(ReachabilityStatus status) const { reporter()(status); }

    // What a kind of manager does to start and stop watching; called without locks held.
    // Reports are taken from the moment `beginObserving` is called. A subclass whose
    // `endObserving` matters calls `stopListening()` in its own destructor (the base class can
    // no longer reach it from its destructor).
    virtual bool beginObserving() = 0;
    virtual void endObserving() = 0;

private:
    std::string host_;
    std::shared_ptr<Shared> shared_;
};

// Replaces what `makeForHost` makes (an empty factory restores the Linux manager). Tests only.
void setReachabilityFactoryForTesting(ReachabilityManager::Factory factory);

}  // namespace platform
