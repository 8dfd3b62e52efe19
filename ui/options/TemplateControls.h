// Builds the widgets of a dialog template inside a window and finds them again by control id.
#pragma once

#include <map>

#include <QFont>
#include <QRect>

#include "resources/DialogTemplate.h"

class QWidget;

class TemplateControls {
public:
    // Creates every control of the template that has a kind (Custom ones are left to the window) as
    // children of parent, in template order (which is their tab order), placed in dialog units of font.
    void Build(QWidget& parent, const DialogTemplate& dialogTemplate, const QFont& font);

    // The control with the id, or null.
    QWidget* Find(int id) const;
    template <typename T>
    T* Get(int id) const
    {
        return qobject_cast<T*>(Find(id));
    }

    // A template rectangle in pixels of the font the controls were built with.
    QRect Pixels(const ControlTemplate& control) const;
    QRect Pixels(int x, int y, int width, int height) const;

private:
    std::map<int, QWidget*> m_controls;
    QFont m_font;
};
