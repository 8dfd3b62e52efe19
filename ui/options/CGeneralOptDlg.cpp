// Loads and saves "LogFileName", "TempFile" and "TempFileMaxSZ"; empties the packet folder when the latter two change.
#include "ui/options/CGeneralOptDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "ui/options/BrowseButton.h"
#include "settings/CSettingsStore.h"
#include "resources/OptionResourceIds.h"
#include "capture/TempFolder.h"

namespace Id = OptionId;

CGeneralOptDlg::CGeneralOptDlg(TempFolder* folder, QWidget* parent, FileChooser chooser)
    : COptionSubDlg(Id::kGeneralPage, parent), m_folder(folder), m_chooser(std::move(chooser))
{
}

bool CGeneralOptDlg::OnInitDialog()
{
    auto* browse = m_controls.Get<QToolButton>(Id::kGeneralBrowse);
    auto* path = m_controls.Get<QLineEdit>(Id::kGeneralLogFile);
    DecorateBrowseButton(*browse, *path);
    const CSettingsStore store;
    path->setText(QString::fromStdString(store.GetString("LogFileName")));
    m_controls.Get<QCheckBox>(Id::kGeneralTempFiles)->setChecked(store.GetBool("TempFile"));
    OnTempFiles();
    m_controls.Get<QLineEdit>(Id::kGeneralMaxSize)->setText(QString::fromStdString(store.GetString("TempFileMaxSZ")));
    connect(m_controls.Get<QCheckBox>(Id::kGeneralTempFiles), &QCheckBox::clicked, this, [this] { OnTempFiles(); });
    connect(browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
    return true;
}

void CGeneralOptDlg::OnTempFiles()
{
    m_controls.Find(Id::kGeneralMaxSize)->setEnabled(m_controls.Get<QCheckBox>(Id::kGeneralTempFiles)->isChecked());
}

void CGeneralOptDlg::OnBrowse()
{
    const FileRequest request{QStringLiteral("Select log file"), QStringLiteral("Log File (*.txt);;All Files (*)"),
                              QStringLiteral("txt"), true};
    if (const std::optional<QString> path = m_chooser(this, request))
        m_controls.Get<QLineEdit>(Id::kGeneralLogFile)->setText(*path);
}

void CGeneralOptDlg::OnEndPage(int code)
{
    if (code == kIdOk)
        OnApply();
}

void CGeneralOptDlg::OnApply()
{
    const CSettingsStore store;
    const bool tempFile = m_controls.Get<QCheckBox>(Id::kGeneralTempFiles)->isChecked();
    const std::string maxSize = m_controls.Get<QLineEdit>(Id::kGeneralMaxSize)->text().toStdString();
    // The stored packets stay readable unless the way they are kept changes: only then is the
    // folder emptied, so an OK that changes nothing here keeps every listed packet's bytes.
    const bool changed = store.GetBool("TempFile") != tempFile || store.GetString("TempFileMaxSZ") != maxSize;
    store.SetString("LogFileName", m_controls.Get<QLineEdit>(Id::kGeneralLogFile)->text().toStdString());
    store.SetBool("TempFile", tempFile);
    store.SetString("TempFileMaxSZ", maxSize);
    if (changed && m_folder != nullptr)
        m_folder->ClearTempFolder();
}
