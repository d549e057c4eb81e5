#pragma once
// "Export diagnostics…": the user picks a place, the report is written there, and a note says how it went.

#include "app/ui/controller/diagnostics.h"

class QWidget;

namespace larkvale {

// Opens a save dialog over `parent` without holding the event loop; writes the report once a place is chosen.
void chooseAndExportDiagnostics(QWidget *parent, const Diagnostics::Inputs &inputs);
// Writes the report to `path` and tells the user; false when it could not be written.
bool exportDiagnosticsTo(const QString &path, const Diagnostics::Inputs &inputs);

} // namespace larkvale
