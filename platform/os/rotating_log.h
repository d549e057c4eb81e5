#pragma once
// A bounded log on disk: lines appended to one file, which moves aside as name.1 (and that to name.2) once it would
// pass its size, so the whole never exceeds three times that. Owner-only files in an owner-only directory.

#include <QFile>
#include <QString>
#include <QStringList>

namespace larkvale::os {

class RotatingLog {
public:
    RotatingLog(QString directory, QString name, qint64 maxBytes);

    // $XDG_STATE_HOME/larkvale, else ~/.local/state/larkvale.
    static QString defaultDirectory();

    // One line, with the time in front; false when it could not be written (the disk is full, say).
    bool append(const QString &line);
    // What the files hold, oldest first, as text.
    QString contents() const;
    QStringList files() const;
    QString directory() const { return m_directory; }

private:
    bool open();
    void rotate();

    QString m_directory;
    QString m_name;
    qint64 m_maxBytes;
    QFile m_file;
};

} // namespace larkvale::os
