#pragma once
// The failure of a POST request or a download: one plain text meant for the user.

#include <QString>

#include <stdexcept>

namespace larkvale::api {

class HttpTextError : public std::runtime_error {
public:
    explicit HttpTextError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace larkvale::api
