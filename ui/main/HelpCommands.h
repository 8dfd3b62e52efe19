// The Help menu's commands: Contents, the project's three links and the About box.
#pragma once

#include <functional>

#include <QUrl>

class QWidget;

class HelpCommands {
public:
    // owner owns the message box and the About box; openUrl hands a link to the desktop.
    HelpCommands(QWidget& owner, std::function<void(const QUrl&)> openUrl);

    // Runs a Help command; false for ids that are not among them.
    bool Command(int commandId);

    void ShowContents();
    void ShowAbout();

private:
    QWidget& m_owner;
    std::function<void(const QUrl&)> m_openUrl;
};
