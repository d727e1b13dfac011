/*
 * Answers each lookup by fetching one Value from the persistent dictionary and reading it as the
 * requested type, so an absent key and a value of an unsuitable kind look alike to callers of the
 * typed readers. The process-wide store is built on demand in a slot whose mutex guards only its
 * creation and retirement; reads and writes made through the returned reference rely on the
 * dictionary's own locking.
 */
#include "platform/foundation/UserDefaults.hpp"

#include "platform/foundation/Files.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct StandardDefaultsSlot {
    std::mutex mutex;
    std::unique_ptr<UserDefaults> current;
    // Stores forgotten by resetStandardForTesting, kept so that old references never dangle.
    std::vector<std::unique_ptr<UserDefaults>> retired;
};

// A function-local static is built on the first call, exactly once even if threads race, so other
// files' static initialisers can already call standard().
StandardDefaultsSlot& standardDefaultsSlot() {
    static StandardDefaultsSlot slot;
    return slot;
}

// The range is checked before the cast because casting a double that int64 cannot hold is
// undefined behaviour. For example, -2.9 gives -2 and 1e19 gives the largest int64.
std::int64_t truncateToInteger(double number) {
    if (std::isnan(number)) return 0;
    // 2^63 is exactly representable; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit) return std::numeric_limits<std::int64_t>::max();
    // Strictly less, unlike the test above: -2^63 is itself the smallest int64 and casts exactly.
    if (number < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    auto& slot = standardDefaultsSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.current) {
        // The data folder is the user's alone; a store on any other file leaves its folder as it is.
        createPrivateFolder(dataFolder());
        slot.current = std::make_unique<UserDefaults>(dataFolder() / "UserDefaults.json");
    }
    return *slot.current;
}

void UserDefaults::resetStandardForTesting() {
    auto& slot = standardDefaultsSlot();
    std::lock_guard lock(slot.mutex);
    // The move leaves `current` null, which is what makes the next standard() build a new store.
    // Growing the vector moves only the pointers, so the stores keep their addresses.
    if (slot.current) slot.retired.push_back(std::move(slot.current));
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : storage_(std::move(file), "UserDefaults", PersistentDictionary::FolderPolicy::plain) {}

std::optional<Value> UserDefaults::object(const std::string& key) const { return storage_.get(key); }

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto value = storage_.get(key);
    return value ? value->asString() : std::nullopt;
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    auto value = storage_.get(key);
    if (!value) return 0;
    // Tried before the double so that integers beyond 2^53 keep every digit; 9007199254740993
    // would come back as 9007199254740992 by way of a double.
    if (auto number = value->asInteger()) return *number;
    if (auto number = value->asDouble()) return truncateToInteger(*number);
    if (auto flag = value->asBool()) return *flag ? 1 : 0;
    return 0;
}

bool UserDefaults::boolean(const std::string& key) const {
    auto value = storage_.get(key);
    if (!value) return false;
    if (auto flag = value->asBool()) return *flag;
    // NaN compares unequal to zero, so it reads as true here although integer() gives 0 for it.
    if (auto number = value->asNumber()) return *number != 0;
    return false;
}

double UserDefaults::doubleValue(const std::string& key) const {
    auto value = storage_.get(key);
    if (!value) return 0;
    if (auto number = value->asNumber()) return *number;
    if (auto flag = value->asBool()) return *flag ? 1 : 0;
    return 0;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
    auto value = storage_.get(key);
    return value ? value->asDate() : std::nullopt;
}

std::optional<Value::Array> UserDefaults::array(const std::string& key) const {
    auto value = storage_.get(key);
    return value ? value->asArray() : std::nullopt;
}

std::optional<Value::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    auto value = storage_.get(key);
    return value ? value->asDictionary() : std::nullopt;
}

std::optional<Value::Data> UserDefaults::data(const std::string& key) const {
    auto value = storage_.get(key);
    return value ? value->asData() : std::nullopt;
}

void UserDefaults::set(const std::string& key, Value value) {
    if (value.isNull()) {
        storage_.remove(key);
        return;
    }
    storage_.set(key, std::move(value));
}

void UserDefaults::remove(const std::string& key) { storage_.remove(key); }

bool UserDefaults::synchronize() { return storage_.flush(); }

}  // namespace platform
