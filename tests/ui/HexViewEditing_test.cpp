// Widget tests of the hex view's editing: keys, Ctrl shortcuts, the clipboard's two forms and menu 10.
#include "ui/hexview/CHexView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"

namespace {

namespace Id = ResourceId;
using Bytes = std::vector<unsigned char>;

// Drives a real view widget through key events and menu commands and checks the bytes its layout
// holds afterwards. GoogleTest builds a new fixture for each test, so every test has its own view,
// but the clipboard is shared by the whole application. A test therefore puts its own content
// there before it relies on it. The view is a widget and needs a running QApplication before the
// fixture is built.
class HexViewEditingTest : public testing::Test {
protected:
    void Open(const Bytes& bytes)
    {
        view.resize(640, 200);
        view.SetData(bytes.data(), static_cast<int>(bytes.size()));
        view.SetOptions(true, true, true, true);
        view.SetBytesPerRow(8);
        view.show();
        view.setFocus();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&view, Qt::Key(key), modifiers); }
    // Selects bytes first to end with Shift+Right from the caret's place.
    void SelectRight(int count)
    {
        // The count is key presses, not bytes. From a first hex digit, two presses select two
        // bytes, but a third would only reach the second digit of the same byte.
        for (int i = 0; i < count; ++i)
            Key(Qt::Key_Right, Qt::ShiftModifier);
    }
    const Bytes& Data() const { return view.Layout().Data(); }
    static QClipboard& Clipboard() { return *QGuiApplication::clipboard(); }
    // Gives an empty array when the clipboard doesn't hold the binary form.
    static QByteArray Binary() { return Clipboard().mimeData()->data(CHexView::BinaryDataMimeType()); }

    CHexView view;
};

TEST_F(HexViewEditingTest, TypedDigitsAndTextAndTheEditingKeys)
{
    Open({0, 0, 0, 0});
    // The first two digits fill byte 0 and move the caret on. After the third, byte 1 still reads
    // 0 and the caret is still on it.
    QTest::keyClicks(&view, QStringLiteral("41F"));
    EXPECT_EQ(Data(), (Bytes{0x41, 0, 0, 0}));
    EXPECT_EQ(view.Layout().CaretOffset(), 1);
    Key(Qt::Key_Tab);
    ASSERT_EQ(view.Layout().Area(), AreaText);
    QTest::keyClicks(&view, QStringLiteral("Hi"));
    EXPECT_EQ(Data(), (Bytes{0x41, 'H', 'i', 0}));
    // The caret stands at 3 after "Hi", so Backspace removes the byte before it, the 'i', and the
    // data gets shorter.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Data(), (Bytes{0x41, 'H', 0}));
    EXPECT_EQ(view.Layout().CaretOffset(), 2);
    // Insert puts a zero byte at the caret; the two Deletes then remove it and the old last byte.
    Key(Qt::Key_Insert);
    EXPECT_EQ(Data(), (Bytes{0x41, 'H', 0, 0}));
    Key(Qt::Key_Delete);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Data(), (Bytes{0x41, 'H'}));
    EXPECT_EQ(view.Layout().CaretOffset(), 2) << "after the last byte";
    QTest::keyClicks(&view, QStringLiteral("xyz"));
    EXPECT_EQ(Data(), (Bytes{0x41, 'H'})) << "nothing is written after the data";
}

TEST_F(HexViewEditingTest, CopyOffersTheRawBytesAndTheCaretColumnsText)
{
    Open({0x41, 0x0A, 0x42});
    SelectRight(2);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Binary(), QByteArray("\x41\x0A", 2));
    EXPECT_EQ(Clipboard().text(), QStringLiteral("41 0A "));

    // Home is needed because the first selection left the caret further on. The text form now
    // shows 0x0A as a dot, so only the binary form keeps the real value.
    Key(Qt::Key_Tab);
    Key(Qt::Key_Home);
    SelectRight(2);
    view.Command(Id::kEditCopy);
    EXPECT_EQ(Binary(), QByteArray("\x41\x0A", 2));
    EXPECT_EQ(Clipboard().text(), QStringLiteral("A."));
    EXPECT_EQ(Data(), (Bytes{0x41, 0x0A, 0x42})) << "Copy changes nothing";
}

TEST_F(HexViewEditingTest, PastePrefersTheRawBytesAndTakesAForeignTextAsItsBytes)
{
    Open({1, 2});
    // The clipboard takes ownership of the QMimeData, so the test must not delete it.
    auto* both = new QMimeData;
    both->setData(CHexView::BinaryDataMimeType(), QByteArray("\x0A\x0B", 2));
    both->setText(QStringLiteral("0A 0B "));
    Clipboard().setMimeData(both);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{0x0A, 0x0B, 1, 2}));
    EXPECT_EQ(view.Layout().CaretOffset(), 0) << "the caret stays where it was";

    // Setting a text replaces the earlier content, binary form included. All three letters are
    // also hex digits, yet they go in as three character codes at byte 0.
    Clipboard().setText(QStringLiteral("abc"));
    view.Command(Id::kEditPaste);
    EXPECT_EQ(Data(), (Bytes{'a', 'b', 'c', 0x0A, 0x0B, 1, 2}));
}

TEST_F(HexViewEditingTest, CutWithEitherSelectionDirectionAndUndoDoesNothing)
{
    Open({0, 1, 2, 3, 4, 5});
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);  // byte 1, first digit
    SelectRight(2);      // bytes 1 and 2
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{0, 3, 4, 5}));
    EXPECT_EQ(Binary(), QByteArray("\x01\x02", 2));

    Key(Qt::Key_End);
    ASSERT_EQ(view.Layout().CaretOffset(), 3) << view.Layout().Area();
    // Each byte takes two presses in the hex column, so going back two bytes takes four.
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Left, Qt::ShiftModifier);  // from byte 3 back to byte 1: selection 3 -> 1
    ASSERT_TRUE(view.Layout().HasSelection());
    ASSERT_GT(view.Layout().SelStart(), view.Layout().SelEnd());
    view.Command(Id::kEditCut);
    EXPECT_EQ(Data(), (Bytes{0, 5}));
    EXPECT_EQ(Binary(), QByteArray("\x03\x04", 2));

    Key(Qt::Key_Z, Qt::ControlModifier);
    view.Command(Id::kEditUndo);
    EXPECT_EQ(Data(), (Bytes{0, 5}));
}

TEST_F(HexViewEditingTest, ContextMenuItemsAndTheirStates)
{
    Open({0, 1, 2, 3});
    Clipboard().setText(QStringLiteral("x"));
    // The caller owns the menu. Its item states are those of the moment it was built, so it is
    // built again below once the selection and clipboard have changed.
    std::unique_ptr<QMenu> menu(view.CreateContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-", "Select &All"}));
    // Captures the pointer variable by reference, so after menu.reset it looks in the new menu.
    const auto enabled = [&menu](int id) { return ResourceBuilder::FindCommand(menu.get(), id)->isEnabled(); };
    EXPECT_FALSE(enabled(Id::kEditUndo));
    EXPECT_FALSE(enabled(Id::kEditCut));
    EXPECT_FALSE(enabled(Id::kEditCopy));
    EXPECT_FALSE(enabled(Id::kEditClear));
    EXPECT_TRUE(enabled(Id::kEditPaste));
    EXPECT_TRUE(enabled(Id::kEditSelectAll));

    ResourceBuilder::FindCommand(menu.get(), Id::kEditSelectAll)->trigger();
    EXPECT_EQ(view.Layout().SelStart(), 0);
    EXPECT_EQ(view.Layout().SelEnd(), 4);
    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("png"));
    Clipboard().setMimeData(image);
    menu.reset(view.CreateContextMenu());
    EXPECT_FALSE(enabled(Id::kEditUndo));
    EXPECT_TRUE(enabled(Id::kEditCut));
    EXPECT_TRUE(enabled(Id::kEditCopy));
    EXPECT_TRUE(enabled(Id::kEditClear));
    EXPECT_FALSE(enabled(Id::kEditPaste)) << "the clipboard holds neither form";

    // Everything is still selected, so clearing empties the data, and the paste that follows runs
    // on an empty view.
    ResourceBuilder::FindCommand(menu.get(), Id::kEditClear)->trigger();
    EXPECT_TRUE(Data().empty());
    view.Command(Id::kEditPaste);
    EXPECT_TRUE(Data().empty()) << "a clipboard without either form pastes nothing";
}

}  // namespace
