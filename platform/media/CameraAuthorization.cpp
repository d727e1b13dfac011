/*
 * Holds one process-wide permission record, guarded by its mutex, and answers access requests from
 * it. A request on an undetermined status settles that status under the lock, so later requests
 * get the same answer without a new prompt. The media type is ignored: video and audio share the
 * record.
 */
#include "platform/media/CameraAuthorization.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <mutex>

namespace platform {

namespace {

struct AuthorizationState {
    std::mutex mutex;
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    bool grantsWhenAsked = true;
    int prompts = 0;
};

AuthorizationState& state() {
    static auto* s = new AuthorizationState();  // lives for the process
    return *s;
}

}  // namespace

AuthorizationStatus CameraAuthorization::authorizationStatus(MediaType) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.status;
}

void CameraAuthorization::requestAccess(MediaType, std::function<void(bool granted)> completion) {
    bool granted = false;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        switch (s.status) {
            case AuthorizationStatus::notDetermined:
                // With grantsWhenAsked false, the first request sets denied and prompts to 1; a
                // second one gets false and prompts stays 1.
                ++s.prompts;
                granted = s.grantsWhenAsked;
                s.status = granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
                break;
            case AuthorizationStatus::authorized: granted = true; break;
            case AuthorizationStatus::restricted:
            case AuthorizationStatus::denied: granted = false; break;
        }
    }
    // The answer is fixed and the lock released by now, so the completion may call back into this
    // class. A null completion still settles the status.
    if (!completion) return;
    DispatchQueue::global(QualityOfService::userInitiated).async(
        [completion = std::move(completion), granted] { completion(granted); });
}

void CameraAuthorization::setScriptForTesting(AuthorizationStatus status, bool grantsWhenAsked) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.status = status;
    s.grantsWhenAsked = grantsWhenAsked;
}

void CameraAuthorization::resetForTesting() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.status = AuthorizationStatus::notDetermined;
    s.grantsWhenAsked = true;
    s.prompts = 0;
}

int CameraAuthorization::promptCount() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.prompts;
}

}  // namespace platform
