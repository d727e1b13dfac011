/*
 * Keeps the sign-up credentials the same for the whole run, and turns a row's key into a tap in
 * the settings menu.
 */
#include "Road/RoadAccount.hpp"

#include "Classes/Main/MainScreen.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Road/Road.hpp"

#include <chrono>

namespace norvalix {

const std::string& roadEmail() {
    // Built on the first call and then kept, so later callers get the same address; the seconds
    // since the epoch set runs apart.
    static const std::string email =
        "road-" +
        std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) +
        "@example.test";
    return email;
}

const std::string& roadPassword() {
    static const std::string password = "road-pass-1";
    return password;
}

void openAccountMenuRow(RoadContext& road, const std::string& key) {
    road.openTab(MainScreen::accountTab);
    auto* menu = road.topViewControllerAs<MainSettingsViewController>();
    if (!menu || !menu->tableView()) return;
    const auto& rows = menu->rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The first row with the key is taken.
        if (rows[row].accessibilityLabel == key) {
            menu->tableView()->userSelectRow({0, row});
            return;
        }
    }
}

}  // namespace norvalix
