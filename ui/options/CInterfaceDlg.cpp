// Lists the capture addresses in the engine's order and shows the chosen one's adapter information.
#include "ui/options/CInterfaceDlg.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include <arpa/inet.h>

#include "resources/OptionResourceIds.h"
#include "ui/options/OptionTexts.h"

namespace Id = OptionId;

// Lists local addresses in a combo box and shows text about the adapter that has the chosen one.
// InterfaceSources supplies both lists: FillAddressList reads the addresses when the page is
// built, ShowAdapterInfo asks for the adapters again on each change of choice. The choice leaves
// the page only as SelectedIndex, which OnApply writes and OnInitDialog reads, so it fits only
// while the address list keeps its order.
InterfaceSources InterfaceSources::System()
{
    return {[] { return std::optional<std::vector<LocalAddress>>(LocalIPv4Addresses()); }, [] { return ListAdapters(); }};
}

CInterfaceDlg::CInterfaceDlg(QWidget* parent, InterfaceSources sources)
    : COptionSubDlg(Id::kInterfacePage, parent), m_sources(std::move(sources))
{
}

bool CInterfaceDlg::OnInitDialog()
{
    auto* info = m_controls.Get<QPlainTextEdit>(Id::kInterfaceInfo);
    info->setTabStopDistance(m_controls.Pixels(0, 0, 32, 0).width());
    FillAddressList();
    auto* addresses = m_controls.Get<QComboBox>(Id::kInterfaceAddresses);
    // QComboBox picks the first item added by itself, so -1 has to be set when the kept index does
    // not fit: 3 with two addresses clears the choice.
    addresses->setCurrentIndex(SelectedIndex >= 0 && SelectedIndex < addresses->count() ? SelectedIndex : -1);
    ShowAdapterInfo();
    connect(addresses, &QComboBox::currentIndexChanged, this, [this] { ShowAdapterInfo(); });
    return true;
}

void CInterfaceDlg::FillAddressList()
{
    auto* combo = m_controls.Get<QComboBox>(Id::kInterfaceAddresses);
    const std::optional<std::vector<LocalAddress>> addresses = m_sources.addresses ? m_sources.addresses() : std::nullopt;
    // A failed query leaves the box empty, while a successful one without addresses shows "no
    // interface".
    if (!addresses)
        return;
    if (addresses->empty()) {
        combo->addItem(QStringLiteral("no interface"));
        return;
    }
    for (const LocalAddress& local : *addresses) {
        in_addr address{};
        // s_addr is in network byte order and the value is passed unswapped, so LocalAddress has
        // to hold it in that order.
        address.s_addr = local.address;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        combo->addItem(QString::fromLatin1(text));
    }
}

void CInterfaceDlg::ShowAdapterInfo()
{
    auto* combo = m_controls.Get<QComboBox>(Id::kInterfaceAddresses);
    const std::string chosen = combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
    const std::optional<std::vector<Adapter>> adapters = m_sources.adapters ? m_sources.adapters() : std::nullopt;
    if (!adapters || adapters->empty()) {
        SetInfoText("no interface adapter");
        return;
    }
    // Without a text for the chosen address the box keeps what it showed.
    if (const std::optional<std::string> text = AdapterInfoText(*adapters, chosen))
        SetInfoText(*text);
}

void CInterfaceDlg::SetInfoText(const std::string& text)
{
    m_infoText = text;
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_controls.Get<QPlainTextEdit>(Id::kInterfaceInfo)->setPlainText(shown);
}

void CInterfaceDlg::OnEndPage(int code)
{
    if (code == kIdOk)
        OnApply();
}

void CInterfaceDlg::OnApply()
{
    SelectedIndex = m_controls.Get<QComboBox>(Id::kInterfaceAddresses)->currentIndex();
}
