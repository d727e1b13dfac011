#pragma once
// The mobile-backend core: configured once at launch. The real core refuses to be configured a
// second time; so does this one, which reports the repeat instead of stopping the process.
//
// Thread: main queue only.
#include <memory>

namespace platform {

class MobileBackend {
public:
    virtual ~MobileBackend() = default;

    // The installed core; a RecordingMobileBackend until one is installed.
    static std::shared_ptr<MobileBackend> shared();
    // Installs `core` as shared(); null goes back to a fresh recording core.
    static void setShared(std::shared_ptr<MobileBackend> core);

    // True the first time; false, changing nothing, for every later call.
    virtual bool configure() = 0;
    virtual bool isConfigured() const = 0;
};

class RecordingMobileBackend final : public MobileBackend {
public:
    bool configure() override;
    bool isConfigured() const override { return calls_ > 0; }
    // Every call of configure(), the refused ones included.
    int configureCalls() const { return calls_; }

private:
    int calls_ = 0;
};

}  // namespace platform
