#include "text_drag_source.h"

#include <QDrag>
#include <QEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <exception>
#include <memory>

namespace kestrova {

namespace {

Q_LOGGING_CATEGORY(lcDrag, "kestrova.drag", QtWarningMsg)

// Drags started and not yet destroyed, for the log that the cross-process test reads.
int g_liveDrags = 0;

void RunRealDrag(QWidget* source, std::unique_ptr<QMimeData> data, Qt::DropActions actions) {
    // Qt owns the finished drag: on X11 the target asks for the data only after the drop,
    // and the platform's drag keeps its record of the drop (the QDrag and its data) to
    // answer that request; it deletes the drag once the target reports it has finished
    // (or gives up after its own timeout). Deleting it here, as soon as exec() returns,
    // made every drop into another program arrive empty. Where the platform does not keep
    // such a record, Qt deletes the drag after exec() itself. The source widget is its
    // parent, so none outlives the widget either.
    auto* drag = new QDrag(source);
    drag->setMimeData(data.release());  // the drag owns its data
    ++g_liveDrags;
    qCDebug(lcDrag, "drag started from %s (%d live)", qPrintable(source->objectName()),
            g_liveDrags);
    QObject::connect(drag, &QObject::destroyed, [] {
        --g_liveDrags;
        qCDebug(lcDrag, "drag destroyed (%d live)", g_liveDrags);
    });
    const Qt::DropAction result = drag->exec(actions, Qt::CopyAction);
    qCDebug(lcDrag, "drag dropped (action %d)", static_cast<int>(result));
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
