/*
 * Splits text into words at spaces and tabs outside double quotes, in one pass that drops the
 * quotes themselves.
 */
#include "platform/os/process_launcher.h"

// The words of a command line, the same on every system.

namespace larkvale::os {

std::vector<std::string> ProcessLauncher::splitCommandLine(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text) {
        // A quote also starts a word, so "" gives an empty word, and a"b c"d gives the one word ab
        // cd.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace larkvale::os
