#pragma once
// The client in English with a window of the design size, on which overlays (dialogs, notifications) appear.

#include "app/ui/format/locale_string.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/translator.h"

#include <QLocale>
#include <QWidget>

namespace larkvale::test {

inline void showEnglishWindow(QWidget &window)
{
    LocaleString().install();
    ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    window.resize(720, 500);
    window.show();
    ui::OverlayHost::setWindow(&window);
}

} // namespace larkvale::test
