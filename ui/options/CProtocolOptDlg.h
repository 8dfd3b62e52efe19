// The Protocol page: the catalogue's 256 rows edited in place, and "UseWindowsProtocol".
#pragma once

#include <string>
#include <vector>

#include "ui/options/COptionSubDlg.h"
#include "ui/options/FileChooser.h"
#include "protocols/ProtocolEntry.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

// Writes the rows (row n is protocol n) to the catalogue: all five keys of every row that has any
// text; rows without any text are left as the file has them.
void SaveProtocolRows(const std::string& catalogPath, const std::vector<ProtocolEntry>& rows);

class CProtocolOptDlg : public COptionSubDlg {
    Q_OBJECT
public:
    // catalogPath empty: the default catalogue.
    explicit CProtocolOptDlg(QWidget* parent = nullptr, std::string catalogPath = {},
                             FileChooser chooser = ChooseFileWithDialog);

    static constexpr int kRows = 256;

    bool PreTranslateMessage(QKeyEvent& key) override;
    void OnEndPage(int code) override;
    void OnApply() override;

    // A click on the list at pos (viewport coordinates).
    void OnListClick(const QPoint& pos);
    // Takes the edit box's text into its cell; then hides the box (and the select button).
    void TakeEdit();
    void FinishEditing();
    void OnSelectDll();

    QTableWidget* List() const;
    QLineEdit* CellEditor() const;
    QPushButton* SelectButton() const;
    std::string CellText(int row, int column) const;
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editColumn; }

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCell(int row, int column, const QString& text);

    std::string m_catalogPath;
    FileChooser m_chooser;
    QTableWidget* m_list = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
};
