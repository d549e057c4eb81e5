#pragma once
// Shows the picture at a web address once fetched (scaled to fit, aspect kept); shows nothing until then.

#include <QUrl>
#include <QWidget>

namespace larkvale::ui {

class NetworkImage : public QWidget {
    Q_OBJECT
public:
    explicit NetworkImage(const QUrl &url = {}, QWidget *parent = nullptr);

    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }
    bool hasImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
};

} // namespace larkvale::ui
