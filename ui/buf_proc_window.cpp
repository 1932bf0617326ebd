/*
 * Runs a listing build inside one call and displays how far it has got. ShowAndBuild passes the
 * window itself as the progress receiver, so the builder can reach the label and the bar through
 * SetStatus, SetRange and SetValue before that call returns. Closing hangs on m_closeAllowed,
 * which only a click on OK sets, and OK is enabled after the build.
 */
#include "buf_proc_window.h"

#include "numeric.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

// A NaN or an infinity counts as 0, so that only finite values reach the integer conversion.
int ProgressUnits(float value) {
    return std::isfinite(value) ? ToInt32(static_cast<double>(value)) : 0;
}

}  // namespace

BufProcWindow::BufProcWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmBufProc"));
    setWindowTitle(QStringLiteral("Processing Data"));
    // Takes effect only on an accepted close: one that closeEvent ignores leaves the window alive.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    m_status = new QLabel(QStringLiteral("Please wait ..."), this);
    m_status->setObjectName(QStringLiteral("lbstatus"));
    column->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_progress->setMinimumWidth(300);
    column->addWidget(m_progress);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setEnabled(false);
    column->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Must be set before close(), which calls closeEvent at once.
        m_closeAllowed = true;
        close();
    });

    adjustSize();
    // Freezes the size worked out for the first status text; a longer one later does not widen the
    // window.
    setFixedSize(sizeHint());
}

void BufProcWindow::ShowAndBuild(std::span<const float> record, QString& listing) {
    show();
    raise();
    // On a window that is still open, OK is enabled from the build before.
    m_ok->setEnabled(false);
    BuildIntervalListing(record, listing, *this);
    m_ok->setEnabled(true);
    m_ok->setDefault(true);
}

void BufProcWindow::SetStatus(const QString& text) {
    m_status->setText(text);
}

void BufProcWindow::SetRange(float minimum, float maximum) {
    // An empty range (maximum = minimum) is what an unrecorded run gives; the bar takes it.
    m_progress->setRange(ProgressUnits(minimum), ProgressUnits(maximum));
}

// SetRange has to come first: a QProgressBar ignores a value outside its range.
void BufProcWindow::SetValue(float value) {
    m_progress->setValue(ProgressUnits(value));
}

void BufProcWindow::closeEvent(QCloseEvent* event) {
    // Only OK closes the window (a window manager may still offer a close command).
    if (!m_closeAllowed) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void BufProcWindow::showEvent(QShowEvent* event) {
    if (const QScreen* where = screen()) {
        // Centres the frame, title bar included, in the area that task bars leave free, and does
        // so again at each show event.
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

}  // namespace kestrova
