// Comparing and printing rectangles in the native tests and the 32-bit tests under Wine alike.
#pragma once

#include <string>

#include "interface/pixel_rect.h"

namespace rect_checks {

inline bool SameRect(const PixelRect& a, const PixelRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// As (top, left, bottom, right), for a failing comparison's message.
inline std::string Describe(const PixelRect& r) {
    return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " +
           std::to_string(r.bottom) + ", " + std::to_string(r.right) + ")";
}

}  // namespace rect_checks
