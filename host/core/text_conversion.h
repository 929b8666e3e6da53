// Paths and messages travel through the stand-in host as UTF-8.
#pragma once

#include <string>

namespace stand_in {

// Empty for empty text and for text the system cannot convert.
std::string Utf8(const std::wstring& text);

}  // namespace stand_in
