// The About box: its controls from template 101, the links' set-up and their targets.
#include "ui/main/CAboutDlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "ui/controls/CHyperLink.h"
#include "resources/DialogTemplateTable.h"
#include "resources/ProjectLinks.h"
#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"

namespace Id = ResourceId;

// Builds a fixed-size dialog from a dialog template and turns three of its texts into links. The
// constructor's steps depend on their order: BuildControls creates the widgets and fills the three
// link pointers, DoDataExchange runs the set-up through those pointers, and OnInitDialog then sets
// targets and hover style. Both later steps dereference the pointers, so the template must hold
// all three link controls.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BuildControls();
    DoDataExchange();
    OnInitDialog();
}

void CAboutDlg::BuildControls()
{
    const DialogTemplate& dialog = *FindDialogTemplate(Id::kAboutDialog);
    ResourceBuilder::ApplyDialogTemplate(*this, dialog);
    // Must follow ApplyDialogTemplate, because it freezes whatever size the dialog has at this
    // point.
    setFixedSize(size());
    for (const ControlTemplate& control : dialog.controls) {
        const QRect area = ResourceBuilder::ToPixels(font(), control.x, control.y, control.width, control.height);
        const QString text = QString::fromStdString(control.text);
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlKind::Icon: {
            auto* icon = new QLabel(this);
            icon->setTextFormat(Qt::PlainText);
            icon->setPixmap(ResourceBuilder::AppIcon().pixmap(area.size()));
            widget = icon;
            break;
        }
        case ControlKind::Text: {
            QLabel* label = nullptr;
            if (control.id == Id::kWebLink || control.id == Id::kMailLink || control.id == Id::kIrcLink) {
                auto* link = new CHyperLink(this);
                (control.id == Id::kWebLink ? m_web : control.id == Id::kMailLink ? m_mail : m_irc) = link;
                label = link;
            } else {
                label = new QLabel(this);
                // Plain text keeps Qt from reading markup into the template's wording.
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setWordWrap(true);
            }
            label->setText(text);
            widget = label;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, this);
            button->setDefault(control.kind == ControlKind::DefaultButton);
            // Id 1 closes the dialog as accepted; a button with another id gets no handler here.
            if (control.id == 1)
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
            widget = button;
            break;
        }
        default:  // the About box has no other kinds of control
            break;
        }
        // A kind the switch does not handle leaves the pointer null and is skipped.
        if (widget == nullptr)
            continue;
        // Id 1001 gives the name control1001; a control without a positive id gets an empty name.
        widget->setObjectName(control.id > 0 ? QStringLiteral("control%1").arg(control.id) : QString());
        widget->setGeometry(area);
    }
}

void CAboutDlg::DoDataExchange()
{
    // Binding attaches each link to its static text, which runs the link's own set-up.
    for (CHyperLink* link : {m_web, m_mail, m_irc})
        link->PreSubclassWindow();
}

void CAboutDlg::OnInitDialog()
{
    const std::pair<CHyperLink*, const char*> links[] = {
        {m_mail, ProjectLinks::kMail}, {m_web, ProjectLinks::kWeb}, {m_irc, ProjectLinks::kIrc}};
    for (const auto& [link, address] : links) {
        link->SetLinkTarget(QString::fromLatin1(address));
        link->ChangeLinkStyle(0, CHyperLink::LinkHoverColour, true);
    }
}
