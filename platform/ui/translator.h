#pragma once
// Translation lookup by key for the current locale; switching the locale tells every view to redraw its texts.

#include "platform/state/broadcast.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QString>

#include <optional>

namespace larkvale::ui {

class Translator {
public:
    using Table = QHash<QString, QString>;

    // The lookup of the current scope, like the toolkit's own text translation.
    static Translator &instance();

    // Tables by language tag such as "en_US" or "zh_CN".
    void setTables(QMap<QString, Table> tables);
    // No locale: every lookup returns its key.
    void setLocale(std::optional<QLocale> locale);
    std::optional<QLocale> locale() const { return m_locale; }

    // Exact tag (language_country), then any tag of the same language, then the key itself.
    QString tr(const QString &key) const;

    // Told after the tables or the locale changed: every view redraws its texts.
    Broadcast<> localeChanged;

private:
    QMap<QString, Table> m_tables;
    std::optional<QLocale> m_locale;
};

// Shorthand used by every screen and controller.
inline QString tr(const QString &key)
{
    return Translator::instance().tr(key);
}

// A key kept now and looked up when drawn (a label that follows the language). Written as trKey("...") so the
// check that every key is in both tables finds it, as it finds tr(QStringLiteral("...")).
inline QString trKey(const char *key)
{
    return QString::fromUtf8(key);
}

} // namespace larkvale::ui
