#pragma once
// The account operations of the service: guest registration, login, sign-up, key check, deletion, data plan.

#include "app/api/http/http_utils.h"
#include "app/api/http/model/pair_value.h"
#include "app/api/http/model/session.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale::api {

// Stateless: make one per call. Failures are those of HttpUtils, passed on.
class AccountHelper {
public:
    AccountHelper() = default;
    explicit AccountHelper(HttpUtils http) : m_http(std::move(http)) {}

    QCoro::Task<Session> autoRegister() const;
    QCoro::Task<Session> login(QString email, QString password) const;
    // Sign-up ("register" is a keyword of the language).
    QCoro::Task<Session> registerAccount(QString email, QString password) const;
    // A session with user type -1 when the service rejects the key; fails only when no usable answer came (400).
    QCoro::Task<Session> checkKey(QString key) const;
    QCoro::Task<QString> queryDelAccountInfo() const;
    QCoro::Task<bool> deleteAccount(QString email, QString password) const;
    // Each group as a "line" pair followed by the group's lines.
    QCoro::Task<QList<PairValue>> queryDataPlanInfo() const;
    // The same from the answer's "data": an array of groups, each an object with a "content" list of pairs.
    static QList<PairValue> dataPlanPairs(const Json &data);

    static QString _md5(const QString &text);
    // MD5 of the lower-cased e-mail followed by the MD5 of the lower-cased password.
    static QString passwordDigest(const QString &email, const QString &password);

private:
    HttpUtils m_http;
};

} // namespace larkvale::api
