#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMimeData;
class QWidget;

namespace kestrova {

/// Makes a widget the source of a plain-text drag: when the mouse moves over it with the
/// left button alone held, the text is built by `buildText` at that moment and offered as
/// "text/plain" only, with the copy effect only. A child of the widget, so it lives as
/// long as the widget; user-interface thread only.
class TextDragSource : public QObject {
    Q_OBJECT

public:
    /// Runs the drag; the default starts a real QDrag and returns when it is dropped.
    /// Tests replace it to look at what would be dragged.
    using Starter =
        std::function<void(QWidget* source, std::unique_ptr<QMimeData> data, Qt::DropActions)>;

    /// Watches `source`'s mouse moves unless `watchMouse` is false (then Start() is
    /// called by whoever already watches the widget).
    TextDragSource(QWidget* source, std::function<QString()> buildText, bool watchMouse = true);

    /// Builds the text and runs the drag; a text that cannot be built starts no drag.
    void Start();
    /// The text a drag would carry now.
    QString Text() const { return m_buildText(); }

    void SetStarter(Starter starter) { m_starter = std::move(starter); }

    /// The trigger: the left button alone.
    static bool IsDragButtons(Qt::MouseButtons buttons) { return buttons == Qt::LeftButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_source;
    std::function<QString()> m_buildText;
    Starter m_starter;
    bool m_dragging = false;
};

}  // namespace kestrova
