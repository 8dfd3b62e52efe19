// Whether the window can be shown: decided before any Qt object exists, so a missing display is one clear line.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The one-line reason the window cannot open, or nothing: there is no display when DISPLAY and
// WAYLAND_DISPLAY are unset or empty and QT_QPA_PLATFORM names no platform plug-in either.
// environment returns a variable's value, or null when it is unset.
std::optional<std::string> MissingDisplayReason(const std::function<const char*(const char*)>& environment);
