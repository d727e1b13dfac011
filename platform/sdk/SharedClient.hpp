#pragma once
// The process-wide instance of an outside client: the one installed, or a default stand-in made
// on first use. Used by the clients of this folder; not for use elsewhere.
//
// Thread: any; one mutex guards the slot. Callers hold the shared pointer they got, so replacing
// the client while a call runs is safe.
#include <memory>
#include <mutex>

namespace platform::sdkdetail {

template <typename Interface, typename Default>
class SharedClient {
public:
    std::shared_ptr<Interface> get() {
        std::lock_guard guard(mutex_);
        if (!client_) client_ = std::make_shared<Default>();
        return client_;
    }
    void set(std::shared_ptr<Interface> client) {
        std::lock_guard guard(mutex_);
        client_ = std::move(client);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Interface> client_;
};

}  // namespace platform::sdkdetail
