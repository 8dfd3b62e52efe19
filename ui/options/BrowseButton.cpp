// Gives the browse buttons their "..." face and a square the height of their path box.
#include "ui/options/BrowseButton.h"

#include <algorithm>

#include <QLineEdit>
#include <QToolButton>

void DecorateBrowseButton(QToolButton& button, QLineEdit& pathBox)
{
    button.setText(QStringLiteral("..."));
    button.setToolTip(QStringLiteral("Browse"));
    // A square as high as the box, ending where the template's button ends; the box gives way
    // when the square would touch it.
    const QRect box = pathBox.geometry();
    const int side = box.height();
    const int right = button.geometry().right();
    const QRect square(right - side + 1, box.y(), side, side);
    button.setGeometry(square);
    const int gap = std::max(2, side / 5);
    if (box.right() + gap >= square.left())
        pathBox.setGeometry(box.x(), box.y(), square.left() - gap - box.x(), box.height());
}
