/*
 * Answers questions about the raw argument array without changing it, starting after the program
 * name in argv[0].
 */
#include "host/window/command_line.h"

#include <QStringDecoder>

#include <cstring>

namespace larkvale::host {

bool CommandLine::consoleRequested(int argc, const char *const *argv)
{
    // With "-d --minimized" argc is 3, so this is false.
    return argc == 2 && argv[1] && std::strcmp(argv[1], "-d") == 0;
}

bool CommandLine::minimizedRequested(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--minimized") == 0)
            return true;
    }
    return false;
}

QStringList CommandLine::entryArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // A fresh decoder each time, so one argument's error cannot mark the next.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(QByteArrayView(argv[i] ? argv[i] : ""));
        arguments << (decoder.hasError() ? QString() : text);
    }
    return arguments;
}

} // namespace larkvale::host
