// RunSaveAs: the dialog, the progress and the report around SaveListedDatagrams.
#include "ui/main/SaveAsCommand.h"

#include <climits>

#include <QCoreApplication>
#include <QFileDialog>
#include <QProgressDialog>

#include "ui/main/SaveListedDatagrams.h"

namespace {

const QString kPcapFilter = QStringLiteral("pcap files (*.pcap)");
const QString kPcapngFilter = QStringLiteral("pcapng files (*.pcapng)");

}  // namespace

SaveChoice ChooseSaveFileNatively(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Save As"), QString(), kPcapFilter + QStringLiteral(";;") + kPcapngFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectNameFilter(kPcapFilter);
    // The dialog adds the chosen type's extension itself, so its overwrite question asks about the
    // file that is really written.
    dialog.setDefaultSuffix(QStringLiteral("pcap"));
    // The suffix has to follow the filter while the dialog is open, since the overwrite question
    // comes before exec returns.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == kPcapngFilter ? QStringLiteral("pcapng") : QStringLiteral("pcap"));
    });
    SaveChoice choice;
    // An empty path is the one sign of a cancel, so an accepted dialog without a file returns the
    // same empty choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return choice;
    choice.path = dialog.selectedFiles().front();
    choice.pcapngFilter = dialog.selectedNameFilter() == kPcapngFilter;
    return choice;
}

QString RunSaveAs(QWidget* parent, const RowStore& rows, std::size_t rowCount, PacketStore* folder,
                  const SaveFileChooser& chooser)
{
    const SaveChoice choice = chooser ? chooser(parent) : ChooseSaveFileNatively(parent);
    if (choice.path.isEmpty())
        return {};
    // The extension is settled first, because the format is then taken from the final path:
    // "a.pcapng" typed under the pcap filter is written as pcapng.
    const std::string path = SavePathWithExtension(choice.path.toStdString(), choice.pcapngFilter);
    // The dialog counts in int, so the row count is capped at INT_MAX; the callback caps done the
    // same way.
    QProgressDialog progress(QStringLiteral("Saving the listed datagrams..."), QStringLiteral("Cancel"), 0,
                             static_cast<int>(std::min<std::size_t>(rowCount, INT_MAX)), parent);
    // The callback below processes events during the save, so the parent window must be blocked
    // from input until the save ends.
    progress.setWindowModality(Qt::WindowModal);
    // A save expected to take less than half a second shows no dialog.
    progress.setMinimumDuration(500);
    const SaveCounts counts = SaveListedDatagrams(
        rows, rowCount, folder, path, SaveFormatFor(path, choice.pcapngFilter), [&](std::size_t done, std::size_t) {
            progress.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
            // The save runs on this thread, so a click on Cancel is only noticed when events are
            // processed here. Returning false then makes SaveListedDatagrams stop.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    // A cancelled or failed save gets its report here too; only an unchosen file returns an empty
    // text.
    return QString::fromStdString(SaveReportText(counts, path));
}
