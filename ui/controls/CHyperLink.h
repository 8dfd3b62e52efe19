// A static text drawn as a link: colours by state, underlined font, hand cursor, tooltip, opens its target.
#pragma once

#include <functional>

#include <QLabel>
#include <QString>

#include "ui/controls/HyperLinkStyle.h"

class CHyperLink : public QLabel, public HyperLinkStyle {
    Q_OBJECT
public:
    // Opens a target; results above kShellOpenFailedMax mean it was opened.
    using Opener = std::function<int(const QString& target)>;

    explicit CHyperLink(QWidget* parent = nullptr);

    // The set-up once the control holds its text, font and geometry: an empty target is taken from the
    // text and an empty text from the target; the own font is made; the control is fitted to its text;
    // the cursor and the tooltip are set.
    void PreSubclassWindow();

    void SetLinkTarget(const QString& target);
    const QString& LinkTarget() const { return m_target; }
    // Removes and adds style bits; refuses (false, nothing changed) when the two share a bit.
    bool ChangeLinkStyle(unsigned remove, unsigned add, bool redraw);
    unsigned LinkStyle() const { return m_style; }
    // Makes a copy of font, with the style's underline, the control's font, and fits it again.
    void AdoptFont(const QFont& font);
    // With LinkFitText, shrinks the control to its text according to its alignment.
    void FitToText();
    // Opens the target; a target that cannot be opened gives a warning beep and leaves the link unvisited.
    void OpenTarget();

    bool IsActive() const { return m_active; }
    bool IsHovering() const { return m_hovering; }
    bool IsVisited() const { return m_visited; }
    // The state's colour; a visited link's is kept readable on the background it is drawn on.
    QColor CurrentTextColour() const;

    // Replace how targets are opened and how the warning sounds (tests observe them).
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MakeOwnFont(const QFont& from);
    void UpdateToolTip();

    bool m_active = false;
    bool m_hovering = false;
    bool m_visited = false;
    unsigned m_style = kDefaultStyle;
    QString m_target;
    bool m_attached = false;  // PreSubclassWindow has run
    Opener m_opener;
    std::function<void()> m_beep;
};
