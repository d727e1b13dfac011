#pragma once
// The one account that the road's steps sign up, sign in and change: its address is new each
// run, so that a service that outlives a run still takes the sign-up. And the way a person
// reaches the account screens: a row of the account tab's settings menu.
//
// Thread: main queue only.
#include <string>

namespace norvalix {

class RoadContext;

const std::string& roadEmail();
// The account's password when it is signed up; the change-password step changes it.
const std::string& roadPassword();

// Back to the main screen's account tab, where a tap selects the settings menu's row of `key`
// ("ACCOUNT_DETAILS", "CHANGE_PASSWORD", "ACCOUNT_MANAGEMENT", "PREFERENCES", ...); nothing when
// the menu has no such row.
void openAccountMenuRow(RoadContext& road, const std::string& key);

}  // namespace norvalix
