#pragma once
// How the account screens show a failed service call: the service's own message when it sent
// one, else the localised "OCR_NETWORK_SERVER_FAILURE", as a failure alert.
//
// Thread: main queue only.
#include "platform/foundation/Error.hpp"
#include "platform/ui/ViewController.hpp"

namespace norvalix {

void showServiceFailure(platform::ViewController& screen, const platform::Error& error);

}  // namespace norvalix
