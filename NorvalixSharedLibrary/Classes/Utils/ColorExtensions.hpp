#pragma once
// Colours from the "#rrggbb" texts that the screens and their settings use. Pure function; any
// thread.
//
//   platform::Color accent = colorFrom("#DE2745");   // red 222/255, green 39/255, blue 69/255
#include "platform/graphics/Color.hpp"

#include <string_view>

namespace norvalix {

// The opaque colour of the hexadecimal number that starts at the text's second character (the
// first, normally "#", is skipped whatever it is). The number is read as a hexadecimal scanner
// reads it: leading white space and a "0x" prefix are skipped, digits run to the first non-digit,
// a value past 32 bits reads as 0xFFFFFFFF, and no digits read as 0. Bits 16 to 23 are red, 8 to 15
// green, 0 to 7 blue; higher bits are ignored. So "#fff" is 0x000FFF, not white, and a text
// without digits is black.
platform::Color colorFrom(std::string_view hexString);

}  // namespace norvalix
