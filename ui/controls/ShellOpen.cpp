// Opening a link target through QDesktopServices, falling back to the desktop's opener program.
#include "ui/controls/ShellOpen.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

QString DesktopOpener()
{
    return QStringLiteral("xdg-open");
}

int ShellOpenWithFallback(const QString& target, const QString& opener)
{
    // Only a URL with a scheme goes anywhere; it can then never be read as an option of the opener.
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return kShellBadTarget;
    if (QDesktopServices::openUrl(url))
        return kShellOpened;
    if (!opener.isEmpty() && QProcess::startDetached(opener, QStringList{url.toString(QUrl::FullyEncoded)}))
        return kShellOpened;
    return kShellNoOpener;
}
