/*
 * Measures at intervals whether a host can be reached and tells a listener when the answer
 * changes. PollingReachabilityManager starts a PollLoop on a global queue; a poll calls measure,
 * which resolves the name and looks for a default route, and passes the result to a Reporter. The
 * Reporter records a changed status in Shared and queues the listener on the chosen executor. The
 * manager owns Shared while reporters and queued deliveries hold it weakly, so a poll that ends
 * late finds nothing to act on once the manager is gone.
 */
#include "platform/net/Reachability.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

namespace platform {

struct ReachabilityManager::Shared {
    std::mutex mutex;
    // Guarded by mutex.
    ReachabilityStatus status = ReachabilityStatus::notDetermined;
    // Shared and const, so a queued delivery keeps the listener it was queued with even if
    // setListener replaces it meanwhile.
    std::shared_ptr<const Listener> listener;
    Executor* queue = &DispatchQueue::main();
    bool listening = false;
    // Bumped by every stop, so a status reported before it is not delivered after it.
    std::uint64_t session = 0;
};

namespace {

// Counted from the end of one poll to the start of the next: a lookup that takes 2 seconds puts 7
// seconds between two starts.
constexpr auto pollInterval = std::chrono::seconds(5);

std::mutex factoryMutex;
ReachabilityManager::Factory& installedFactory() {
    static ReachabilityManager::Factory* const factory = new ReachabilityManager::Factory;  // never destroyed
    return *factory;
}

// "name:port" -> "name"; "[::1]:80" -> "::1"; a bare IPv6 address stays whole.
std::string hostWithoutPort(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        // For "[::1]:80" the bracket closes at index 4, so 3 characters from index 1 give "::1".
        // Without a closing bracket, everything after the opening one is taken.
        const auto close = host.find(']');
        return host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    const auto colon = host.find(':');
    // Exactly one colon marks a port, as in "localhost:8080". A second colon means an IPv6
    // address, which must not be cut.
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) return host.substr(0, colon);
    return host;
}

bool isLoopbackName(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

// The RTF_UP bit of a route's hexadecimal flags column.
bool isUp(const std::string& flags) { return (std::strtoul(flags.c_str(), nullptr, 16) & 0x1) != 0; }

// A default route that is up, through an interface other than loopback.
bool hasDefaultRoute() {
    std::ifstream v4("/proc/net/route");
    std::string line;
    std::getline(v4, line);  // column titles
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags;
        if (!(fields >> interface >> destination >> gateway >> flags)) continue;
        // Flags "0003" have the lowest bit set, so that route is up; "0002" would be passed over.
        if (interface != "lo" && destination == "00000000" && isUp(flags)) return true;
    }
    // Unlike the IPv4 table this one has no title row, so the first line is already a route. A
    // table that cannot be opened yields no lines and counts as having no routes.
    std::ifstream v6("/proc/net/ipv6_route");
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, references, use, flags, interface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> references >> use >> flags >>
              interface)) {
            continue;
        }
        if (interface != "lo" && prefix == "00" && destination == std::string(32, '0') &&
            isUp(flags)) {
            return true;
        }
    }
    return false;
}

ReachabilityStatus measure(const std::string& host) {
    const std::string name = hostWithoutPort(host);
    // Settled before any lookup, so a loopback host needs neither a resolver nor a route.
    if (isLoopbackName(name)) return ReachabilityStatus::reachableViaEthernetOrWiFi;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) {
        return ReachabilityStatus::notReachable;
    }
    // Stays true only if no resolved address lies outside loopback. Such a name is served by this
    // machine, so it is reachable even without a default route.
    bool onlyLoopback = true;
    for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        if (!isLoopback(entry->ai_addr)) onlyLoopback = false;
    }
    ::freeaddrinfo(results);
    if (onlyLoopback || hasDefaultRoute()) return ReachabilityStatus::reachableViaEthernetOrWiFi;
    return ReachabilityStatus::notReachable;
}

// Polls on the global queues until stopped; every poll holds the loop, not the manager.
struct PollLoop : std::enable_shared_from_this<PollLoop> {
    std::string host;
    std::function<void(ReachabilityStatus)> report;
    std::atomic<bool> stopped{false};

    void poll() {
        if (stopped) return;
        report(measure(host));
        // Measuring can block in getaddrinfo for a while, so a stop may have come since the first
        // check; without this one a further poll would be queued.
        if (stopped) return;
        // The queued poll owns the loop until it runs. It is queued only after the report, so
        // polls of one loop never overlap.
        std::shared_ptr<PollLoop> self = shared_from_this();
        DispatchQueue::global(QualityOfService::utility).asyncAfter(pollInterval, [self] { self->poll(); });
    }
};

class PollingReachabilityManager final : public ReachabilityManager {
public:
    explicit PollingReachabilityManager(std::string host) : ReachabilityManager(std::move(host)) {}
    // The loop keeps itself alive through its queued polls, so without this stop it would go on
    // polling after the manager is gone.
    ~PollingReachabilityManager() override { stopListening(); }

private:
    bool beginObserving() override {
        auto loop = std::make_shared<PollLoop>();
        loop->host = host();
        loop->report = [reporter = reporter()](ReachabilityStatus status) { reporter(status); };
        {
            std::lock_guard lock(mutex_);
            // Dropping the pointer alone would not end an earlier loop, because its queued poll
            // owns it; the flag does.
            if (loop_) loop_->stopped = true;
            loop_ = loop;
        }
        DispatchQueue::global(QualityOfService::utility).async([loop] { loop->poll(); });
        return true;
    }

    void endObserving() override {
        std::lock_guard lock(mutex_);
        if (loop_) loop_->stopped = true;
        loop_.reset();
    }

    std::mutex mutex_;
    std::shared_ptr<PollLoop> loop_;  // guarded by mutex_
};

}  // namespace

const char* reachabilityStatusText(ReachabilityStatus status) {
    switch (status) {
        case ReachabilityStatus::notDetermined: return "unknown";
        case ReachabilityStatus::notReachable: return "notReachable";
        case ReachabilityStatus::reachableViaEthernetOrWiFi: return "reachable(ethernetOrWiFi)";
        case ReachabilityStatus::reachableViaCellular: return "reachable(cellular)";
    }
    return "unknown";
}

bool isReachable(ReachabilityStatus status) {
    return status == ReachabilityStatus::reachableViaEthernetOrWiFi || status == ReachabilityStatus::reachableViaCellular;
}

std::unique_ptr<ReachabilityManager> ReachabilityManager::makeForHost(const std::string& host) {
    if (host.empty()) return nullptr;
    Factory factory;
    {
        // Copied under the lock but called outside it, so a factory may itself install another
        // without deadlock.
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    if (factory) return factory(host);
    return std::make_unique<PollingReachabilityManager>(host);
}

void setReachabilityFactoryForTesting(ReachabilityManager::Factory factory) {
    // Declared outside the locked block, so the old factory and whatever it captured are destroyed
    // after the mutex is released.
    ReachabilityManager::Factory previous;
    {
        std::lock_guard lock(factoryMutex);
        previous = std::exchange(installedFactory(), std::move(factory));
    }
}

ReachabilityManager::ReachabilityManager(std::string host) : host_(std::move(host)), shared_(std::make_shared<Shared>()) {}

ReachabilityManager::~ReachabilityManager() {
    std::lock_guard lock(shared_->mutex);
    shared_->listening = false;
    ++shared_->session;
}

ReachabilityStatus ReachabilityManager::status() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

void ReachabilityManager::setListener(Listener listener) {
    // An empty listener is stored as null, which the Reporter tests before it queues anything.
    auto shared = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    std::lock_guard lock(shared_->mutex);
    shared_->listener = std::move(shared);
}

void ReachabilityManager::setListenerQueue(Executor& queue) {
    std::lock_guard lock(shared_->mutex);
    shared_->queue = &queue;
}

bool ReachabilityManager::startListening() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->listening) return true;
        // Set before beginObserving, since the Reporter drops whatever arrives while this is
        // false, and a first report may come during that call.
        shared_->listening = true;
    }
    if (beginObserving()) return true;
    std::lock_guard lock(shared_->mutex);
    shared_->listening = false;
    // Also discards deliveries queued by reports made while the failed start was under way.
    ++shared_->session;
    return false;
}

void ReachabilityManager::stopListening() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->listening) return;
        shared_->listening = false;
        // The status itself is kept, so after a restart only a status that differs from it is
        // reported.
        ++shared_->session;
    }
    endObserving();
}

bool ReachabilityManager::isListening() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->listening;
}

ReachabilityManager::Reporter ReachabilityManager::reporter() const {
    Reporter reporter;
    reporter.shared_ = shared_;
    return reporter;
}

void ReachabilityManager::Reporter::operator()(ReachabilityStatus status) const {
    std::shared_ptr<Shared> shared = shared_.lock();
    if (!shared) return;
    std::shared_ptr<const Listener> listener;
    Executor* queue = nullptr;
    std::uint64_t session = 0;
    {
        std::lock_guard lock(shared->mutex);
        // Comparing and storing under one lock lets only one of two equal concurrent reports
        // through. The status is stored even without a listener, so one set later hears only of
        // the next change.
        if (!shared->listening || shared->status == status) return;
        shared->status = status;
        listener = shared->listener;
        queue = shared->queue;
        session = shared->session;
    }
    if (!listener) return;
    std::weak_ptr<Shared> weak = shared;
    queue->execute([weak, listener, status, session] {
        std::shared_ptr<Shared> current = weak.lock();
        if (!current) return;
        {
            std::lock_guard lock(current->mutex);
            // The listening flag alone would miss a stop followed by a restart: a delivery queued
            // in session 3 then finds session 4 and is dropped. The lock ends before the listener
            // runs, so the listener may call the manager.
            if (!current->listening || current->session != session) return;
        }
        (*listener)(status);
    });
}

}  // namespace platform
