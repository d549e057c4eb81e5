#pragma once
// Whole-file reads and writes protected by EncryptUtils, and the CRC-32 text of a file.

#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale {

class FileUtils {
public:
    // Replaces the file atomically with encrypt(text); throws std::runtime_error on failure (e.g. missing directory).
    QCoro::Task<void> writeEncryptStringAsFile(QString path, QString text);
    // "" when the file is missing; any read or decrypt failure is logged at error level and gives "".
    QCoro::Task<QString> readEncryptFileAsString(QString path);
    // Lower-case hex CRC-32 without leading zeros, "0" for a missing file; computed off the UI thread in chunks.
    // Throws std::runtime_error when the file exists but cannot be read.
    QCoro::Task<QString> crc32(QString path);
};

} // namespace larkvale
