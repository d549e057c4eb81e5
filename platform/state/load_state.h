#pragma once
// What a list view draws: loading, success with a value, empty, or error with a message.

#include <QString>

#include <optional>
#include <stdexcept>

namespace larkvale::state {

enum class LoadStatus { Loading, Success, Empty, Error };

template<typename T>
class LoadState {
public:
    static LoadState loading() { return LoadState(LoadStatus::Loading); }
    static LoadState success(T value)
    {
        LoadState s(LoadStatus::Success);
        s.m_value = std::move(value);
        return s;
    }
    static LoadState empty() { return LoadState(LoadStatus::Empty); }
    static LoadState error(QString message)
    {
        LoadState s(LoadStatus::Error);
        s.m_message = std::move(message);
        return s;
    }

    LoadState() = default; // loading

    LoadStatus status() const { return m_status; }
    bool isLoading() const { return m_status == LoadStatus::Loading; }
    bool isSuccess() const { return m_status == LoadStatus::Success; }
    bool isEmpty() const { return m_status == LoadStatus::Empty; }
    bool isError() const { return m_status == LoadStatus::Error; }

    // The value of a success state; throws std::logic_error in any other state.
    const T &value() const
    {
        if (!m_value)
            throw std::logic_error("LoadState has no value");
        return *m_value;
    }
    // The message of an error state, "" otherwise.
    const QString &message() const { return m_message; }

    bool operator==(const LoadState &other) const
        requires std::equality_comparable<T>
    {
        return m_status == other.m_status && m_value == other.m_value && m_message == other.m_message;
    }

private:
    explicit LoadState(LoadStatus status) : m_status(status) {}

    LoadStatus m_status = LoadStatus::Loading;
    std::optional<T> m_value;
    QString m_message;
};

} // namespace larkvale::state
