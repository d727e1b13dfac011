// Memory-pressure sources and the process-wide hub that hands events to them.
#include "platform/dispatch/MemoryPressureSource.hpp"

#include "platform/dispatch/DispatchInternal.hpp"

#include <map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Every source in existence, by address. The hub holds no strong reference, so a source's
// lifetime stays with its creator. Lock order: the hub's mutex before a source's, never the
// reverse; a strong reference is never dropped while the hub's mutex is held, since that could
// run a destructor that takes it again.
struct Hub {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<const MemoryPressureSource*, std::weak_ptr<MemoryPressureSource>> sources;  // guarded by mutex
};

// Created on first use and never destroyed, so sources released during process exit still find it.
Hub& hub() {
    static Hub* const instance = new Hub;
    return *instance;
}

void notifyHub() {
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    h.changed.notify_all();
}

}  // namespace

// What the hub may ask a source while holding its own mutex.
struct MemoryPressureSourceAccess {
    static bool isLive(const MemoryPressureSource& source) {
        std::lock_guard lock(source.mutex_);
        return source.resumed_ && !source.cancelled_;
    }
};

namespace {

std::size_t liveCountLocked(const Hub& h) {
    std::size_t live = 0;
    for (const auto& [source, weak] : h.sources) {
        // An expired entry is being destroyed: its destructor waits for the hub's mutex to remove
        // it, so its members are still intact here.
        if (!weak.expired() && MemoryPressureSourceAccess::isLive(*source)) ++live;
    }
    return live;
}

}  // namespace

std::shared_ptr<MemoryPressureSource> MemoryPressureSource::create(Levels levels, DispatchQueue* queue) {
    DispatchQueue& target = queue != nullptr ? *queue : DispatchQueue::global();
    auto source = std::make_shared<MemoryPressureSource>(Token{}, levels, target,
                                                         dispatch_internal::retainIfSerial(target));
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    h.sources.emplace(source.get(), source);
    h.changed.notify_all();
    return source;
}

MemoryPressureSource::MemoryPressureSource(Token, Levels levels, DispatchQueue& queue,
                                           std::shared_ptr<DispatchQueue> keepQueue)
    : mask_(levels & all), queue_(queue), keepQueue_(std::move(keepQueue)) {}

MemoryPressureSource::~MemoryPressureSource() {
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    h.sources.erase(this);
    h.changed.notify_all();
}

void MemoryPressureSource::setEventHandler(Handler handler) {
    Handler previous;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        previous = std::exchange(handler_, std::move(handler));
    }
    // `previous` goes here, outside the lock: its captures may do anything when released.
}

void MemoryPressureSource::resume() {
    {
        std::lock_guard lock(mutex_);
        if (resumed_ || cancelled_) return;
        resumed_ = true;
    }
    notifyHub();
}

void MemoryPressureSource::cancel() {
    Handler dropped;
    {
        std::unique_lock lock(mutex_);
        cancelled_ = true;
        pending_.clear();
        dropped = std::move(handler_);
        handler_ = nullptr;
        if (!(handlerRunning_ && handlerThread_ == std::this_thread::get_id())) {
            idle_.wait(lock, [this] { return !handlerRunning_; });
        }
    }
    notifyHub();
}

bool MemoryPressureSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

MemoryPressureSource::Levels MemoryPressureSource::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

void MemoryPressureSource::post(Levels levels) {
    const Levels bits = levels & mask_;
    {
        std::lock_guard lock(mutex_);
        if (!resumed_ || cancelled_ || bits == 0) return;
        pending_.push_back(bits);
        if (draining_) return;  // the running drain picks it up
        draining_ = true;
    }
    queue_.async([self = shared_from_this()] { self->drain(); });
}

void MemoryPressureSource::drain() {
    for (;;) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || pending_.empty()) {
                draining_ = false;
                return;
            }
            data_ = pending_.front();
            pending_.pop_front();
            handler = handler_;
            handlerRunning_ = true;
            handlerThread_ = std::this_thread::get_id();
        }
        if (handler) handler();
        handler = nullptr;  // released before the source reports itself idle
        {
            std::lock_guard lock(mutex_);
            handlerRunning_ = false;
        }
        idle_.notify_all();
    }
}

void simulateMemoryPressureForTesting(MemoryPressureSource::Levels levels) {
    std::vector<std::shared_ptr<MemoryPressureSource>> targets;
    {
        Hub& h = hub();
        std::lock_guard lock(h.mutex);
        for (const auto& [source, weak] : h.sources) {
            if (auto strong = weak.lock()) targets.push_back(std::move(strong));
        }
    }
    for (const auto& source : targets) source->post(levels);
    // `targets` is released here, outside the hub's mutex.
}

std::size_t memoryPressureSourceCountForTesting() {
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    return h.sources.size();
}

std::size_t liveMemoryPressureSourceCountForTesting() {
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    return liveCountLocked(h);
}

bool waitForMemoryPressureSourceCountForTesting(std::size_t count, std::chrono::milliseconds timeout) {
    Hub& h = hub();
    std::unique_lock lock(h.mutex);
    return h.changed.wait_for(lock, timeout, [&] { return h.sources.size() <= count; });
}

bool waitForLiveMemoryPressureSourcesForTesting(std::size_t count, std::chrono::milliseconds timeout) {
    Hub& h = hub();
    std::unique_lock lock(h.mutex);
    return h.changed.wait_for(lock, timeout, [&] { return liveCountLocked(h) >= count; });
}

}  // namespace platform
