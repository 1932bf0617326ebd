#pragma once

#include <QPointer>
#include <QString>

#include <cstddef>

class QLabel;
class QLineEdit;
class QWidget;

namespace kestrova {

struct AcqData;
class BufProcWindow;
class RunModel;
class TextDragSource;

/// The main window's two drag sources: the results report from "Application Statistics"
/// and the buffer-interval listing from the "Last buffer interval:" caption, which is
/// built in the progress window on the first drag after program start or after a Start.
/// Owned by the main window; user-interface thread only.
class ResultDrags {
public:
    ResultDrags(QWidget* window, QLineEdit* result, QLabel* intervalCaption, AcqData& data,
                const RunModel& model);

    /// The report, as a drag from the result box carries it now.
    QString ReportText() const;
    /// The listing a drag from the caption carries: builds it in the progress window
    /// (shown anew unless it is still open) when it is empty or the record has grown
    /// since it was built.
    QString IntervalListingText();

    TextDragSource& ReportSource() { return *m_report; }
    TextDragSource& IntervalSource() { return *m_interval; }
    /// The progress window while it is open.
    BufProcWindow* ProgressWindow() const;

private:
    QWidget* m_window;
    AcqData& m_data;
    const RunModel& m_model;
    TextDragSource* m_report = nullptr;
    TextDragSource* m_interval = nullptr;
    QPointer<BufProcWindow> m_progress;
    /// How many intervals the record held when the listing was built.
    std::size_t m_listedCount = 0;
};

}  // namespace kestrova
