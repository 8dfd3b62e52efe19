// Resolving the "LogFileName" setting to the file Show and Delete act on.
#include "ui/main/LogFileLocation.h"

#include <QDir>
#include <QFile>

QString LogFileLocation(const std::string& settingText, const QString& workingDirectory)
{
    // The same bytes the log writer opens: no separator is rewritten and the name decodes back to
    // exactly these bytes (QFile::decodeName is the inverse of encodeName).
    const QString path = QFile::decodeName(QByteArray(settingText.data(), static_cast<qsizetype>(settingText.size())));
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}
