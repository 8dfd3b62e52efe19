// Loads and saves "AutoDNSResolve", "UseDNSFile" and "DNSFileLocation".
#include "ui/options/CDnsOptDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "ui/options/BrowseButton.h"
#include "settings/CSettingsStore.h"
#include "resources/OptionResourceIds.h"
#include "settings/SettingKeys.h"

namespace Id = OptionId;

// Shows three DNS settings on an options page and stores them again. OnInitDialog fills the
// controls from the store, the user's edits stay in the controls alone, and OnApply writes them
// back for Apply or OK. The chooser passed in is what OnBrowse asks for a path.
CDnsOptDlg::CDnsOptDlg(QWidget* parent, FileChooser chooser)
    : COptionSubDlg(Id::kDnsPage, parent), m_chooser(std::move(chooser))
{
}

bool CDnsOptDlg::OnInitDialog()
{
    auto* browse = m_controls.Get<QToolButton>(Id::kDnsBrowse);
    auto* path = m_controls.Get<QLineEdit>(Id::kDnsFile);
    DecorateBrowseButton(*browse, *path);
    const CSettingsStore store;
    m_controls.Get<QCheckBox>(Id::kDnsResolve)->setChecked(store.GetBool(SettingKey::kAutoDNSResolve));
    m_controls.Get<QCheckBox>(Id::kDnsCaching)->setChecked(store.GetBool(SettingKey::kUseDNSFile));
    path->setText(QString::fromStdString(store.GetString(SettingKey::kDNSFileLocation)));
    // setChecked does not emit clicked, so the browse button's first state is set by this call,
    // after the check box holds the stored value.
    OnCaching();
    connect(m_controls.Get<QCheckBox>(Id::kDnsCaching), &QCheckBox::clicked, this, [this] { OnCaching(); });
    connect(browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
    return true;
}

void CDnsOptDlg::OnCaching()
{
    m_controls.Find(Id::kDnsBrowse)->setEnabled(m_controls.Get<QCheckBox>(Id::kDnsCaching)->isChecked());
}

void CDnsOptDlg::OnBrowse()
{
    const FileRequest request{QStringLiteral("Select DNS file"), QStringLiteral("Log File (*.txt);;All Files (*)"),
                              QStringLiteral("txt"), true};
    if (const std::optional<QString> path = m_chooser(this, request))
        m_controls.Get<QLineEdit>(Id::kDnsFile)->setText(*path);
}

// Any code other than kIdOk drops the edits, as nothing was written before.
void CDnsOptDlg::OnEndPage(int code)
{
    if (code == kIdOk)
        OnApply();
}

void CDnsOptDlg::OnApply()
{
    const CSettingsStore store;
    // All three values are written, so the path is kept even while caching is off.
    store.SetBool(SettingKey::kAutoDNSResolve, m_controls.Get<QCheckBox>(Id::kDnsResolve)->isChecked());
    store.SetBool(SettingKey::kUseDNSFile, m_controls.Get<QCheckBox>(Id::kDnsCaching)->isChecked());
    store.SetString(SettingKey::kDNSFileLocation, m_controls.Get<QLineEdit>(Id::kDnsFile)->text().toStdString());
}
