// The link check against a SOCKS5 server of the test's own that answers as told: only a web server's answer that came
// back through it counts, and every other outcome ends within the limit.
#include "app/api/vpn/link_check.h"
#include "tests/common/coro_test.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace larkvale {
namespace {

using namespace std::chrono_literals;

// Plays a SOCKS5 proxy on a loopback port and lets the link check run through it, once for each
// way the far side can behave. Arriving bytes collect in one buffer, and a stage counter leads
// from greeting to CONNECT to the web request, answering each in turn. Buffer and stage belong to
// the server and not to a connection, so one object serves a single client and every case builds a
// new one. What the client asked for is kept for the test to compare afterwards.
class FakeSocks : public QObject {
public:
    // Refuse shows in the CONNECT reply itself. The other four report success there and differ in
    // what follows: an HTTP answer, other text, a hang-up or nothing.
    enum class After { Http, NotHttp, Close, Silent, Refuse };

    explicit FakeSocks(After after) : m_after(after)
    {
        // Port 0 lets the system pick a free port, which port() reports once the server listens.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *client = m_server.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this, client] { serve(client); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray requestedHost() const { return m_host; }
    QByteArray request() const { return m_request; }

private:
    void serve(QTcpSocket *client)
    {
        // A message may arrive in pieces, or several may arrive at once. Bytes are therefore
        // gathered first, and the stages below are separate ifs, so one call can pass through more
        // than one.
        m_buffer += client->readAll();
        if (m_stage == 0 && m_buffer.size() >= 3) {
            // The greeting is a version, a count and that many method bytes: 5 1 0 removes 2 + 1 =
            // 3 bytes.
            m_buffer.remove(0, 2 + quint8(m_buffer[1]));
            // The length is given because the second byte is zero and would otherwise end the
            // string.
            client->write(QByteArray("\x05\x00", 2));
            m_stage = 1;
        }
        // CONNECT with a name: 5 1 0 3 len name port.
        if (m_stage == 1 && m_buffer.size() >= 5 && m_buffer.size() >= 7 + quint8(m_buffer[4])) {
            // Four header bytes, the length byte and two port bytes make 7 besides the name, so
            // "check.example" with its 13 characters needs 20 bytes.
            const int length = quint8(m_buffer[4]);
            // Address type 3 means a name. For an address the placeholder is stored, which makes
            // the test's host comparison fail.
            m_host = m_buffer[3] == 3 ? m_buffer.mid(5, length) : QByteArray("not a name");
            m_buffer.remove(0, 7 + length);
            const char code = m_after == After::Refuse ? 5 : 0;
            client->write(QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
            m_stage = 2;
            // Qt sends pending data before it closes, so the client still gets the success reply
            // first.
            if (m_after == After::Close)
                client->disconnectFromHost();
        }
        // The blank line ends the request's headers. Moving to stage 3 keeps later bytes from
        // being answered again.
        if (m_stage == 2 && m_buffer.contains("\r\n\r\n")) {
            m_request = m_buffer;
            m_stage = 3;
            if (m_after == After::Http)
                client->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            else if (m_after == After::NotHttp)
                client->write("SSH-2.0-OpenSSH\r\n");
        }
    }

    After m_after;
    QTcpServer m_server;
    QByteArray m_buffer;
    // 0 waits for the greeting, 1 for CONNECT, 2 for the web request, and 3 means the request has
    // been taken.
    int m_stage = 0;
    QByteArray m_host;
    QByteArray m_request;
};

TEST(LinkCheck, PassesOnlyWhenAWebAnswerCameBackThroughTheProxy)
{
    struct Case {
        const char *name;
        FakeSocks::After after;
        bool passes;
    };
    const Case cases[] = {
        {"a web server's answer", FakeSocks::After::Http, true},
        {"an answer that is not HTTP", FakeSocks::After::NotHttp, false},
        {"the proxy closes after its reply", FakeSocks::After::Close, false},
        {"nothing comes back", FakeSocks::After::Silent, false},
        {"the proxy cannot reach the target", FakeSocks::After::Refuse, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSocks socks(c.after);
        LinkCheck check({QStringLiteral("check.example"), 8080}, socks.port(), 700ms);
        EXPECT_EQ(test::runTask(check.run(), 5000), c.passes);
        // A failed check counts as one run too, so a retry inside run() would show here.
        EXPECT_EQ(check.runs(), 1);
        // The name goes to the proxy, so the server's side resolves it.
        EXPECT_EQ(socks.requestedHost(), "check.example");
        // After a refusal or a hang-up the client may never have sent its request, so there is
        // nothing dependable to compare.
        if (c.after != FakeSocks::After::Refuse && c.after != FakeSocks::After::Close) {
            EXPECT_TRUE(socks.request().startsWith("HEAD / HTTP/1.1\r\nHost: check.example\r\n"));
        }
    }
}

TEST(LinkCheck, NoProxyListeningFailsAndAnEmptyHostMeansNoCheck)
{
    // Listening and then closing yields a port number on which nothing answers any more.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 port = taken.serverPort();
    taken.close();
    LinkCheck check({QStringLiteral("check.example"), 80}, port, 700ms);
    EXPECT_FALSE(test::runTask(check.run(), 5000));

    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    qputenv("LARKVALE_LINK_CHECK_HOST", "");
    EXPECT_EQ(LinkCheck::fromSettings(), nullptr);
    qunsetenv("LARKVALE_LINK_CHECK_HOST");
}

} // namespace
} // namespace larkvale
