// The Traffic types page: which datagrams the capture receives, and the socket library's information.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/options/COptionSubDlg.h"
#include "platform/CaptureSocket.h"
#include "platform/SocketInfo.h"

class CTrafficTypesDlg : public COptionSubDlg {
    Q_OBJECT
public:
    // info gives the socket library's information block (the system's by default).
    explicit CTrafficTypesDlg(QWidget* parent = nullptr, std::function<SocketInfo()> info = {});

    std::uint32_t ReceiveMode = kReceiveAll;
    std::int32_t SocketProtocol = 0;

    void OnEndPage(int code) override;
    void OnApply() override;

    std::string BuildWinsockInfo() const;

protected:
    bool OnInitDialog() override;

private:
    std::function<SocketInfo()> m_info;
};
