// Tests of the About box: template 101's texts and layout, and its three links.
#include "ui/main/CAboutDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/controls/CHyperLink.h"
#include "resources/DialogTemplateTable.h"
#include "resources/ProgramVersion.h"
#include "resources/ResourceIds.h"
#include "tests/ui/UrlRecorder.h"

namespace {

// The first test inspects a CAboutDlg that is never shown: its texts, whether each label has room
// for its text, the three links against their addresses and the dialog template, and the single OK
// button. The second shows the box, clicks the links in turn and compares the addresses that reach
// the UrlRecorder. It then builds a new box to check that the visited state went away with the old
// one.
TEST(CAboutDlgTest, TheTemplatesTextsAndLinks)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Information about Halvern"));
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    const std::string version = std::string("Halvern ") + kProgramVersion;
    for (const std::string& expected : {version, std::string("Bugs, ideas, cool girls:"),
                                        std::string("For news and other:"), std::string("Find Halvern on irc:")})
        EXPECT_TRUE(texts.contains(QString::fromStdString(expected))) << expected;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        // With PlainText, characters that look like markup are shown as written.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        // A one-line static shows its whole text; the longer lines wrap within their height.
        const QFontMetrics metrics(label->font());
        if (label->text().isEmpty())
            continue;
        // Less than two line heights means there is room for one line only: with a font height of
        // 16, a label 31 high is measured by width and one 32 high by wrapping.
        if (label->height() < 2 * metrics.height()) {
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
        } else {
            // The label's width is the limit here and 1000 is just ample height, so the height
            // that comes back is what the wrapped text needs.
            const QRect wrapped =
                metrics.boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text());
            EXPECT_LE(wrapped.height(), label->height()) << label->text().toStdString();
        }
    }

    const struct {
        CHyperLink* link;
        int id;
        const char* address;
    } links[] = {{about.MailLink(), ResourceId::kMailLink, "mailto:halvern@example.org"},
                 {about.WebLink(), ResourceId::kWebLink, "https://halvern.example.org/"},
                 {about.IrcLink(), ResourceId::kIrcLink, "irc://irc.example.org/halvern"}};
    const DialogTemplate& dialog = *FindDialogTemplate(ResourceId::kAboutDialog);
    for (const auto& entry : links) {
        ASSERT_NE(entry.link, nullptr);
        // Widgets are named "control" plus their template id, which ties each link to its entry in
        // the template.
        EXPECT_EQ(entry.link->objectName(), QStringLiteral("control%1").arg(entry.id));
        EXPECT_EQ(entry.link->text(), QString::fromLatin1(entry.address)) << "each link shows its own address";
        EXPECT_EQ(entry.link->LinkTarget(), QString::fromLatin1(entry.address));
        // Compared as a whole, so a style bit too many fails as well as a missing one.
        EXPECT_EQ(entry.link->LinkStyle(), CHyperLink::LinkUnderline | CHyperLink::LinkFitText |
                                               CHyperLink::LinkFocusOnClick | CHyperLink::LinkHoverColour);
        EXPECT_EQ(entry.link->focusPolicy(), Qt::NoFocus) << "no link is a tab stop";
        // Fitted to its text, from the template's position.
        const ControlTemplate* control = dialog.Control(entry.id);
        ASSERT_NE(control, nullptr);
        const QFontMetrics metrics(entry.link->font());
        EXPECT_EQ(entry.link->width(), metrics.horizontalAdvance(entry.link->text()));
        // QRect::right() is left plus width minus 1: a link at 10 that is 100 wide ends at 109.
        EXPECT_LE(entry.link->geometry().right(), about.width()) << "the link stays inside the box";
    }
    const QList<QPushButton*> buttons = about.findChildren<QPushButton*>();
    // Stops the test here, because front() below needs a list that is not empty.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(buttons.front()->isDefault());
}

TEST(CAboutDlgTest, EachLinkOpensItsAddressAndANewBoxStartsUnvisited)
{
    UrlRecorder recorder({QStringLiteral("mailto"), QStringLiteral("https"), QStringLiteral("irc")});
    {
        CAboutDlg about;
        about.show();
        // Keyboard focus needs an active window, and the colour checked at the end depends on the
        // focus.
        QApplication::setActiveWindow(&about);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
        // A point near the corner, since each link is only as wide as its text.
        for (CHyperLink* link : {about.MailLink(), about.WebLink(), about.IrcLink()})
            QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        ASSERT_EQ(recorder.urls.size(), 3);
        EXPECT_EQ(recorder.urls[0], QUrl(QStringLiteral("mailto:halvern@example.org")));
        EXPECT_EQ(recorder.urls[1], QUrl(QStringLiteral("https://halvern.example.org/")));
        EXPECT_EQ(recorder.urls[2], QUrl(QStringLiteral("irc://irc.example.org/halvern")));
        EXPECT_TRUE(about.MailLink()->IsVisited());
        // The mail link is the one to ask, as it was clicked first; the irc link was clicked last
        // and still has the focus.
        EXPECT_EQ(about.MailLink()->CurrentTextColour(), CHyperLink::VisitedColour())
            << "the mail link lost the focus to the next link clicked";
    }
    // The first box was destroyed at the end of its scope, so a visited mark seen here would have
    // to be kept outside the widget.
    CAboutDlg again;
    EXPECT_FALSE(again.MailLink()->IsVisited());
    EXPECT_FALSE(again.WebLink()->IsVisited());
}

}  // namespace
