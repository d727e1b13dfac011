/*
 * Keeps the process-wide audio session in one slot, and implements the session that only records
 * categories.
 */
#include "platform/sdk/AudioSession.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

sdkdetail::SharedClient<AudioSession, RecordingAudioSession>& audioSessionSlot() {
    static sdkdetail::SharedClient<AudioSession, RecordingAudioSession> shared;
    return shared;
}

}  // namespace

std::shared_ptr<AudioSession> AudioSession::shared() { return audioSessionSlot().get(); }
void AudioSession::setShared(std::shared_ptr<AudioSession> session) { audioSessionSlot().set(std::move(session)); }

std::optional<Error> RecordingAudioSession::setCategory(AudioSessionCategory category) {
    // Noted before the failure check, so refused categories show up in `requests()` too, while
    // `category_` keeps its previous value.
    requests_.push_back(category);
    if (failure_) return failure_;
    category_ = category;
    return std::nullopt;
}

}  // namespace platform
