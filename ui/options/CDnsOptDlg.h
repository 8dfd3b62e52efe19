// The DNS page: resolving addresses, the DNS file cache and its path.
#pragma once

#include "ui/options/COptionSubDlg.h"
#include "ui/options/FileChooser.h"

class CDnsOptDlg : public COptionSubDlg {
    Q_OBJECT
public:
    explicit CDnsOptDlg(QWidget* parent = nullptr, FileChooser chooser = ChooseFileWithDialog);

    void OnEndPage(int code) override;
    void OnApply() override;

    // Caching check box 1006 clicked; browse button 1001 clicked.
    void OnCaching();
    void OnBrowse();

protected:
    bool OnInitDialog() override;

private:
    FileChooser m_chooser;
};
