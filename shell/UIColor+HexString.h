#pragma once
// Colours from hexadecimal texts such as "#1A2B3C", "0x1a2b3c" or "1A2B3C" (surrounding spaces and
// line breaks ignored, either case). Anything else gives the clear colour.
#include <string_view>

#include "platform/ui/color.h"

ui::Color colorWithHexString(std::string_view text, double alpha);
ui::Color colorWithHexString(std::string_view text);
