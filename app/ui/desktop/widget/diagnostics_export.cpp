/*
 * Lets the user choose a destination and writes the diagnostics report there. The dialog works
 * asynchronously, and its selection signal leads into exportDiagnosticsTo, which can also be
 * called directly with a known path; both routes end in the same snackbar.
 */
#include "app/ui/desktop/widget/diagnostics_export.h"

#include "app/utils/log_utils.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"

#include <QDir>
#include <QFileDialog>

namespace larkvale {

void chooseAndExportDiagnostics(QWidget *parent, const Diagnostics::Inputs &inputs)
{
    auto *dialog = new QFileDialog(parent, ui::tr(QStringLiteral("Export diagnostics…")),
                                   QDir::home().filePath(QStringLiteral("larkvale-diagnostics.tar.gz")),
                                   QStringLiteral("*.tar.gz"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The inputs are captured by value because this function has returned by the time a file is
    // picked. A cancelled dialog emits no fileSelected, so nothing is written and no note appears.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [inputs](const QString &path) { exportDiagnosticsTo(path, inputs); });
    dialog->open();
}

bool exportDiagnosticsTo(const QString &path, const Diagnostics::Inputs &inputs)
{
    QString error;
    const bool saved = Diagnostics::writeReport(path, inputs, &error);
    if (!saved)
        logger().e(QStringLiteral("diagnostics not saved: ") + error);
    ui::Snackbar::show(
        ui::tr(QStringLiteral("Tips")),
        ui::tr(saved ? QStringLiteral("Diagnostics saved") : QStringLiteral("Diagnostics could not be saved")));
    return saved;
}

} // namespace larkvale
