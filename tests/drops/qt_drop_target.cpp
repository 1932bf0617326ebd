// A separate drop target that takes text the way a Qt program does (it asks for
// "text/plain"). Each drop is written to <folder>/qt-<n>.txt (the bytes as received) and
// <folder>/qt-<n>.meta (the offered formats and the actions), so that the test driver
// can compare them with what the simulator shows and stores.
//   qt_drop_target <folder> <x> <y> <width> <height>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>

#include <cstdio>

namespace {

class DropTarget : public QLabel {
public:
    explicit DropTarget(QString folder) : m_folder(std::move(folder)) {
        setWindowTitle(QStringLiteral("Qt drop target"));
        setText(QStringLiteral("Drop text here"));
        setAlignment(Qt::AlignCenter);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
            event->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        const QMimeData* offered = event->mimeData();
        const QByteArray bytes = offered->data(QStringLiteral("text/plain"));
        const QString stem = QDir(m_folder).filePath(QStringLiteral("qt-%1").arg(++m_drops));
        QFile meta(stem + QStringLiteral(".meta"));
        if (meta.open(QIODevice::WriteOnly)) {
            meta.write("formats=" + offered->formats().join(QLatin1Char(',')).toUtf8() + '\n');
            meta.write("possible=" + QByteArray::number(int(event->possibleActions())) + '\n');
            meta.write("proposed=" + QByteArray::number(int(event->proposedAction())) + '\n');
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The text last: the driver waits for it, so the meta file is complete by then.
        QFile text(stem + QStringLiteral(".part"));
        if (text.open(QIODevice::WriteOnly)) {
            text.write(bytes);
            text.close();
            text.rename(stem + QStringLiteral(".txt"));
        }
        std::fprintf(stderr, "qt_drop_target: drop %d, %lld bytes\n", m_drops,
                     static_cast<long long>(bytes.size()));
    }

private:
    QString m_folder;
    int m_drops = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: qt_drop_target <folder> <x> <y> <width> <height>\n");
        return 2;
    }
    DropTarget target{QString::fromLocal8Bit(argv[1])};
    target.setGeometry(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt(),
                       QString::fromLatin1(argv[4]).toInt(), QString::fromLatin1(argv[5]).toInt());
    target.show();
    return app.exec();
}
