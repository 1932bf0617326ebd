/*
 * Shows one kind of histogram as a bar chart with three scroll bars for its scales, a read-out for
 * each and an icon from which the data can be dragged out. The window does not own the histogram:
 * it asks m_currentHistogram for it at each use and does without when the answer is null. The
 * constructor binds the histogram to the chart, each activation sets the tool and menu marks,
 * redraws and resets the scales, and closing undoes binding and marks. A moved scroll bar goes
 * through its handler to SendScale, which writes to the chart first and to the read-out second.
 */
#include "histogram_window.h"

#include "app_error.h"
#include "c_histogram.h"
#include "chart_control.h"
#include "dispids.h"
#include "histogram_export.h"
#include "numeric.h"
#include "text_drag_source.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdint>

namespace kestrova {

namespace {

constexpr QSize kWindowSize{640, 440};
constexpr int kDragSourceSide = 40;
// Serves as the maximum and first value of the Frequency Range bar and as its first read-out,
// which keeps the three in step.
constexpr int kVerticalFullScale = 100;  // %

const QColor kReadoutText{0, 255, 0};
const QColor kReadoutBackground{0, 72, 0};
const QColor kCaptionText{160, 220, 160};

QString Milliseconds(int value) {
    return QStringLiteral("%1 ms").arg(value);
}
// The closing percent sign is literal, as no digit follows it: 100 gives "100%".
QString Percent(int value) {
    return QStringLiteral("%1%").arg(value);
}

QFont SmallFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(7.5);
    return font;
}

// A sheet with a bar chart on it and an arrow leaving it: "take this data elsewhere".
QPixmap DrawDragIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // Shapes are placed in fractions of `side`: at 40 the sheet starts at (4.8, 3.2) and is 24.8
    // wide and 32 high.
    const QRectF sheet(side * 0.12, side * 0.08, side * 0.62, side * 0.80);
    const qreal fold = side * 0.16;
    QPainterPath outline;
    // Runs clockwise from the top left and cuts the top right corner off by `fold`, 6.4 pixels at
    // a side of 40.
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.setPen(QPen(QColor(200, 200, 200), 1.2));
    painter.setBrush(QColor(235, 235, 235));
    painter.drawPath(outline);

    const qreal baseline = sheet.bottom() - side * 0.10;
    const qreal barWidth = sheet.width() / 6.0;
    const qreal heights[] = {0.25, 0.50, 0.35};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 150, 0));
    for (int i = 0; i < 3; ++i) {
        const qreal height = heights[i] * sheet.height();
        // The bars start at 0.7, 2.2 and 3.7 bar widths, half a width apart, and the last ends at
        // 4.7 of the sheet's 6. The y axis points down, so a bar's top is the baseline minus its
        // height.
        painter.drawRect(
            QRectF(sheet.left() + barWidth * (0.7 + 1.5 * i), baseline - height, barWidth, height));
    }

    QPen arrowPen(QColor(0, 255, 0), side * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrowPen);
    const QPointF tip(side * 0.92, side * 0.58);
    const QPointF tail(side * 0.58, side * 0.92);
    // The shaft rises from lower left to upper right; the two short strokes, one to the left and
    // one down from the tip, form the head.
    painter.drawLine(tail, tip);
    painter.drawLine(tip, tip + QPointF(-side * 0.20, 0));
    painter.drawLine(tip, tip + QPointF(0, side * 0.20));
    return pixmap;
}

}  // namespace

// `kind` selects the texts and limits in m_traits. `currentHistogram` may be empty or return null;
// the window then opens with an unbound chart. The chart is created first because the scale calls,
// the layout and the binding at the end all use it.
HistogramWindow::HistogramWindow(HistogramKind kind, RunModel& model,
                                 std::function<CHistogram*()> currentHistogram, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_kind(kind),
      m_traits(HistogramWindowTraits::For(kind)),
      m_model(model),
      m_currentHistogram(std::move(currentHistogram)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_traits.caption);
    setFixedSize(kWindowSize);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_histo = new ChartControl(this);
    m_histo->setObjectName(QStringLiteral("Histo"));
    m_histo->SetStyle(ChartStyle::Bars);
    m_histo->SetAxisTitles(m_traits.horizontalTitle, QStringLiteral("Frequency %"));
    m_histo->setToolTip(m_traits.chartToolTip);
    SetInitialChartScales();
    // Hidden, the chart keeps no copy of the counts; shown, it asks for them here. Only
    // a histogram bound to this very chart hands them over.
    m_histo->SetTraceSource([this] {
        RunStep([&] {
            CHistogram* histogram = CurrentHistogram();
            if (histogram != nullptr && histogram->Chart() == static_cast<Control*>(m_histo)) {
                histogram->RefreshChart();
            }
        });
    });

    // The read-outs sit over the chart's top right corner, in the same grid cell.
    auto* chartArea = new QGridLayout;
    chartArea->setContentsMargins(0, 0, 0, 0);
    chartArea->addWidget(m_histo, 0, 0);
    // The panel is created after the chart and so stacks above it, as later siblings do; created
    // earlier, it would lie hidden behind the chart.
    chartArea->addWidget(BuildReadouts(), 0, 0, Qt::AlignTop | Qt::AlignRight);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    bottom->addWidget(BuildControlStrip(), 1);
    bottom->addWidget(BuildDragSource(), 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(chartArea, 1);
    layout->addLayout(bottom);

    // Takes the histogram over from an older window of the same kind. That window's comparisons
    // with Chart() then fail, so its trace source and its OnUnload leave the histogram alone.
    if (CHistogram* histogram = CurrentHistogram()) {
        RunStep([&] { histogram->SetChart(m_histo); });
    }
}

// The reference is good only while the window lives: the chart is its child, and the window
// deletes itself on close.
Control& HistogramWindow::Histo() {
    return *m_histo;
}

// Asks anew at each call, so that a histogram replaced in the meantime is not used by mistake. The
// test for an empty function matters, since calling one throws.
CHistogram* HistogramWindow::CurrentHistogram() const {
    return m_currentHistogram ? m_currentHistogram() : nullptr;
}

void HistogramWindow::SetInitialChartScales() {
    namespace chart = dispid::chart;
    // The order is fixed: kScaleSelect, then the limits, then kScaleCommit. SendScale keeps the
    // same order for a single limit.
    m_histo->put(chart::kScaleSelect, std::int16_t{1});
    m_histo->put(chart::kHorizontalStart, std::int16_t{0});
    m_histo->put(chart::kHorizontalSpan, std::int32_t{m_traits.initialHorizontalSpan});
    m_histo->put(chart::kVerticalStart, std::int16_t{0});
    m_histo->put(chart::kVerticalSpan, ToInt16(std::int64_t{m_traits.initialVerticalSpan}));
    m_histo->put(chart::kScaleCommit, std::int32_t{0});
}

QWidget* HistogramWindow::BuildReadouts() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Readouts"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the first rule to the panel itself, while the second reaches the
    // labels inside. `%1` stands in two places and one arg call fills both.
    panel->setStyleSheet(QStringLiteral("#Readouts { background: %1; }"
                                        "QLabel { color: %2; background: %1; }")
                             .arg(kReadoutBackground.name(), kReadoutText.name()));
    // Set before the labels are made, because their minimum width is measured with the font they
    // inherit from the panel.
    panel->setFont(SmallFont(font()));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);

    // The three arrays run in parallel by row, and the members assigned after the loop pick their
    // labels by the same index. A row that moves has to move in all four places, or a handler
    // would write into the wrong read-out.
    const QString captions[] = {QStringLiteral("Frequency Range"), QStringLiteral("Time Start"),
                                QStringLiteral("Time Range")};
    const char* valueNames[] = {"lbFreqRange", "lbTimeStart", "lbTimeRange"};
    const QString initial[] = {Percent(kVerticalFullScale), Milliseconds(1), Milliseconds(1023)};
    QLabel* values[3] = {};
    for (int row = 0; row < 3; ++row) {
        auto* caption = new QLabel(captions[row], panel);
        caption->setObjectName(QStringLiteral("Text1_%1").arg(row));
        values[row] = new QLabel(initial[row], panel);
        values[row]->setObjectName(QLatin1String(valueNames[row]));
        values[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for "1024 ms" so that the panel does not jump while scrolling.
        values[row]->setMinimumWidth(
            values[row]->fontMetrics().horizontalAdvance(QStringLiteral("0000 ms")));
        grid->addWidget(caption, row, 0);
        grid->addWidget(values[row], row, 1);
    }
    m_freqRange = values[0];
    m_timeStart = values[1];
    m_timeRange = values[2];
    return panel;
}

// Puts the caption in row 0 and the bar in row 1 of `column`. The strip must already have a
// QGridLayout, because the cast does not check it.
QScrollBar* HistogramWindow::AddBar(QWidget* strip, const char* name, const QString& caption,
                                    int minimum, int maximum, int pageStep, int value, int column) {
    auto* grid = static_cast<QGridLayout*>(strip->layout());
    auto* label = new QLabel(caption, strip);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, column);

    auto* bar = new QScrollBar(Qt::Horizontal, strip);
    bar->setObjectName(QLatin1String(name));
    // Range before value: setValue clamps to the range in force, and a new bar runs from 0 to 99,
    // so a value of 100 set earlier would end as 99.
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(pageStep);
    bar->setValue(value);
    // Without tracking a thumb drag reports each step through sliderMoved and changes the
    // value once, on release: the chart follows the thumb without hearing every step twice.
    bar->setTracking(false);
    grid->addWidget(bar, 1, column);
    return bar;
}

QWidget* HistogramWindow::BuildControlStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Picture1"));
    QPalette captions = strip->palette();
    captions.setColor(QPalette::WindowText, kCaptionText);
    strip->setPalette(captions);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);

    // One above the bar's minimum, so the first ResetScales really changes the value and thereby
    // updates chart and read-out.
    const int offsetXInitial = 1;
    // The two range bars begin at 1 and 16, so they cannot send a span of zero; Time Start may go
    // down to 0.
    m_rescaleY = AddBar(strip, "RescaleY", QStringLiteral("Frequency Range"), 1, kVerticalFullScale,
                        10, kVerticalFullScale, 0);
    m_offsetX = AddBar(strip, "OffsetX", QStringLiteral("Time Start"), 0, m_traits.offsetXMaximum,
                       128, offsetXInitial, 1);
    m_rescaleX = AddBar(strip, "RescaleX", QStringLiteral("Time Range"), 16,
                        m_traits.rescaleXMaximum, 128, m_traits.rescaleXInitial, 2);
    const char* captionNames[] = {"Text2", "Text3", "Text4"};
    for (int column = 0; column < 3; ++column) {
        // AddBar returns only the bar, so the captions are looked up by grid cell. This has to
        // follow the three AddBar calls: an empty cell gives a null item.
        grid->itemAtPosition(0, column)->widget()->setObjectName(
            QLatin1String(captionNames[column]));
        grid->setColumnStretch(column, 1);
    }

    m_reset = new QPushButton(QStringLiteral("&Reset"), strip);
    m_reset->setObjectName(QStringLiteral("cmdReset"));
    m_reset->setToolTip(QStringLiteral("Click to maximize chart scales"));
    grid->addWidget(m_reset, 0, 3, 2, 1, Qt::AlignVCenter);

    // Connected only after AddBar has set the first values, so that building the strip sends
    // nothing to the chart. Arrow, page and ResetScales changes arrive through valueChanged, a
    // thumb being dragged through sliderMoved.
    connect(m_offsetX, &QScrollBar::valueChanged, this, &HistogramWindow::OnOffsetX);
    connect(m_offsetX, &QScrollBar::sliderMoved, this, &HistogramWindow::OnOffsetX);
    connect(m_rescaleX, &QScrollBar::valueChanged, this, &HistogramWindow::OnRescaleX);
    connect(m_rescaleX, &QScrollBar::sliderMoved, this, &HistogramWindow::OnRescaleX);
    connect(m_rescaleY, &QScrollBar::valueChanged, this, &HistogramWindow::OnRescaleY);
    connect(m_rescaleY, &QScrollBar::sliderMoved, this, &HistogramWindow::OnRescaleY);
    connect(m_reset, &QPushButton::clicked, this, &HistogramWindow::ResetScales);
    return strip;
}

QLabel* HistogramWindow::BuildDragSource() {
    m_dragSource = new QLabel(this);
    m_dragSource->setObjectName(QStringLiteral("DragSource"));
    m_dragSource->setFixedSize(kDragSourceSide, kDragSourceSide);
    m_dragSource->setPixmap(DrawDragIcon(kDragSourceSide));
    m_dragSource->setCursor(Qt::OpenHandCursor);
    // It shows only a picture: a screen reader says what it is for.
    m_dragSource->setAccessibleName(QStringLiteral("Drag histogram data"));
    m_dragSource->setToolTip(QStringLiteral(
        "Drag and drop histogram data into other application such as MS Excel, or Word."));
    // Sends the label's events through eventFilter first, where a move with the left button held
    // becomes dragRequested and so starts m_drag.
    m_dragSource->installEventFilter(this);
    // The mouse is watched here (dragRequested); the drag itself is the source's.
    m_drag = new TextDragSource(
        m_dragSource, [this] { return DragText(); }, false);
    connect(this, &HistogramWindow::dragRequested, m_drag, &TextDragSource::Start);
    return m_dragSource;
}

// Uses the histogram that is current at the time of the call; a null one is passed on as it is.
QString HistogramWindow::DragText() const {
    return HistogramExportText(m_traits.firstColumn, CurrentHistogram());
}

bool HistogramWindow::eventFilter(QObject* watched, QEvent* event) {
    // The left button must be the only one held: left and right together start nothing. The event
    // is not consumed and still goes on to the label.
    if (watched == m_dragSource && event->type() == QEvent::MouseMove &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::LeftButton) {
        emit dragRequested();
    }
    return QWidget::eventFilter(watched, event);
}

bool HistogramWindow::event(QEvent* event) {
    // Happens each time the window becomes active, not just on opening, so coming back from
    // another window also resets the scales.
    if (event->type() == QEvent::WindowActivate) {
        OnActivate();
    }
    return QWidget::event(event);
}

void HistogramWindow::showEvent(QShowEvent* event) {
    // Only the first show centres the window; after a minimize and restore it stays where the user
    // put it.
    if (!m_centred) {
        m_centred = true;
        if (const QScreen* where = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(where->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void HistogramWindow::closeEvent(QCloseEvent* event) {
    // Has to run while the chart still exists, since the window is deleted after an accepted
    // close.
    OnUnload();
    QWidget::closeEvent(event);
}

// Each step runs whether or not the one before it failed.
void HistogramWindow::OnActivate() {
    RunStep([&] { m_model.SetChecked(RunModel::ToolOf(m_kind), true); });
    RunStep([&] { m_model.SetChecked(RunModel::MenuOf(m_kind), true); });
    RunStep([&] {
        if (CHistogram* histogram = CurrentHistogram()) {
            histogram->ConfigChart();
        }
    });
    RunStep([&] {
        if (CHistogram* histogram = CurrentHistogram()) {
            histogram->RefreshChart();
        }
    });
    // The handlers that the bars trigger have a RunStep each, so a chart error for one bar does
    // not keep the others from being reset.
    RunStep([&] { ResetScales(); });
}

void HistogramWindow::OnUnload() {
    RunStep([&] {
        // Another window of this kind may already hold the histogram: leave it bound.
        CHistogram* histogram = CurrentHistogram();
        if (histogram != nullptr && histogram->Chart() == static_cast<Control*>(m_histo)) {
            // The chart dies with the window; without this the histogram would keep a pointer to a
            // destroyed object.
            histogram->SetChart(nullptr);
        }
    });
    RunStep([&] { m_model.SetChecked(RunModel::ToolOf(m_kind), false); });
    RunStep([&] { m_model.SetChecked(RunModel::MenuOf(m_kind), false); });
}

// Moves the bars only and leaves the rest to their valueChanged signals. A bar already at its
// target emits none: on the first reset Time Start goes from 1 to 0 and is sent, while Frequency
// Range already stands at 100 and sends nothing.
void HistogramWindow::ResetScales() {
    m_offsetX->setValue(m_offsetX->minimum());
    m_rescaleX->setValue(m_rescaleX->maximum());
    m_rescaleY->setValue(m_rescaleY->maximum());
}

// Sets the one chart property that `member` names. The read-out comes last, so that it keeps its
// old text when a put throws.
void HistogramWindow::SendScale(int member, int value, QLabel* readout, const QString& text) {
    namespace chart = dispid::chart;
    m_histo->put(chart::kScaleSelect, std::int16_t{1});
    m_histo->put(member, ToInt16(std::int64_t{value}));
    m_histo->put(chart::kScaleCommit, std::int32_t{0});
    readout->setText(text);
}

// A chart error ends the handler at the failing step; it must not travel on into Qt's
// event dispatch, which cannot carry exceptions.
void HistogramWindow::OnOffsetX(int value) {
    RunStep([&] {
        SendScale(dispid::chart::kHorizontalStart, value, m_timeStart, Milliseconds(value));
    });
}

// Changes the span alone: at 512 the chart gets 512 and the read-out "512 ms", while the start
// stays where the Time Start bar left it.
void HistogramWindow::OnRescaleX(int value) {
    RunStep([&] {
        SendScale(dispid::chart::kHorizontalSpan, value, m_timeRange, Milliseconds(value));
    });
}

// The bar's number is the percentage itself, from 1 to 100: at 25 the chart gets 25 and the
// read-out shows "25%".
void HistogramWindow::OnRescaleY(int value) {
    RunStep([&] { SendScale(dispid::chart::kVerticalSpan, value, m_freqRange, Percent(value)); });
}

}  // namespace kestrova
