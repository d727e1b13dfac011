#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/IcuText.hpp"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <string>
#include <mutex>

namespace platform {

struct DateFormatter::State {
    // ICU formatters keep a calendar that formatting and parsing use; one call at a time.
    mutable std::mutex mutex;
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::string timeZoneId;
};

namespace {

using icutext::fromUtf8;
using icutext::toUtf8;

std::unique_ptr<icu::TimeZone> detectCurrentZone() {
    // ICU's host-zone detection works in a static buffer, so calls are serialised here. ICU's own
    // cached default zone is made first, under the same lock, so that its one-time detection never
    // runs alongside ours.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static const bool defaultMade = [] {
        delete icu::TimeZone::createDefault();
        return true;
    }();
    (void)defaultMade;
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

std::unique_ptr<icu::TimeZone> namedZone(std::string_view id) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(fromUtf8(id)));
    if (zone == nullptr || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

std::string zoneId(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    return toUtf8(id);
}

// ICU formats a letter it does not know as nothing and ignores an unterminated quote; both are
// mistakes in a fixed pattern, so they are refused here.
bool isUsablePattern(const icu::UnicodeString& pattern) {
    const char16_t* known = icu::DateFormatSymbols::getPatternUChars();
    icu::UnicodeString knownLetters(known, static_cast<int32_t>(std::char_traits<char16_t>::length(known)));
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;  // "''" toggles twice: a literal quote
            continue;
        }
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!quoted && letter && knownLetters.indexOf(c) < 0) return false;
    }
    return !quoted;
}

}  // namespace

// Builds formatters; a friend so that the constructor stays private.
struct DateFormatterBuilder {
    static std::optional<DateFormatter> withZone(std::string_view pattern, std::unique_ptr<icu::TimeZone> zone) {
        if (!isUsablePattern(fromUtf8(pattern))) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) return std::nullopt;
        auto state = std::make_unique<DateFormatter::State>();
        state->timeZoneId = zoneId(*zone);
        format->adoptTimeZone(zone.release());
        format->setLenient(false);
        state->format = std::move(format);
        return DateFormatter(std::move(state));
    }
};

std::string currentTimeZoneId() {
    auto zone = detectCurrentZone();
    return zone != nullptr ? zoneId(*zone) : "UTC";
}

DateFormatter::DateFormatter(std::unique_ptr<State> state) : state_(std::move(state)) {}
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

std::optional<DateFormatter> DateFormatter::make(std::string_view pattern, std::string_view timeZoneId) {
    auto zone = namedZone(timeZoneId);
    if (zone == nullptr) return std::nullopt;
    return DateFormatterBuilder::withZone(pattern, std::move(zone));
}

std::optional<DateFormatter> DateFormatter::makeInCurrentTimeZone(std::string_view pattern) {
    // The detected zone itself, not a lookup of its id: TZ may hold a POSIX rule ("EST5EDT") or a
    // name outside the database, which ICU turns into a fixed offset as the C library does.
    auto zone = detectCurrentZone();
    if (zone == nullptr) zone = namedZone("UTC");
    if (zone == nullptr) return std::nullopt;
    return DateFormatterBuilder::withZone(pattern, std::move(zone));
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    icu::UnicodeString input = fromUtf8(text);
    icu::ParsePosition position(0);
    UDate parsed;
    {
        std::lock_guard lock(state_->mutex);
        parsed = state_->format->parse(input, position);
    }
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || input.isEmpty()) return std::nullopt;
    return Date{parsed / 1000.0};
}

std::string DateFormatter::format(Date date) const {
    if (!std::isfinite(date.timeIntervalSince1970)) return {};
    icu::UnicodeString output;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    {
        std::lock_guard lock(state_->mutex);
        state_->format->format(date.timeIntervalSince1970 * 1000.0, output, position, status);
    }
    if (U_FAILURE(status)) return {};
    return toUtf8(output);
}

std::string DateFormatter::timeZoneId() const {
    return state_->timeZoneId;
}

}  // namespace platform
