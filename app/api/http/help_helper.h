#pragma once
// The help articles and the short configuration texts ("tips") of the service, in the client's language.

#include "app/api/http/http_utils.h"
#include "app/api/http/model/help_item.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace larkvale::api {

// Stateless: make one per call. Failures are those of HttpUtils, passed on.
class HelpHelper {
public:
    HelpHelper() = default;
    explicit HelpHelper(HttpUtils http) : m_http(std::move(http)) {}

    QCoro::Task<QList<HelpItem>> queryHelpList() const;
    // The first entry the service lists for the key.
    QCoro::Task<TipsItem> queryCommonTips(QString key) const;

private:
    HttpUtils m_http;
};

} // namespace larkvale::api
