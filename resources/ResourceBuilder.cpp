// Building Qt widgets, menus and actions from the resource tables.
#include "resources/ResourceBuilder.h"

#include <QAction>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

namespace {

// Average width of the alphabet, the measure dialog units are based on.
int AverageCharWidth(const QFontMetrics& metrics)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int total = metrics.horizontalAdvance(alphabet);
    // The text has 52 letters, so total / 26 is twice the average width, and (n + 1) / 2 halves it
    // rounding up: 390 gives 15, then 8. The lower bound of 1 keeps widths from collapsing to 0.
    return std::max(1, (total / 26 + 1) / 2);
}

// Fills menu from the table and calls itself for each submenu, so nesting may go to any depth.
// Menus and actions created here belong to the menu they are added to.
void AddItems(QMenu& menu, const std::vector<MenuItemTemplate>& items, const CommandHandler& handler)
{
    for (const MenuItemTemplate& item : items) {
        if (item.flags & MenuItemTemplate::Separator) {
            menu.addSeparator();
            continue;
        }
        if (item.IsSubmenu()) {
            QMenu* submenu = menu.addMenu(QString::fromStdString(item.text));
            AddItems(*submenu, item.items, handler);
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        // FindIn later finds the action by this number.
        action->setData(item.id);
        action->setCheckable((item.flags & MenuItemTemplate::Checkable) != 0);
        action->setChecked((item.flags & MenuItemTemplate::Checked) != 0);
        action->setEnabled((item.flags & MenuItemTemplate::Greyed) == 0);
        const int id = item.id;
        // The lambda copies handler and id, since it runs long after this loop has ended. It
        // listens to triggered, which setChecked does not emit, so setting a check mark from code
        // does not run the command.
        QObject::connect(action, &QAction::triggered, action, [handler, id] {
            if (handler)
                handler(id);
        });
    }
}

// Searches depth first and returns the first match. An action that opens a submenu is only
// descended into and is not itself a result.
QAction* FindIn(const QList<QAction*>& actions, int commandId)
{
    for (QAction* action : actions) {
        if (action->menu() != nullptr) {
            if (QAction* found = FindIn(action->menu()->actions(), commandId))
                return found;
            continue;
        }
        // Without the isValid test, an action that carries no data would read as 0 and match a
        // search for 0.
        if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == commandId)
            return action;
    }
    return nullptr;
}

}  // namespace

// The template's fontName is not used; only its point size is.
QFont ResourceBuilder::DialogFont(const DialogTemplate& dialog)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(dialog.pointSize);
    return font;
}

QRect ResourceBuilder::ToPixels(const QFont& font, int x, int y, int width, int height)
{
    const QFontMetrics metrics(font);
    const int cx = AverageCharWidth(metrics);
    const int cy = metrics.height();
    // Multiplying before dividing keeps the fraction until the end. With cx 7 and cy 16, a 50 by
    // 14 button becomes 87 by 28 pixels. Position and width are cut separately, so a right edge
    // can fall a pixel short: 178 and 50 give 311 + 87 = 398, while 228 gives 399.
    return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}

QSize ResourceBuilder::ToPixels(const QFont& font, int width, int height)
{
    return ToPixels(font, 0, 0, width, height).size();
}

void ResourceBuilder::ApplyDialogTemplate(QDialog& dialog, const DialogTemplate& dialogTemplate)
{
    const QFont font = DialogFont(dialogTemplate);
    // The same font must be used for the widgets and for the conversion below, or texts would not
    // fit their rectangles.
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromStdString(dialogTemplate.caption));
    dialog.resize(ToPixels(font, dialogTemplate.width, dialogTemplate.height));
}

// Top-level flags and ids are ignored, as every entry becomes a menu. The parent owns the bar;
// with a null parent the caller does.
QMenuBar* ResourceBuilder::BuildMenuBar(const MenuTemplate& menu, QWidget* parent, const CommandHandler& handler)
{
    auto* bar = new QMenuBar(parent);
    for (const MenuItemTemplate& item : menu.items) {
        QMenu* popup = bar->addMenu(QString::fromStdString(item.text));
        AddItems(*popup, item.items, handler);
    }
    return bar;
}

QMenu* ResourceBuilder::BuildPopupMenu(const MenuTemplate& menu, QWidget* parent, const CommandHandler& handler)
{
    auto* popup = new QMenu(parent);
    AddItems(*popup, menu.items, handler);
    return popup;
}

// Accepts null and then returns null, so a caller without a menu needs no check before the call,
// only after it.
QAction* ResourceBuilder::FindCommand(const QWidget* menuOrBar, int commandId)
{
    return menuOrBar != nullptr ? FindIn(menuOrBar->actions(), commandId) : nullptr;
}

QIcon ResourceBuilder::AppIcon()
{
    // The icon lives in this static library's resources, which must be registered explicitly, once.
    static const bool registered = [] {
        // Q_INIT_RESOURCE must not be used inside a namespace, so this has to stay in a member of
        // a global class.
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
    return QIcon(QStringLiteral(":/halvern/icon500.svg"));
}
