// Parsing catalogue texts into URLs, refusing anything that is not plainly a link or a local file.
#include "ui/main/CatalogUrl.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

std::optional<QUrl> CatalogUrl(const std::string& text, const QString& workingDirectory)
{
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return std::nullopt;
    }
    const QString input = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (input.isEmpty())
        return std::nullopt;

    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("mailto"), QStringLiteral("file")};
    // A text that starts with a scheme is a URL and must parse strictly. A scheme of one letter is
    // a drive name, not a scheme; such texts are paths.
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (schemePrefix.match(input).hasMatch()) {
        const QUrl written(input, QUrl::StrictMode);
        if (!written.isValid() || !allowed.contains(written.scheme().toLower()))
            return std::nullopt;
        return written;
    }
    if (input.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) {
        const QUrl web(QStringLiteral("http://") + input, QUrl::StrictMode);
        return web.isValid() ? std::optional<QUrl>(web) : std::nullopt;
    }
    QString path = input;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QUrl local = QUrl::fromLocalFile(QDir(workingDirectory).absoluteFilePath(path));
    return local.isValid() ? std::optional<QUrl>(local) : std::nullopt;
}
