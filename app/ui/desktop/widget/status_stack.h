#pragma once
// The loading / empty / error / content switch of a view that shows a load: each status view is made when first
// needed and kept, so switching never rebuilds anything.

#include "platform/state/load_state.h"

#include <QStackedWidget>

#include <functional>
#include <optional>

namespace larkvale {

class CustomEmptyWidget;
class CustomErrorWidget;
class CustomLoadingWidget;

class StatusStack : public QStackedWidget {
    Q_OBJECT
public:
    // `content` (may be null) is what a success shows; `retry` is what the error view's "Retry" does.
    explicit StatusStack(QWidget *content, std::function<void()> retry, QWidget *parent = nullptr);

    // A success shows the content; an error shows `message` as it is, or "Request Error" without one.
    void showStatus(state::LoadStatus status, std::optional<QString> message = std::nullopt);
    // Shows one of the widgets added to the stack (a view with more than one content, such as the link page's).
    void showContent(QWidget *content);

private:
    template<typename View, typename... Args> View *view(View *&slot, Args &&...args);

    QWidget *m_content;
    std::function<void()> m_retry;
    CustomLoadingWidget *m_loading = nullptr;
    CustomEmptyWidget *m_empty = nullptr;
    CustomErrorWidget *m_error = nullptr;
};

} // namespace larkvale
