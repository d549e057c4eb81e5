/*
 * Looks up texts in per-locale tables for the chosen locale, one Translator per scope, and
 * notifies localeChanged whenever the tables or the locale are set, even to the same value.
 */
#include "platform/ui/translator.h"

#include "platform/state/scope.h"

namespace larkvale::ui {

Translator &Translator::instance()
{
    return Scope::get<Translator>();
}

void Translator::setTables(QMap<QString, Table> tables)
{
    m_tables = std::move(tables);
    localeChanged.notify();
}

void Translator::setLocale(std::optional<QLocale> locale)
{
    m_locale = std::move(locale);
    localeChanged.notify();
}

QString Translator::tr(const QString &key) const
{
    if (!m_locale)
        return key;
    const QString language = QLocale::languageToCode(m_locale->language());
    const QString country = QLocale::territoryToCode(m_locale->territory());
    const auto exact = m_tables.constFind(language + u'_' + country);
    if (exact != m_tables.cend()) {
        const auto it = exact->constFind(key);
        if (it != exact->cend())
            return *it;
    }
    // A key missing from the exact table is sought in the same language's other tables in key
    // order: for de_AT, de_CH is tried before de_DE. If none has it, the key itself is returned.
    for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table) {
        if (table.key().section(u'_', 0, 0) != language)
            continue;
        const auto it = table->constFind(key);
        if (it != table->cend())
            return *it;
    }
    return key;
}

} // namespace larkvale::ui
