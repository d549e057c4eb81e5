/*
 * Appends time-stamped UTF-8 lines to a file and shifts full files through numbered names.
 * append() drives the cycle: it opens the file on demand, rotates and reopens when the next line
 * would not fit, then writes. rotate() and contents() both rely on the oldest-first order of
 * files().
 */
#include "platform/os/rotating_log.h"

#include <QDateTime>
#include <QDir>

namespace larkvale::os {

namespace {

constexpr int kKept = 2; // name.1 and name.2 beside the current file

} // namespace

RotatingLog::RotatingLog(QString directory, QString name, qint64 maxBytes)
    : m_directory(std::move(directory)), m_name(std::move(name)), m_maxBytes(maxBytes)
{
}

QString RotatingLog::defaultDirectory()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path counts as unset, as the XDG base directory rules require.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("larkvale"));
}

QStringList RotatingLog::files() const
{
    const QDir dir(m_directory);
    QStringList paths;
    for (int i = kKept; i >= 1; --i)
        paths << dir.filePath(m_name + u'.' + QString::number(i));
    paths << dir.filePath(m_name);
    return paths;
}

bool RotatingLog::open()
{
    if (m_file.isOpen())
        return true;
    if (!QDir().mkpath(m_directory))
        return false;
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_file.setFileName(QDir(m_directory).filePath(m_name));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void RotatingLog::rotate()
{
    // Closing comes first: open() returns early on an open file, so writing would otherwise follow
    // the renamed one.
    m_file.close();
    const QStringList paths = files(); // oldest first; the last is the current file
    QFile::remove(paths.first());
    // QFile::rename does not overwrite, so each target name must be free already: name.2 is
    // removed, name.1 becomes name.2, then the current file becomes name.1.
    for (int i = 1; i < paths.size(); ++i)
        QFile::rename(paths[i], paths[i - 1]);
}

bool RotatingLog::append(const QString &line)
{
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    if (!open())
        return false;
    // With a limit of 100 and 90 bytes in the file, a 10-byte line still fits and an 11-byte one
    // rotates first. An empty file is not rotated, whatever the line's length.
    if (m_file.size() > 0 && m_file.size() + text.size() > m_maxBytes) {
        rotate();
        if (!open())
            return false;
    }
    const bool written = m_file.write(text) == text.size();
    m_file.flush();
    return written;
}

QString RotatingLog::contents() const
{
    QString all;
    for (const QString &path : files()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

} // namespace larkvale::os
