#pragma once
// The app's constants: debug and snapshot modes, the scheme and the two service hosts.
// Stateless; any thread.
#include <string>

namespace norvalix {

class INorvalixConstants {
public:
    virtual ~INorvalixConstants() = default;

    virtual bool debugMode() const = 0;
    virtual bool snapshotMode() const = 0;
    virtual bool httpsProtocol() const = 0;
    virtual std::string ocrHost() const = 0;
    virtual std::string apiHost() const = 0;
};

}  // namespace norvalix
