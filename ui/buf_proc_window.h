#pragma once

#include "interval_listing.h"

#include <QWidget>

#include <span>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrova {

/// "Processing Data": the small window in which the buffer-interval listing is built,
/// with a status text, a progress bar and an OK button that stays disabled until the
/// listing is ready. It has no close box: only OK closes it, and it then deletes itself.
/// A child window of the main window; user-interface thread only.
class BufProcWindow : public QWidget, public IntervalListingProgress {
    Q_OBJECT

public:
    explicit BufProcWindow(QWidget* owner);

    /// Load: shows the window (or raises it when it is open already), then builds the
    /// listing of `record` into `listing` and enables OK.
    void ShowAndBuild(std::span<const float> record, QString& listing);

    void SetStatus(const QString& text) override;
    void SetRange(float minimum, float maximum) override;
    void SetValue(float value) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_closeAllowed = false;
};

}  // namespace kestrova
