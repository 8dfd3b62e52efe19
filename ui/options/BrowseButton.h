// The look of the text-less browse buttons beside the read-only path boxes.
#pragma once

class QToolButton;
class QLineEdit;

// Marks the button as a browse button and lines it up with the path box it belongs to: a square as
// high as the box, ending where the template's button ends.
void DecorateBrowseButton(QToolButton& button, QLineEdit& pathBox);
