#pragma once
// The translation table: English and Chinese texts over the same keys, installed into the translator.

#include "platform/ui/translator.h"

#include <QMap>
#include <QStringList>

namespace larkvale {

class LocaleString {
public:
    // Built once; the three document addresses are paths on the maker's site.
    LocaleString();

    // Language tag ("en_US", "zh_CN") → key → text.
    const QMap<QString, ui::Translator::Table> &keys() const { return m_keys; }
    // Every key in table order.
    static const QStringList &keyOrder();
    // Hands both tables to the translator, which redraws every view.
    void install() const;
    // The document named by "agreement_url", "privacy_url" or "disclaimer_url" in the current language, on the
    // maker's site (deployment setting "maker_site").
    static QString documentUrl(const QString &key);
    // "zh" while the translator speaks Chinese, else "en": picks the service's names and descriptions.
    static QString currentLanguage();

private:
    QMap<QString, ui::Translator::Table> m_keys;
};

} // namespace larkvale
