#pragma once
// The preferences store: one table of its keys, each with the type its value is kept as, and typed access.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace larkvale {

namespace prefs {

template<typename T> struct Key {
    QString name;
};

// Names and formats are what every release has stored: changing one loses what users chose.
inline const Key<QString> session{QStringLiteral("session")};           // the login Session as JSON text
inline const Key<QString> uuid{QStringLiteral("uuid")};                 // the device UUID, 32 lower-case hex digits
inline const Key<QString> languageCode{QStringLiteral("languageCode")}; // "en", "zh", ...
inline const Key<QString> account{QStringLiteral("account")};           // {"email", "password"} JSON, encrypted text
inline const Key<bool> firstRun{QStringLiteral("firstRun")};            // absent: this is the first run
inline const Key<QString> defaultNode{QStringLiteral("defaultNodeV2")}; // the chosen NodeLink as JSON text
inline const Key<QString> legacyDefaultNode{QStringLiteral("defaultNode")}; // an earlier format, dropped at start
inline const Key<bool> notifications{QStringLiteral("notifications")};      // absent: on
inline const Key<bool> startAtLogin{QStringLiteral("startAtLogin")};        // absent: off
inline const Key<bool> connectOnStart{QStringLiteral("connectOnStart")};    // absent: off
// The chosen AclConfig id of a node group.
inline Key<QString> linkMode(int groupId)
{
    return {QStringLiteral("linkMode_") + QString::number(groupId)};
}

} // namespace prefs

class Preferences {
public:
    explicit Preferences(const QString &file) : m_settings(file, QSettings::IniFormat) {}

    template<typename T> std::optional<T> read(const prefs::Key<T> &key) const
    {
        const QVariant value = m_settings.value(key.name);
        if (!value.isValid())
            return std::nullopt;
        return value.value<T>();
    }
    // The value answers later reads at once; the file is rewritten whole beside the old one and renamed over it,
    // so a write the disk refuses leaves the old file as it was and is reported to the write-failure handler.
    // A value the store already holds is not written again: a rewrite waits for the disk on the caller's thread.
    // After a refused write, every write tries again.
    template<typename T> void write(const prefs::Key<T> &key, const T &value)
    {
        if (m_settings.status() == QSettings::NoError && read(key) == value)
            return;
        m_settings.setValue(key.name, value);
        sync();
    }
    template<typename T> void remove(const prefs::Key<T> &key)
    {
        if (m_settings.status() == QSettings::NoError && !m_settings.contains(key.name))
            return;
        m_settings.remove(key.name);
        sync();
    }
    template<typename T> bool contains(const prefs::Key<T> &key) const { return m_settings.contains(key.name); }
    // Writes what is pending to the file now.
    void sync()
    {
        m_settings.sync();
        if (m_settings.status() == QSettings::AccessError && m_onWriteFailure)
            m_onWriteFailure();
    }
    // Told each time a write does not reach the file (a full or read-only disk).
    void onWriteFailure(std::function<void()> handler) { m_onWriteFailure = std::move(handler); }
    // Every stored key with its value as text, for the diagnostics report (which leaves the secret ones out).
    QList<std::pair<QString, QString>> entries() const
    {
        QList<std::pair<QString, QString>> all;
        for (const QString &key : m_settings.allKeys())
            all.append({key, m_settings.value(key).toString()});
        return all;
    }
    // False when the file was there but could not be read as preferences; it then reads as empty.
    bool readable() const { return m_settings.status() != QSettings::FormatError; }

private:
    QSettings m_settings;
    std::function<void()> m_onWriteFailure;
};

} // namespace larkvale
