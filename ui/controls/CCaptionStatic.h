// A static text drawn like an active title bar: gradient, the text at the left, an embossed banner at the right.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include <optional>

#include "ui/controls/CaptionGradient.h"

class CCaptionStatic : public QFrame {
    Q_OBJECT
public:
    explicit CCaptionStatic(QWidget* parent = nullptr);
    ~CCaptionStatic() override;

    // Set by the owner before the first paint; fonts and background are built once from them.
    QColor m_textColour;
    QString m_faceName;  // empty: the text in the parent's font
    int m_fontHeight = 12;
    int m_fontWeight = 400;
    QString m_bannerText;

    // Stores the text and repaints the whole control at once.
    void SetText(const QString& text);
    QString Text() const { return m_text; }

    // The title-bar colours: left (active caption), right (its gradient end), caption text and
    // inactive caption text, from the palette.
    CaptionColour LeftColour() const;
    CaptionColour RightColour() const;
    QColor CaptionTextColour() const;
    QColor InactiveCaptionTextColour() const;

    // How often the background has been built (once, and again only after a resize).
    int BackgroundBuilds() const { return m_backgroundBuilds; }
    const QPixmap& Background() const { return m_background; }

    // A font of the face and weight whose character cell is at most height pixels high.
    static QFont CellFont(const QString& face, int height, int weight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildBackground();

    QString m_text;
    std::optional<QFont> m_textFont;
    std::optional<QFont> m_bannerFont;
    QPixmap m_background;
    int m_backgroundBuilds = 0;
};
