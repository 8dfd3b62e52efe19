// Turns the resource tables into Qt objects: dialog-unit geometry, menus and menu bars, the icon.
#pragma once

#include <functional>

#include <QFont>
#include <QRect>
#include <QSize>

#include "resources/DialogTemplate.h"
#include "resources/MenuTemplate.h"

class QAction;
class QDialog;
class QIcon;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

// Called with the command id of a chosen menu item.
using CommandHandler = std::function<void(int commandId)>;

class ResourceBuilder {
public:
    // The dialog font: the system UI font at the template's point size.
    static QFont DialogFont(const DialogTemplate& dialog);
    // Dialog units to pixels with the font's metrics: x * average character width / 4,
    // y * character height / 8.
    static QRect ToPixels(const QFont& font, int x, int y, int width, int height);
    static QSize ToPixels(const QFont& font, int width, int height);

    // Sets the caption, the font and the client size of dialog from its template.
    static void ApplyDialogTemplate(QDialog& dialog, const DialogTemplate& dialogTemplate);

    // Builds a menu bar from a menu table; every item's QAction carries its command id as data and
    // reports it to handler when chosen.
    static QMenuBar* BuildMenuBar(const MenuTemplate& menu, QWidget* parent, const CommandHandler& handler);
    // Builds a popup menu from a menu table the same way.
    static QMenu* BuildPopupMenu(const MenuTemplate& menu, QWidget* parent, const CommandHandler& handler);

    // The action carrying commandId among the actions of menuOrBar and its submenus, or null.
    static QAction* FindCommand(const QWidget* menuOrBar, int commandId);

    // Icon resource 500.
    static QIcon AppIcon();
};
