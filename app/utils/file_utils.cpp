#include "app/utils/file_utils.h"

#include "app/utils/encrypt_utils.h"
#include "app/utils/log_utils.h"
#include "platform/state/thread_finished.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace larkvale {

namespace {

constexpr qint64 kChunk = 1 << 20;

struct CrcJob {
    QString path;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QString error;
};

// Runs on a worker thread so a rule file of hundreds of MB neither blocks the window nor sits in memory.
void runCrc(CrcJob &job)
{
    QFile file(job.path);
    if (!file.open(QIODevice::ReadOnly)) {
        job.error = file.errorString();
        return;
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), kChunk);
        if (n < 0) {
            job.error = file.errorString();
            return;
        }
        if (n == 0)
            return;
        job.crc = ::crc32(job.crc, reinterpret_cast<const Bytef *>(buffer.constData()), static_cast<uInt>(n));
    }
}

} // namespace

QCoro::Task<void> FileUtils::writeEncryptStringAsFile(QString path, QString text)
{
    const QByteArray content = EncryptUtils().encrypt(text).toUtf8();
    // QSaveFile writes beside the target and renames over it, so a crash never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    // A failed flush must stop the rename: QSaveFile's own commit() would put the short file in place of the old.
    if (file.write(content) != content.size() || !file.flush() || !file.commit())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    co_return;
}

QCoro::Task<QString> FileUtils::readEncryptFileAsString(QString path)
{
    if (!QFileInfo::exists(path))
        co_return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logger().e(QStringLiteral("read %1 failed: %2").arg(path, file.errorString()));
        co_return QString();
    }
    const QString content = QString::fromUtf8(file.readAll());
    try {
        co_return EncryptUtils().decrypt(content);
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("decrypt %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
    }
    co_return QString();
}

QCoro::Task<QString> FileUtils::crc32(QString path)
{
    if (!QFileInfo::exists(path))
        co_return QStringLiteral("0");
    auto job = std::make_shared<CrcJob>();
    job->path = path;
    std::unique_ptr<QThread> worker(QThread::create([job] { runCrc(*job); }));
    worker->start();
    co_await state::threadFinished(worker.get());
    if (!job->error.isEmpty())
        throw std::runtime_error(QStringLiteral("crc32 %1: %2").arg(path, job->error).toStdString());
    co_return QString::number(static_cast<qulonglong>(job->crc), 16);
}

} // namespace larkvale
