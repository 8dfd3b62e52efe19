// The Traffic types page: which datagrams the capture receives, and the socket library's information.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/options/COptionSubDlg.h"
#include "platform/SocketLibrary.h"

class CTrafficTypesDlg : public COptionSubDlg {
    Q_OBJECT
public:
    // info gives the socket library's information block (the system's by default).
    explicit CTrafficTypesDlg(QWidget* parent = nullptr, std::function<SocketLibraryInfo()> info = {});

    std::uint32_t ReceiveMode = 0x98000001;
    std::int32_t SocketProtocol = 0;

    void OnEndPage(int code) override;
    void OnApply() override;

    std::string BuildWinsockInfo() const;

protected:
    bool OnInitDialog() override;

private:
    std::function<SocketLibraryInfo()> m_info;
};
