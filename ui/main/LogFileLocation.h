// Where Log > Show and Log > Delete find the packet log.
#pragma once

#include <string>

#include <QString>

// The absolute path of the log file named by the "LogFileName" setting text: "\" read as "/",
// relative paths taken from workingDirectory. Empty when the setting is empty.
QString LogFileLocation(const std::string& settingText, const QString& workingDirectory);
