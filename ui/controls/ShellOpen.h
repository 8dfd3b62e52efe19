// Opening a link target with the desktop, and the desktop's opener program as the fallback.
#pragma once

#include <QString>

// Results greater than this mean the target was handed to a program that opens it.
inline constexpr int kShellOpenFailedMax = 32;
inline constexpr int kShellOpened = 33;
inline constexpr int kShellBadTarget = 2;   // not an absolute URL: nothing was tried
inline constexpr int kShellNoOpener = 31;   // neither the desktop nor the opener program took it

// The program that opens documents and URLs on the desktop.
QString DesktopOpener();

// Opens target, which must be an absolute URL: first through QDesktopServices, and only if that fails
// by starting opener with the URL as its one argument (no shell ever sees it). Returns kShellOpened,
// kShellBadTarget or kShellNoOpener.
int ShellOpenWithFallback(const QString& target, const QString& opener = DesktopOpener());
