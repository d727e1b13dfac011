#pragma once
// The one account that the road's steps sign up, sign in and change: its address is new each
// run, so that a service that outlives a run still takes the sign-up.
//
// Thread: main queue only.
#include <string>

namespace norvalix {

const std::string& roadEmail();
// The account's password when it is signed up; the change-password step changes it.
const std::string& roadPassword();

}  // namespace norvalix
