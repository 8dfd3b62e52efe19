// The project's three addresses, opened by the Help menu and shown by the About box's links.
#pragma once

namespace ProjectLinks {

// Placeholders under example.org: the project has no mail address, web page or IRC channel of its own yet.
inline constexpr const char* kMail = "mailto:halvern@example.org";
inline constexpr const char* kWeb = "https://halvern.example.org/";
inline constexpr const char* kIrc = "irc://irc.example.org/halvern";

}  // namespace ProjectLinks
