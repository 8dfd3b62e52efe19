// The Help menu's commands.
#include "ui/main/HelpCommands.h"

#include <QMessageBox>

#include "ui/main/CAboutDlg.h"
#include "resources/ProjectLinks.h"
#include "resources/ResourceIds.h"

namespace Id = ResourceId;

// Maps command numbers to a message box, the about dialog or a project link. Links go to the
// callback given at construction, while both dialogs are modal children of the owner window.
HelpCommands::HelpCommands(QWidget& owner, std::function<void(const QUrl&)> openUrl)
    : m_owner(owner), m_openUrl(std::move(openUrl))
{
}

// Returns whether the number belongs to this menu, not whether the action worked: a link command
// gives true even when no opener is set.
bool HelpCommands::Command(int commandId)
{
    // Set by each link command; the others return inside the switch, so it is not null after it.
    const char* link = nullptr;
    switch (commandId) {
    case Id::kHelpContents:
        ShowContents();
        return true;
    case Id::kAbout:
        ShowAbout();
        return true;
    case Id::kIrc:
        link = ProjectLinks::kIrc;
        break;
    case Id::kWeb:
        link = ProjectLinks::kWeb;
        break;
    case Id::kMail:
        link = ProjectLinks::kMail;
        break;
    default:
        return false;
    }
    // The opener beeps when nothing could open the link.
    if (m_openUrl)
        m_openUrl(QUrl(QString::fromLatin1(link), QUrl::StrictMode));
    return true;
}

void HelpCommands::ShowContents()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Sorry ..."), QStringLiteral("Not Available HELP"),
                    QMessageBox::Ok, &m_owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void HelpCommands::ShowAbout()
{
    CAboutDlg about(&m_owner);
    about.exec();
}
