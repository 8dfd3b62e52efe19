// The three receive choices and their (receive mode, socket protocol) pairs; the socket library's text.
#include "ui/options/CTrafficTypesDlg.h"

#include <QPlainTextEdit>
#include <QRadioButton>

#include "resources/OptionResourceIds.h"
#include "ui/options/OptionTexts.h"

namespace Id = OptionId;

namespace {

// One radio button and the pair of values it stands for. OnInitDialog goes from the pair to the
// button, OnApply from the button to the pair.
struct TrafficChoice {
    int button;
    std::uint32_t receiveMode;
    std::int32_t socketProtocol;
};

// In the order OnApply looks at them.
constexpr TrafficChoice kChoices[] = {
    {Id::kTrafficAll, kReceiveAll, 0},
    {Id::kTrafficIgmp, kReceiveIgmpMulticast, 2},
    {Id::kTrafficMulticast, kReceiveMulticast, 17},
};

}  // namespace

CTrafficTypesDlg::CTrafficTypesDlg(QWidget* parent, std::function<SocketInfo()> info)
    : COptionSubDlg(Id::kTrafficTypesPage, parent), m_info(std::move(info))
{
    // Calling an empty std::function throws, so a missing info is replaced before BuildWinsockInfo
    // can use it.
    if (!m_info)
        m_info = [] { return SystemSocketInfo(); };
}

bool CTrafficTypesDlg::OnInitDialog()
{
    // ReceiveMode and SocketProtocol must be set before Create. Both have to match:
    // kReceiveMulticast with 17 checks the third button, but with 0 it checks none.
    for (const TrafficChoice& choice : kChoices) {
        auto* button = m_controls.Get<QRadioButton>(choice.button);
        button->setChecked(choice.receiveMode == ReceiveMode && choice.socketProtocol == SocketProtocol);
    }
    auto* info = m_controls.Get<QPlainTextEdit>(Id::kTrafficInfo);
    info->setTabStopDistance(m_controls.Pixels(0, 0, 32, 0).width());
    QString text = QString::fromStdString(BuildWinsockInfo());
    // Only the displayed copy gets plain line feeds; BuildWinsockInfo returns the text as it was
    // made.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    info->setPlainText(text);
    return true;
}

std::string CTrafficTypesDlg::BuildWinsockInfo() const
{
    return WinsockInfoText(m_info());
}

void CTrafficTypesDlg::OnEndPage(int code)
{
    if (code == kIdOk)
        OnApply();
}

// The choice goes into the two public fields and no further; the page's owner reads them from
// there. With no button checked, both keep their values.
void CTrafficTypesDlg::OnApply()
{
    for (const TrafficChoice& choice : kChoices) {
        if (m_controls.Get<QRadioButton>(choice.button)->isChecked()) {
            ReceiveMode = choice.receiveMode;
            SocketProtocol = choice.socketProtocol;
        }
    }
}
