#pragma once
// The report a user sends to support: the recent log, the versions, the settings without secrets, the last
// requests' operations and outcomes, and the tunnel's state history, as one .tar.gz of text files. Every text goes
// through the log's redaction once more on the way in.

#include <QString>

#include <utility>
#include <vector>

namespace larkvale {

class AppService;
class LinkCtrl;

class Diagnostics {
public:
    struct Inputs {
        AppService *app = nullptr;
        LinkCtrl *link = nullptr; // null: no tunnel history
    };

    // The report's files: name and text.
    static std::vector<std::pair<QString, QString>> reportFiles(const Inputs &inputs);
    // Writes the archive (owner-only); false, with the reason in `error`, when it could not be written.
    static bool writeReport(const QString &path, const Inputs &inputs, QString *error = nullptr);
};

} // namespace larkvale
