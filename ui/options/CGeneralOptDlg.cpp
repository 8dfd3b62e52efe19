// Loads and saves "LogFileName", "TempFile" and "TempFileMaxSZ"; empties the packet folder when the latter two change.
#include "ui/options/CGeneralOptDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "ui/options/BrowseButton.h"
#include "ui/options/LogFileCheck.h"
#include "settings/CSettingsStore.h"
#include "resources/OptionResourceIds.h"
#include "capture/PacketStore.h"
#include "settings/SettingKeys.h"

namespace Id = OptionId;

CGeneralOptDlg::CGeneralOptDlg(PacketStore* folder, QWidget* parent, FileChooser chooser)
    : COptionSubDlg(Id::kGeneralPage, parent), m_folder(folder), m_chooser(std::move(chooser))
{
}

bool CGeneralOptDlg::OnInitDialog()
{
    auto* browse = m_controls.Get<QToolButton>(Id::kGeneralBrowse);
    auto* path = m_controls.Get<QLineEdit>(Id::kGeneralLogFile);
    DecorateBrowseButton(*browse, *path);
    const CSettingsStore store;
    path->setText(QString::fromStdString(store.GetString(SettingKey::kLogFileName)));
    m_controls.Get<QCheckBox>(Id::kGeneralTempFiles)->setChecked(store.GetBool(SettingKey::kTempFile));
    OnTempFiles();
    m_controls.Get<QLineEdit>(Id::kGeneralMaxSize)->setText(QString::fromStdString(store.GetString(SettingKey::kTempFileMaxSZ)));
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

bool CGeneralOptDlg::DoDataExchange()
{
    return LogFileAccepted();
}

bool CGeneralOptDlg::LogFileAccepted()
{
    const QString path = m_controls.Get<QLineEdit>(Id::kGeneralLogFile)->text();
    // Only a name the user changed is looked at: an unchanged one never blocks the page's other changes.
    if (path.toStdString() == CSettingsStore().GetString(SettingKey::kLogFileName))
        return true;
    const std::string problem = LogFileProblem(path.toStdString());
    if (problem.empty())
        return true;
    Refuse(QStringLiteral("The log file %1 cannot be used: %2.\nThe General page's changes are not saved.")
               .arg(path, QString::fromStdString(problem)));
    return false;
}

void CGeneralOptDlg::OnEndPage(int code)
{
    if (code == kIdOk)
        OnApply();
}

void CGeneralOptDlg::OnApply()
{
    // A log file that cannot be written is refused with the rest of the page; the page keeps the text.
    if (!LogFileAccepted())
        return;
    const CSettingsStore store;
    const bool tempFile = m_controls.Get<QCheckBox>(Id::kGeneralTempFiles)->isChecked();
    const std::string maxSize = m_controls.Get<QLineEdit>(Id::kGeneralMaxSize)->text().toStdString();
    // The stored packets stay readable unless the way they are kept changes: only then is the
    // folder emptied, so an OK that changes nothing here keeps every listed packet's bytes.
    const bool changed = store.GetBool(SettingKey::kTempFile) != tempFile || store.GetString(SettingKey::kTempFileMaxSZ) != maxSize;
    store.SetString(SettingKey::kLogFileName, m_controls.Get<QLineEdit>(Id::kGeneralLogFile)->text().toStdString());
    store.SetBool(SettingKey::kTempFile, tempFile);
    store.SetString(SettingKey::kTempFileMaxSZ, maxSize);
    if (changed && m_folder != nullptr)
        m_folder->ClearTempFolder();
}
