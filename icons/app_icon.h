#pragma once
// The window icon of every Scorinda window.
#include <span>

namespace scorinda {

// 32 x 32 pixels, RGBA with straight alpha, rows top to bottom.
std::span<const unsigned char, 4096> app_icon_rgba();

}  // namespace scorinda
