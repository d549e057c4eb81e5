#pragma once
// Starting the client when the user logs in: an XDG autostart entry ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that starts it minimised to the tray.

#include <QString>

namespace larkvale::os {

class Autostart {
public:
    // `name` names the entry file (name.desktop); `executable` is the program started, with "--minimized".
    Autostart(QString name, QString executable, QString displayName);

    // The entry's path; empty when there is no home to put it in.
    QString entryPath() const;
    bool enabled() const;
    // Writes the entry (owner-only, replaced whole) or removes it; false when that could not be done.
    bool setEnabled(bool on) const;
    // The entry's text: the Exec line quotes the executable as the desktop-entry format asks.
    QString entryText() const;

private:
    QString m_name;
    QString m_executable;
    QString m_displayName;
};

} // namespace larkvale::os
