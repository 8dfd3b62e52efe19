// The Interface page: the local IPv4 address to capture on, and its adapter's information.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AdapterList.h"
#include "ui/options/COptionSubDlg.h"
#include "platform/LocalAddresses.h"

// Where the page reads the address list and the adapter list (the system's, or a test's).
struct InterfaceSources {
    // The capture engine's address list; nothing when the query fails.
    std::function<std::optional<std::vector<LocalAddress>>()> addresses;
    // The adapter list; nothing when it is not available.
    std::function<std::optional<std::vector<Adapter>>()> adapters;

    static InterfaceSources System();
};

class CInterfaceDlg : public COptionSubDlg {
    Q_OBJECT
public:
    explicit CInterfaceDlg(QWidget* parent = nullptr, InterfaceSources sources = InterfaceSources::System());

    // Position of the chosen address in the address list; -1 when nothing is chosen.
    int SelectedIndex = -1;

    void OnEndPage(int code) override;
    void OnApply() override;

    void FillAddressList();
    void ShowAdapterInfo();
    // The information text as built (CR LF line ends), which the box shows.
    const std::string& InfoText() const { return m_infoText; }

protected:
    bool OnInitDialog() override;

private:
    void SetInfoText(const std::string& text);

    InterfaceSources m_sources;
    std::string m_infoText;
};
