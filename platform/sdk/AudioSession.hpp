#pragma once
// The shared audio session: the app sets its category to ambient at launch (its sounds mix with
// other audio and follow the silent switch). Nothing on this platform plays sound; the session
// records the category it was given.
//
// Thread: main queue only.
#include "platform/foundation/Error.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

enum class AudioSessionCategory { soloAmbient, ambient, playback };

class AudioSession {
public:
    virtual ~AudioSession() = default;

    // The installed session; a RecordingAudioSession until one is installed.
    static std::shared_ptr<AudioSession> shared();
    // Installs `session` as shared(); null goes back to a fresh recording session.
    static void setShared(std::shared_ptr<AudioSession> session);

    virtual AudioSessionCategory category() const = 0;
    // Nothing on success, else the reason the category was not taken.
    virtual std::optional<Error> setCategory(AudioSessionCategory category) = 0;
};

class RecordingAudioSession final : public AudioSession {
public:
    AudioSessionCategory category() const override { return category_; }
    std::optional<Error> setCategory(AudioSessionCategory category) override;

    // Every category asked for, in order.
    const std::vector<AudioSessionCategory>& requests() const { return requests_; }
    // Makes the following setCategory calls fail with `error` (nothing: succeed again).
    void failWith(std::optional<Error> error) { failure_ = std::move(error); }

private:
    AudioSessionCategory category_ = AudioSessionCategory::soloAmbient;
    std::vector<AudioSessionCategory> requests_;
    std::optional<Error> failure_;
};

}  // namespace platform
