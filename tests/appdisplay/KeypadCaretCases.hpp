#pragma once
// Where each keypad key leaves the caret in a keypad box (the input page's, the solution page's
// answer box), shown by a "?" typed next: the expression expected after the key and the "?".
// Header-only; any thread.
//
//   for (const auto& [tag, entry] : apppagetests::everyTypingKey()) ... apppagetests::expectedWithCaret(entry, tag) ...
#include "Classes/Keypad/KeypadKeys.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace apppagetests {

// Where the caret lands after a key whose move-back is not 0, shown by a "?" typed next; every
// other key leaves it at the end. Keys whose text ends in "\left(\right)" (with primes after it)
// land inside those brackets and matrices in their first cell: both are worked out below.
inline const std::map<int, std::string> kCaretAfterKey = {
    {23, "^{?}"},
    {26, "\\left|?\\right|"},
    {190, "\\left\\{?\\right\\}"},
    {24, "\\sqrt{?}"},
    {178, "\\sqrt[?]{}"},
    {14, "\\frac{?}{}"},
    {28, "\\log_{?}\\left(\\right)"},
    {29, "e^{?}"},
    {37, "\\int\\:?dx"},
    {43, "\\lim_{x\\to\\infty?}\\left(\\right)"},
    {175, "\\lim_{x\\to ?}\\left(\\right)"},
    {158, "\\lim_{x \\to 0}\\frac{?}{}"},
    {176, "\\sum_{n=1}^{\\infty}\\frac{?}{}"},
    {45, "\\int_{?}^{}\\:dx"},
    {159, "\\int\\:\\frac{?}{}dx"},
    {182, "\\int\\int\\:?dxdy"},
    {183, "\\int\\int\\int\\:?dxdydz"},
    {184, "\\int_{?}^{}\\int_{}^{}\\:dxdy"},
    {185, "\\int_{?}^{}\\int_{}^{}\\int_{}^{}\\:dxdydz"},
    {460, "line\\:\\left(?,\\right)\\:\\left(,\\right)"},
    {465, "distance\\:\\left(?,\\right)\\:\\left(,\\right)"},
    {466, "midpoint\\:\\left(,?\\right)\\:\\left(,\\right)\\:"},
};

// The expression after the key and a "?" typed at the caret.
inline std::string expectedWithCaret(const norvalix::KeypadEntry& entry, int tag) {
    std::string latex = entry.latex == "\\nthroot" ? "\\sqrt[]{}" : entry.latex;
    if (entry.moveBack == 0) return latex + "?";
    if (auto found = kCaretAfterKey.find(tag); found != kCaretAfterKey.end()) return found->second;
    const std::string begin = "\\begin{pmatrix}";
    if (latex.rfind(begin, 0) == 0) {
        std::size_t at = begin.size();
        while (at < latex.size() && latex[at] == ' ') ++at;
        return latex.substr(0, at) + "?" + latex.substr(at);
    }
    const std::string close = "\\right)";
    const auto last = latex.rfind(close);
    if (last != std::string::npos) {
        const std::string after = latex.substr(last + close.size());
        if (after.find_first_not_of('\'') == std::string::npos &&
            static_cast<std::size_t>(entry.moveBack) == 1 + after.size())
            return latex.substr(0, last) + "?" + latex.substr(last);
    }
    return "no expectation for this key";
}

struct TypingKey {
    int tag;
    norvalix::KeypadEntry entry;
};

// Every key of the keypad that types a text (the letters also in capitals), each once.
inline std::vector<TypingKey> everyTypingKey() {
    std::vector<TypingKey> keys;
    std::set<std::pair<int, bool>> seen;
    for (const auto& key : norvalix::keypadKeys()) {
        for (bool caps : {false, true}) {
            if (caps && !(key.tag >= 46 && key.tag <= 71)) continue;
            if (!seen.insert({key.tag, caps}).second) continue;
            const auto entry = norvalix::keypadEntry(key.tag, caps);
            if (!entry.latex.empty()) keys.push_back({key.tag, entry});
        }
    }
    return keys;
}

}  // namespace apppagetests
