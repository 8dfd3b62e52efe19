// Resolving the "LogFileName" setting to the file Show and Delete act on.
#include "LogFileLocation.h"

#include <QDir>

QString LogFileLocation(const std::string& settingText, const QString& workingDirectory)
{
    QString path = QString::fromLocal8Bit(settingText.data(), static_cast<qsizetype>(settingText.size()));
    if (path.isEmpty())
        return {};
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}
