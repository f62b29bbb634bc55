// Text crosses into Windows as UTF-16 and comes back as UTF-8, the
// program's own form.
#pragma once

#include <string>
#include <string_view>

namespace zoka {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace zoka
