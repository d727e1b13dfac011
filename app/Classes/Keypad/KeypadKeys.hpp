#pragma once
// The keypad's keys as data: one table of every key (its tag, the page it lies on, the face it
// shows, the LaTeX it inserts and how far the caret moves back after inserting). The nibs are
// built from this table, and a key press looks its tag up in it, so a key's face, place and text
// are written once.
//
// Plain values and pure functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalix {

// Where a key lies: the fixed pad, one of the seven pages of the changing area, or the letters
// page (its keys appear on both the lower and the upper letter views).
enum class KeypadPage { fixed, basic, greek, trig, matrix, calc, misc, functions, letters };

// "Fixed", "Basic", "Greek", "Trig", "Matrix", "Calc", "Misc", "FunctionsMisc", "English".
std::string_view keypadPageName(KeypadPage page);

struct KeypadKey {
    int tag = 0;
    KeypadPage page = KeypadPage::basic;
    // What the key shows (the upper-case face of a letter is made from it).
    std::string_view face;
    std::string_view latex;
    std::int32_t moveBack = 0;
    // Number of grid cells the key spans in its row (word keys are wide).
    int span = 1;
};

// Every key with an entry, in layout order: the fixed pad, the seven pages, the letters. A tag
// appears once per page it lies on (31 to 33 lie on both Basic and Trig, 69 on the fixed pad and
// the letters page).
std::span<const KeypadKey> keypadKeys();

// The keys of one page, in the order they are laid out.
std::vector<KeypadKey> keypadKeysOn(KeypadPage page);

struct KeypadEntry {
    std::string latex;
    std::int32_t moveBack = 0;
};

// What a key of this tag inserts: its LaTeX and move-back count; the letters 46 to 71 in capitals
// when `caps`. A tag without an entry (also 0 and above 516) gives "" and 0.
KeypadEntry keypadEntry(int tag, bool caps);

}  // namespace norvalix
