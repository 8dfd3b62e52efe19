// File > Save As: asks for a file (pcap or pcapng), writes the listed rows' held datagrams with progress.
#pragma once

#include <cstddef>
#include <functional>

#include <QString>

class QWidget;
class RowStore;
class PacketStore;

struct SaveChoice {
    QString path;               // empty: the user cancelled
    bool pcapngFilter = false;  // the pcapng filter was chosen
};
using SaveFileChooser = std::function<SaveChoice(QWidget* parent)>;

// The platform's native save dialog with pcap and pcapng filters.
SaveChoice ChooseSaveFileNatively(QWidget* parent);

// Asks chooser (null: the native dialog) for a file and writes rows 0 .. rowCount-1 there, showing
// progress for a long list. Returns the status bar's report, empty when no file was chosen.
QString RunSaveAs(QWidget* parent, const RowStore& rows, std::size_t rowCount, PacketStore* folder,
                  const SaveFileChooser& chooser);
