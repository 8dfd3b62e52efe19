// The General page: the log file's path and the temporary packet files' use and size cap.
#pragma once

#include "ui/options/COptionSubDlg.h"
#include "ui/options/FileChooser.h"

class PacketStore;

class CGeneralOptDlg : public COptionSubDlg {
    Q_OBJECT
public:
    // folder is emptied when saving changes the temporary files' settings; null: no folder.
    explicit CGeneralOptDlg(PacketStore* folder, QWidget* parent = nullptr, FileChooser chooser = ChooseFileWithDialog);

    bool DoDataExchange() override;
    void OnEndPage(int code) override;
    void OnApply() override;
    // True when the log file's text is the stored one or names a file that can be written; else
    // refuses, naming why.
    bool LogFileAccepted();

    // Temporary files check box 1007 clicked; browse button 1002 clicked.
    void OnTempFiles();
    void OnBrowse();

protected:
    bool OnInitDialog() override;

private:
    PacketStore* m_folder;
    FileChooser m_chooser;
};
