#include "result_drags.h"

#include "acq_data.h"
#include "buf_proc_window.h"
#include "results_report.h"
#include "run_model.h"
#include "text_drag_source.h"

#include <QLabel>
#include <QLineEdit>

namespace kestrova {

ResultDrags::ResultDrags(QWidget* window, QLineEdit* result, QLabel* intervalCaption, AcqData& data,
                         const RunModel& model)
    : m_window(window), m_data(data), m_model(model) {
    m_report = new TextDragSource(result, [this] { return ReportText(); });
    m_interval = new TextDragSource(intervalCaption, [this] { return IntervalListingText(); });
}

QString ResultDrags::ReportText() const {
    return ResultsReportText(m_data.Settings, m_model);
}

BufProcWindow* ResultDrags::ProgressWindow() const {
    return m_progress.data();
}

QString ResultDrags::IntervalListingText() {
    // Intervals are recorded live, so a listing built during a run is rebuilt once the
    // record has grown. A drag never carries an empty text: with the window of an earlier
    // drag still open, the listing is built again in that window.
    const std::size_t recorded = m_data.IntervalRecord.Count();
    if (m_data.IntervalListing.isEmpty() || recorded != m_listedCount) {
        if (m_progress.isNull()) {
            m_progress = new BufProcWindow(m_window);
        }
        m_progress->ShowAndBuild(m_data.IntervalRecord.Entries(), m_data.IntervalListing);
        m_listedCount = recorded;
    }
    return m_data.IntervalListing;
}

}  // namespace kestrova
