#include "text_drag_source.h"

#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>

namespace kestrova {

namespace {

void RunRealDrag(QWidget* source, std::unique_ptr<QMimeData> data, Qt::DropActions actions) {
    // On the heap, as the platform's drag manager may still refer to it after exec().
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(data.release());  // the drag owns its data
    drag->exec(actions, Qt::CopyAction);
    if (drag) {
        drag->deleteLater();
    }
}

}  // namespace

TextDragSource::TextDragSource(QWidget* source, std::function<QString()> buildText, bool watchMouse)
    : QObject(source), m_source(source), m_buildText(std::move(buildText)), m_starter(RunRealDrag) {
    setObjectName(QStringLiteral("TextDragSource"));
    if (watchMouse) {
        source->installEventFilter(this);
    }
}

void TextDragSource::Start() {
    // A drag runs its own event loop; mouse moves arriving inside it start no second one.
    if (m_dragging) {
        return;
    }
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_dragging};
    m_dragging = true;
    QString text;
    try {
        text = m_buildText();
    } catch (const std::exception&) {
        // Nothing to offer: no drag, and no error may leave through the event handler.
        return;
    }
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    m_starter(m_source, std::move(data), Qt::CopyAction);
}

bool TextDragSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_source && event->type() == QEvent::MouseMove &&
        IsDragButtons(static_cast<QMouseEvent*>(event)->buttons())) {
        Start();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrova
