#include "Classes/Utils/URLExtensions.hpp"

#include "platform/foundation/PercentEncoding.hpp"

namespace norvalix {

std::optional<std::string> queryStringParamFor(std::string_view url, std::string_view key) {
    url = url.substr(0, url.find('#'));
    size_t mark = url.find('?');
    if (mark == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = url.substr(mark + 1);
    while (true) {
        size_t end = query.find('&');
        std::string_view item = query.substr(0, end);
        size_t equals = item.find('=');
        auto name = platform::percentDecode(item.substr(0, equals));
        if (name && *name == key) {
            if (equals == std::string_view::npos) {
                return std::nullopt;
            }
            return platform::percentDecode(item.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        query.remove_prefix(end + 1);
    }
}

}  // namespace norvalix
