/*
 * Switches between a load's content and its status views, which are created on first use and then
 * stay in the stack as its children. The load status picks the page, and the error page gets its
 * message anew each time.
 */
#include "app/ui/desktop/widget/status_stack.h"

#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"

namespace larkvale {

StatusStack::StatusStack(QWidget *content, std::function<void()> retry, QWidget *parent)
    : QStackedWidget(parent), m_content(content), m_retry(std::move(retry))
{
    if (m_content)
        addWidget(m_content);
}

// The slot is a reference to the member pointer, so the new view is remembered there. On later
// calls the arguments are ignored.
template<typename View, typename... Args> View *StatusStack::view(View *&slot, Args &&...args)
{
    if (!slot) {
        slot = new View(std::forward<Args>(args)..., this);
        addWidget(slot);
    }
    return slot;
}

void StatusStack::showStatus(state::LoadStatus status, std::optional<QString> message)
{
    switch (status) {
    // Without content, a success leaves the current page in place.
    case state::LoadStatus::Success:
        if (m_content)
            setCurrentWidget(m_content);
        return;
    case state::LoadStatus::Loading:
        setCurrentWidget(view(m_loading));
        return;
    case state::LoadStatus::Empty:
        setCurrentWidget(view(m_empty));
        return;
    case state::LoadStatus::Error:
        view(m_error, std::nullopt, m_retry);
        // Set on each failure, because the constructor arguments above count only the first time.
        m_error->setMessage(std::move(message));
        setCurrentWidget(m_error);
        return;
    }
}

void StatusStack::showContent(QWidget *content)
{
    // setCurrentWidget needs a widget that is already in the stack, so a new one is added first;
    // indexOf gives -1 for it.
    if (indexOf(content) < 0)
        addWidget(content);
    setCurrentWidget(content);
}

} // namespace larkvale
