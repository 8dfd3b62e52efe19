// Gives the browse buttons their "..." face and a square the height of their path box.
#include "BrowseButton.h"

#include <QLineEdit>
#include <QToolButton>

void DecorateBrowseButton(QToolButton& button, const QLineEdit& pathBox)
{
    button.setText(QStringLiteral("..."));
    button.setToolTip(QStringLiteral("Browse"));
    const QRect box = pathBox.geometry();
    const int side = box.height();
    button.setGeometry(button.geometry().x(), box.y(), side, side);
}
