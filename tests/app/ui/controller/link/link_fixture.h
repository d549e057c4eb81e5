#pragma once
// A link controller on a real settings store, the local service, loopback adapters, a fake clock and hand-driven
// countdown ticks; the native side is supplied by each test.

#include "app/api/http/node_helper.h"
#include "app/api/vpn/speed_test.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/controller/update_ctrl.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/translator.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/node_store.h"
#include "tools/local-service/op_types.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace larkvale::test {

inline const QString kTipsZh = QStringLiteral("提示");

// The machine's adapters are whatever the runner has; here the one adapter is loopback.
class LoopbackVpnApi : public VpnApi {
public:
    using VpnApi::VpnApi;
    QCoro::Task<QList<NetworkAdapter>> getNetworkAdapters() override
    {
        co_return QList<NetworkAdapter>{NetworkAdapter(QStringLiteral("lo"), QStringLiteral("127.0.0.1"))};
    }
};

// Countdown timers whose ticks the test fires.
class FakeTimers {
public:
    class Timer : public LinkCtrl::CountdownTimer {
    public:
        explicit Timer(FakeTimers &owner) : m_owner(owner) { owner.m_live.push_back(this); }
        ~Timer() override { std::erase(m_owner.m_live, this); }
        void start(std::function<void()> tick) override { m_tick = std::move(tick); }
        std::function<void()> m_tick;

    private:
        FakeTimers &m_owner;
    };

    LinkCtrl::TimerFactory factory()
    {
        return [this]() -> std::unique_ptr<LinkCtrl::CountdownTimer> { return std::make_unique<Timer>(*this); };
    }
    // One tick of the running timer; false when none runs.
    bool fire()
    {
        if (m_live.empty())
            return false;
        // A copy: the tick that ends the countdown destroys its timer.
        const auto tick = m_live.back()->m_tick;
        tick();
        return true;
    }
    std::size_t live() const { return m_live.size(); }

private:
    std::vector<Timer *> m_live;
};

class LinkFixture : public LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        ASSERT_TRUE(m_dataDir.isValid());
        s_service->seedDemo();
        localservice::seedNodeDemo(*s_service);
        // Chinese, so a text that skipped translation shows.
        ui::Translator::instance().setTables(
            {{QStringLiteral("zh_CN"), {{kNoInternetEn, kNoInternetZh}, {QStringLiteral("Tips"), kTipsZh}}}});
        ui::Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
        m_window.resize(720, 500);
        m_window.show();
        ui::OverlayHost::setWindow(&m_window);
        ASSERT_TRUE(m_probe.listen(QHostAddress::LocalHost, 0));
        QDateTime now = QDateTime::currentDateTime();
        m_now = now.addMSecs(-now.time().msec());
    }

    void TearDown() override
    {
        // Before the native side of a derived fixture goes: they hold its messenger.
        m_ctrl.reset();
        m_update.reset();
        m_app.reset();
        m_vpnApi.reset();
        ui::OverlayHost::setWindow(nullptr);
        LocalServiceFixture::TearDown();
    }

    // The settings store and the rest on the given messenger; the native side must answer "get_time_zone".
    void startApp(engine::BinaryMessenger *messenger)
    {
        m_vpnApi = std::make_unique<LoopbackVpnApi>(messenger);
        m_vpnApi->setProbeHost(QStringLiteral("127.0.0.1"));
        m_vpnApi->setProbePort(m_probe.serverPort());
        AppService::Options o;
        o.dataDir = m_dataDir.path();
        o.systemLocale = QLocale(QLocale::English);
        o.credentials = std::make_shared<MemoryCredentialStore>();
        m_app = std::make_unique<AppService>(m_vpnApi.get(), o);
        runTask(m_app->init());
        m_update = std::make_unique<UpdateCtrl>(UpdateCtrl::Options{m_app->dataDir, {}});
    }

    // `tune` changes the options before the controller is made.
    LinkCtrl &makeCtrl(const std::function<void(LinkCtrl::Options &)> &tune = {})
    {
        LinkCtrl::Options o;
        o.app = m_app.get();
        o.vpnApi = m_vpnApi.get();
        o.updateCtrl = m_update.get();
        o.speedTest = &m_speedTest;
        o.now = [this] { return m_now; };
        o.makeCountdownTimer = m_timers.factory();
        o.showUpgradePrompt = [this](QString message) -> QCoro::Task<void> {
            m_prompts.append(message);
            co_return;
        };
        o.showNotice = [this](QString message) { m_notices.append(message); };
        if (tune)
            tune(o);
        m_ctrl = std::make_unique<LinkCtrl>(o);
        // Replies come in order: once this one is back, the controller has its first status and a later
        // "closed" answer cannot overtake a connect the test starts.
        runTask(m_vpnApi->status());
        return *m_ctrl;
    }

    api::NodeLink demoNode(qint64 id)
    {
        for (const auto &n : runTask(api::NodeHelper().queryNodeListV2())) {
            if (n.node_id == id)
                return n;
        }
        ADD_FAILURE() << "no demo node " << id;
        return {};
    }

    // The service's answer to "freevip" with an expiry this far from the fake clock.
    void scriptFreeTime(qint64 secondsAhead)
    {
        const auto text = [](const QDateTime &t) {
            return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        };
        s_service->scriptNext("freevip", answer(200, {{"status", "success"},
                                                      {"code", 0},
                                                      {"data",
                                                       {{"created_at", text(m_now.addSecs(-3600))},
                                                        {"expired_at", text(m_now.addSecs(secondsAhead))}}}}));
    }

    QTemporaryDir m_dataDir;
    QWidget m_window;
    QTcpServer m_probe;
    QDateTime m_now;
    FakeTimers m_timers;
    QStringList m_prompts;
    // What the controller told the user of its failures.
    QStringList m_notices;
    SpeedTest m_speedTest{{}, SpeedTestLimits{300, 500, 500}};
    std::unique_ptr<LoopbackVpnApi> m_vpnApi;
    std::unique_ptr<AppService> m_app;
    std::unique_ptr<UpdateCtrl> m_update;
    std::unique_ptr<LinkCtrl> m_ctrl;
};

} // namespace larkvale::test
