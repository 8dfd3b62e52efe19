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
    QString selected = kPcapFilter;
    SaveChoice choice;
    choice.path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), QString(),
                                               kPcapFilter + QStringLiteral(";;") + kPcapngFilter, &selected);
    choice.pcapngFilter = selected == kPcapngFilter;
    return choice;
}

QString RunSaveAs(QWidget* parent, const RowStore& rows, std::size_t rowCount, TempFolder* folder,
                  const SaveFileChooser& chooser)
{
    const SaveChoice choice = chooser ? chooser(parent) : ChooseSaveFileNatively(parent);
    if (choice.path.isEmpty())
        return {};
    const std::string path = choice.path.toStdString();
    QProgressDialog progress(QStringLiteral("Saving the listed datagrams..."), QStringLiteral("Cancel"), 0,
                             static_cast<int>(std::min<std::size_t>(rowCount, INT_MAX)), parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const SaveCounts counts = SaveListedDatagrams(
        rows, rowCount, folder, path, SaveFormatFor(path, choice.pcapngFilter), [&](std::size_t done, std::size_t) {
            progress.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    return QString::fromStdString(SaveReportText(counts, path));
}
