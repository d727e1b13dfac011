#pragma once
// Camera authorisation, in place of the platform's permission prompt: the status of access to the
// camera and a request for it. This machine has no prompt: a request that is still open is
// answered "granted" unless a test scripts the answer. The status then follows the answer; a
// restricted or denied status is never asked again and answers "refused".
//
// Thread: any. The request's completion runs on a global queue (never the main queue), once.
//
//   platform::CameraAuthorization::requestAccess(platform::MediaType::video, [](bool granted) {
//       platform::DispatchQueue::main().async([granted] { proceed(granted); });
//   });
#include "platform/media/CaptureDevice.hpp"

#include <functional>

namespace platform {

// Raw values are the platform's.
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

class CameraAuthorization {
public:
    static AuthorizationStatus authorizationStatus(MediaType mediaType);
    static void requestAccess(MediaType mediaType, std::function<void(bool granted)> completion);

    // Tests: the status now and the answer an open request gets.
    static void setScriptForTesting(AuthorizationStatus status, bool grantsWhenAsked);
    // Back to "not determined, granted when asked", with the count of asked requests at 0.
    static void resetForTesting();
    // How many requests were put to the user (open ones only).
    static int promptCount();
};

}  // namespace platform
