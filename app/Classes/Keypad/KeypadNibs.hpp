#pragma once
// The nibs of the keypad: "KeypadView" (the phone keypad, 320 x 296), "KeypadView-Large" (the
// tablet keypad, 768 x 560) and "CompleteKeypadView" (the keypad container's views). The two
// keypad nibs are laid out from the key table (KeypadKeys.hpp): a strip of page buttons, the
// changing area with the seven pages, the fixed pad, a row of editing keys, and the letters page.
//
// Thread: main queue only.
namespace norvalix {

// Registers the three nibs (and the class "KeypadView") unless they are registered already.
void registerKeypadNibsIfNeeded();

}  // namespace norvalix
