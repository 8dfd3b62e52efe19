// The file dialogs of the option pages: what is asked, and the function that asks (replaceable by tests).
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

struct FileRequest {
    QString title;
    QString filter;         // Qt form: "Log File (*.txt);;All Files (*)"
    QString defaultSuffix;  // added to a name typed without an extension
    bool save = false;      // save form: a file that does not exist yet may be named, no overwrite question
};

// The full path chosen, or nothing when the user cancelled.
using FileChooser = std::function<std::optional<QString>(QWidget* parent, const FileRequest& request)>;

// The Qt file dialog.
std::optional<QString> ChooseFileWithDialog(QWidget* parent, const FileRequest& request);
