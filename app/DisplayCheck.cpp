// MissingDisplayReason: the environment variables through which Qt would find a display.
#include "app/DisplayCheck.h"

namespace {

bool Set(const char* value)
{
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> MissingDisplayReason(const std::function<const char*(const char*)>& environment)
{
    if (Set(environment("DISPLAY")) || Set(environment("WAYLAND_DISPLAY")) || Set(environment("QT_QPA_PLATFORM")))
        return std::nullopt;
    return "no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); use --headless to print the rows "
           "to standard output instead";
}
