#pragma once

#include <string_view>

namespace quorvane {

// The text the window shows at start: 22 lines separated by '\n', no line end after the last.
extern const std::string_view IntroText;

}  // namespace quorvane
