// Turning a catalogue's RFC or URL text into a URL that may be handed to the desktop.
#pragma once

#include <optional>
#include <string>

#include <QUrl>

// The URL to open for text: a web, mail or file URL as written, "www." texts as http, anything
// else as a local path relative to workingDirectory. Nothing for empty texts, texts with control
// characters, invalid URLs and other schemes.
std::optional<QUrl> CatalogUrl(const std::string& text, const QString& workingDirectory);
