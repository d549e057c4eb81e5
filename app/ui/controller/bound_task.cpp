/*
 * Turns a caught exception into the text for the user and into a log line. Both functions rethrow
 * the stored exception to get its type back, so a catch block can pass the same pointer to one
 * after the other.
 */
#include "app/ui/controller/bound_task.h"

#include "app/api/http/http_text_error.h"
#include "app/api/http/resp_simple_error.h"
#include "app/utils/log_utils.h"
#include "platform/ui/translator.h"

namespace larkvale {

namespace {
const QString kNoInternet = ui::trKey("Maybe No Internet,Please retry");
}

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const api::RespSimpleError &e) {
        // An empty message leaves the try block and ends at the general text below, as an unknown
        // exception does.
        if (!e.message().isEmpty())
            return e.message();
    } catch (const api::HttpTextError &e) {
        if (!e.message().isEmpty())
            return e.message();
    } catch (...) {
    }
    return noInternetText();
}

QString noInternetText()
{
    return ui::tr(kNoInternet);
}

namespace on_failure {

void logOnly(const QString &)
{
}

} // namespace on_failure

namespace detail {

void logFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("task failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logger().e(QStringLiteral("task failed"));
    }
}

} // namespace detail

} // namespace larkvale
