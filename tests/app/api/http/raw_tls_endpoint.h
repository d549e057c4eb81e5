/*
 * Accepts TLS connections, counts the whole requests that arrive and ends each connection after
 * one, with or without an answer. The constructor loads a generated certificate and starts
 * listening, so port() can be used at once. Each accepted socket passes to adopt(), which collects
 * bytes until a request is complete and then acts by the mode. Everything runs on the event loop
 * of the owning thread, so the counters need no lock but move only while that loop runs. A client
 * that checks certificates needs the CA from writeCaPem().
 */
#pragma once
// A TLS endpoint on loopback that speaks just enough HTTP/1.1 to count requests and misbehave on purpose.

#include "tools/local-service/test_certificates.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <memory>

namespace larkvale::test {

class RawTlsEndpoint : public QObject {
public:
    enum class Mode {
        // Reads each request whole, then closes the connection without a byte of answer.
        CloseWithoutAnswer,
        // Answers each request with a kept-alive success envelope, then closes the idle connection.
        AnswerThenCloseIdle,
    };

    explicit RawTlsEndpoint(Mode mode) : m_mode(mode)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(pem(m_certs.serverCertificate())));
        // The algorithm must match the generated key, as QSslKey yields a null key otherwise.
        conf.setPrivateKey(QSslKey(keyPem(m_certs.serverKey()), QSsl::Ec));
        // Asks no certificate of the client; the client's own check of this server is unaffected.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        // newConnection() can fire before the TLS handshake has put a socket in the queue; this
        // signal comes once one is there.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (auto *s = qobject_cast<QSslSocket *>(m_server.nextPendingConnection()))
                adopt(s);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    bool writeCaPem(const QString &path) const { return m_certs.writeCaPem(path.toStdString()); }
    // Whole requests received, each counted once however it arrived.
    int requests() const { return m_requests; }
    int closedConnections() const { return m_closed; }

private:
    static QByteArray pem(X509 *cert)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(bio.get(), cert);
        return drain(bio.get());
    }
    static QByteArray keyPem(EVP_PKEY *key)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        // No cipher and no passphrase, so QSslKey can read the PEM as it is.
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        return drain(bio.get());
    }
    static QByteArray drain(BIO *bio)
    {
        char *data = nullptr;
        // The pointer refers to memory the BIO owns, so the bytes are copied out before the caller
        // frees it.
        const long n = BIO_get_mem_data(bio, &data);
        return QByteArray(data, int(n));
    }

    void adopt(QSslSocket *socket)
    {
        // One buffer per connection, shared with the handler below and kept alive by it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            ++m_closed;
            // Deferred because the socket is still emitting the signal being handled.
            socket->deleteLater();
        });
        auto onData = [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Stays 0 without a Content-Length header, so such a request is whole at its blank
            // line.
            qsizetype length = 0;
            for (const QByteArray &line : buffer->left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n": with headers ending at 100 and a body of 20,
            // the request is whole at 124 bytes.
            if (buffer->size() < end + 4 + length)
                return;
            buffer->clear();
            ++m_requests;
            if (m_mode == Mode::AnswerThenCloseIdle) {
                const QByteArray body = R"({"status":"success","code":0,"data":1})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: keep-alive\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
            // Qt sends pending written data before closing, so the answer above still goes out.
            socket->disconnectFromHost();
        };
        connect(socket, &QSslSocket::readyRead, this, onData);
        // Bytes may have come with the handshake, before anyone listened.
        if (socket->bytesAvailable() > 0)
            onData();
    }

    Mode m_mode;
    localservice::TestCertificates m_certs;
    QSslServer m_server;
    int m_requests = 0;
    int m_closed = 0;
};

} // namespace larkvale::test
