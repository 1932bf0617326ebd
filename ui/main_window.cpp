#include "main_window.h"

#include "about_box.h"
#include "acq_data.h"
#include "app_error.h"
#include "chart_control.h"
#include "component_factory.h"
#include "data_file_chooser.h"
#include "dispids.h"
#include "help_file.h"
#include "help_viewer.h"
#include "histogram_window_set.h"
#include "kestrova_sr.h"
#include "program_icon.h"
#include "properties_dialog.h"
#include "result_drags.h"
#include "run.h"
#include "run_controller.h"
#include "settings_store.h"
#include "stat_rows.h"
#include "stream_writer.h"
#include "toolbar_dispatcher.h"
#include "toolbar_icons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <array>

namespace kestrova {

namespace {

const QString kTitle = QStringLiteral("Kestrova Application Simulator");
const QColor kGreen(0, 230, 0);

/// The chart and the statistics labels repaint together, from one frame timer, at a pace
/// a person can follow: a window repaint costs far more than handing data over, and
/// unsynchronised repaints of the labels and the chart would stall the run's thread more
/// often than it takes to show the figures.
constexpr int kFrameMs = 33;
/// How long the window waits for its first expose before it paints once off screen.
constexpr int kFirstExposeWaitMs = 500;
/// Value labels are sized for this text once, so that a new text never asks for layout.
const QString kWidestValue = QStringLiteral("8,888,888.88");

QLabel* MakeLabel(const QString& text, int pointSize, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kGreen);
    label->setPalette(palette);
    return label;
}

QFrame* MakeRule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, QColor(0, 150, 0));
    rule->setPalette(palette);
    return rule;
}

}  // namespace

MainWindow::MainWindow(Run& run, ChartControl& chart, SettingsStore& store,
                       ComponentFactory& factory, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_run(run),
      m_model(run.Model()),
      m_chart(chart),
      m_store(store),
      m_factory(factory) {
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(kTitle);
    setWindowIcon(ProgramIcon());
    // The working area is black; the menu bar and the status bar keep the desktop's
    // colours so that their texts stay readable.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::Base, Qt::black);

    m_showMessage = [this](const QString& text) {
        QMessageBox::information(this, kTitle, text, QMessageBox::Ok);
    };

    auto* central = new QWidget(this);
    central->setPalette(black);
    central->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(10);
    m_chart.setParent(central);
    m_chart.setObjectName(QStringLiteral("Chart"));
    m_chart.setMinimumSize(520, 400);
    row->addWidget(&m_chart, 1);
    row->addWidget(BuildStatisticsPanel(), 0);
    setCentralWidget(central);

    m_histogramWindows = std::make_unique<HistogramWindowSet>(
        m_model, [this](HistogramKind kind) { return m_run.Data().Histogram(kind); });
    m_run.SetHost(this);

    BuildMenus();
    BuildToolbar();
    BuildStatusBar();
    BindModel();
    m_drags = std::make_unique<ResultDrags>(
        this, m_result, m_captionLabels[static_cast<std::size_t>(StatRow::LastBufferInterval)],
        m_run.Data(), m_model);

    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(kFrameMs);
    connect(m_frameTimer, &QTimer::timeout, this, &MainWindow::OnFrame);
    m_chart.SetOwnerPaced(true);
    connect(&m_chart, &ChartControl::frameNeeded, this, &MainWindow::RequestFrame);

    adjustSize();
    setFixedSize(sizeHint());
}

MainWindow::~MainWindow() {
    // The run outlives the window: it must not reach the histogram windows any more, and
    // the chart it draws on is not the window's to delete.
    m_run.SetHost(nullptr);
    m_histogramWindows.reset();
    disconnect(&m_chart, nullptr, this, nullptr);
    m_chart.SetOwnerPaced(false);
    m_chart.setParent(nullptr);
}

Control& MainWindow::HistogramChart(HistogramKind kind) {
    return m_histogramWindows->HistogramChart(kind);
}

void MainWindow::SettleDisplay() {
    if (!isVisible()) {
        return;
    }
    if (m_labelsStale) {
        m_labelsStale = false;
        SyncLabelsToModel();
    }
    // Only polish and layout requests (the histogram windows the start loaded hidden
    // ask for both); other posted events keep their turn in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    repaint();
    // What the run's first hand-over would otherwise do inside its timed call: describe
    // the new trace and start the frame timer for the first time in a while.
    m_chart.PrepareForTraces();
    if (!m_frameTimer->isActive()) {
        m_frameTimer->start();
        m_frameTimer->stop();
    }
}

void MainWindow::UnloadHistogramWindows() {
    m_histogramWindows->UnloadAll();
}

void MainWindow::BuildMenus() {
    const auto add = [this](QMenu* menu, UiCommand command, const QString& caption,
                            const char* name, auto slot) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        m_actions[static_cast<int>(command)] = action;
        return action;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, UiCommand::MenuStart, QStringLiteral("&Start Application"), "mnuStart",
        [this] { m_run.Controller().StartRun(); });
    add(file, UiCommand::MenuStop, QStringLiteral("St&op Application"), "mnuStop",
        [this] { m_run.Controller().StopRun(); });
    file->addSeparator();
    QAction* exitAction = file->addAction(QStringLiteral("E&xit"));
    exitAction->setObjectName(QStringLiteral("mnuExit"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, UiCommand::MenuProperties, QStringLiteral("&Properties..."), "mnuProperties",
        [this] { ShowProperties(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    add(view, UiCommand::MenuHistoBufInterval, QStringLiteral("&Buffer Interval Histogram"),
        "mnuHistoBufInterval", [this] { ToggleHistogramView(HistogramKind::BufInterval); })
        ->setCheckable(true);
    add(view, UiCommand::MenuHistoDiskWrite, QStringLiteral("&Disk Write Time Historgram"),
        "mnuHistoDiskWrite", [this] { ToggleHistogramView(HistogramKind::DiskWrite); })
        ->setCheckable(true);
    add(view, UiCommand::MenuTotalTime, QStringLiteral("&Total Processing Time Histogram"),
        "mnuTotalTime", [this] { ToggleHistogramView(HistogramKind::TotalTime); })
        ->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents = help->addAction(QStringLiteral("&Contents..."));
    contents->setObjectName(QStringLiteral("mnu_HelpContents"));
    connect(contents, &QAction::triggered, this, &MainWindow::ShowHelpContents);
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("&About..."));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::BuildToolbar() {
    struct Button {
        const char* key;
        const char* toolTip;
        UiCommand command;
        bool checkable;
    };
    const std::array<Button, 6> buttons{{
        {"Start", "Start application", UiCommand::ToolStart, false},
        {"Stop", "Stop application", UiCommand::ToolStop, false},
        {"Properties", "Edit properties", UiCommand::ToolProperties, false},
        {"BufInterval", "View buffer interval histogram", UiCommand::ToolBufInterval, true},
        {"DiskWrite", "View disk write time histogram", UiCommand::ToolDiskWrite, true},
        {"TotalTime", "View total processing time histogram", UiCommand::ToolTotalTime, true},
    }};
    QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar1"));
    QPalette black = toolbar->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::Button, Qt::black);
    toolbar->setPalette(black);
    toolbar->setAutoFillBackground(true);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(28, 28));
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const Button& button : buttons) {
        const QString key = QLatin1String(button.key);
        QAction* action = toolbar->addAction(ToolbarIcon(key), QString());
        action->setObjectName(key);
        action->setData(key);
        action->setToolTip(QLatin1String(button.toolTip));
        action->setCheckable(button.checkable);
        // The pressed state of a View button mirrors whether its window is open; a click
        // only dispatches the command by key (the window sets the state).
        connect(action, &QAction::triggered, this, [this, key] { OnToolbarKey(key); });
        m_actions[static_cast<int>(button.command)] = action;
        if (key == QLatin1String("Properties")) {
            toolbar->addSeparator();
        }
    }
}

QWidget* MainWindow::BuildStatisticsPanel() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_result = new QLineEdit(QStringLiteral("Application Statistics"), panel);
    m_result->setObjectName(QStringLiteral("lbResult"));
    m_result->setReadOnly(true);
    m_result->setFrame(false);
    m_result->setAlignment(Qt::AlignCenter);
    m_result->setCursor(Qt::OpenHandCursor);
    m_result->setToolTip(QStringLiteral("Drag and drop results into MSWord or Excel"));
    QFont resultFont = m_result->font();
    resultFont.setBold(true);
    resultFont.setPointSize(resultFont.pointSize() + 3);
    m_result->setFont(resultFont);
    m_result->setStyleSheet(
        QStringLiteral("QLineEdit { color: rgb(0,230,0); background: black; }"));
    m_result->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_result);

    auto* status = new QFrame(panel);
    status->setObjectName(QStringLiteral("frmStatus"));
    status->setFrameShape(QFrame::NoFrame);
    auto* grid = new QGridLayout(status);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const int smallPoint = qMax(7, font().pointSize() - 1);

    int gridRow = 0;
    grid->addWidget(MakeRule(status), gridRow++, 0, 1, 3);
    for (int i = 0; i < kStatRowCount; ++i) {
        const StatRowInfo& info = kStatRows[static_cast<std::size_t>(i)];
        QLabel* caption =
            MakeLabel(QLatin1String(info.caption), smallPoint, Qt::AlignRight, status);
        caption->setObjectName(QStringLiteral("lbState_%1").arg(i));
        caption->setToolTip(QLatin1String(info.toolTip));
        QLabel* value = MakeLabel(QStringLiteral("0"), smallPoint + 1, Qt::AlignRight, status);
        value->setObjectName(QLatin1String(info.valueName));
        value->setFixedSize(value->fontMetrics().horizontalAdvance(kWidestValue) + 2,
                            value->sizeHint().height());
        // No accessible name of its own: a screen reader then reads the value it shows,
        // and the caption reaches it as the buddy.
        QLabel* unit = MakeLabel(QLatin1String(info.unit), smallPoint, Qt::AlignLeft, status);
        unit->setObjectName(QStringLiteral("lbUnit_%1").arg(i));
        caption->setBuddy(value);
        grid->addWidget(caption, gridRow, 0);
        grid->addWidget(value, gridRow, 1);
        grid->addWidget(unit, gridRow, 2);
        ++gridRow;
        m_captionLabels[static_cast<std::size_t>(i)] = caption;
        m_valueLabels[static_cast<std::size_t>(i)] = value;
        m_unitLabels[static_cast<std::size_t>(i)] = unit;
        for (int end : kStatGroupEnds) {
            if (end == i) {
                grid->addWidget(MakeRule(status), gridRow++, 0, 1, 3);
            }
        }
    }
    column->addWidget(status);
    column->addStretch(1);
    return panel;
}

void MainWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("Status"));
    bar->setSizeGripEnabled(false);
    const std::array<int, 3> widths{140, 420, 160};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(m_model.PanelText(static_cast<kestrova::StatusPanel>(i)), bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(widths[static_cast<std::size_t>(i)]);
        panel->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(panel, i == 1 ? 1 : 0);
        m_panels[static_cast<std::size_t>(i)] = panel;
    }
}

void MainWindow::BindModel() {
    for (int i = 0; i < kUiCommandCount; ++i) {
        if (QAction* action = m_actions[static_cast<std::size_t>(i)]) {
            const auto command = static_cast<UiCommand>(i);
            action->setEnabled(m_model.IsEnabled(command));
            action->setChecked(m_model.IsChecked(command));
        }
    }
    connect(&m_model, &RunModel::enabledChanged, this, [this](UiCommand command, bool enabled) {
        if (QAction* action = Action(command)) {
            action->setEnabled(enabled);
        }
    });
    connect(&m_model, &RunModel::checkedChanged, this, [this](UiCommand command, bool checked) {
        if (QAction* action = Action(command)) {
            action->setChecked(checked);
        }
    });
    connect(&m_model, &RunModel::panelTextChanged, this,
            [this](kestrova::StatusPanel panel, const QString& text) {
                m_panels[static_cast<std::size_t>(panel)]->setText(text);
            });
    connect(&m_model, &RunModel::panelToolTipChanged, this,
            [this](kestrova::StatusPanel panel, const QString& text) {
                m_panels[static_cast<std::size_t>(panel)]->setToolTip(text);
            });
    // A value label's tool tip adds to the figure; its accessible text stays the figure.
    connect(&m_model, &RunModel::valueToolTipChanged, this,
            [this](kestrova::StatRow row, const QString& text) {
                m_valueLabels[static_cast<std::size_t>(row)]->setToolTip(text);
            });
    connect(&m_model, &RunModel::valueTextChanged, this, [this](StatRow, const QString&) {
        m_labelsStale = true;
        RequestFrame();
    });
}

void MainWindow::RequestFrame() {
    if (!m_frameTimer->isActive()) {
        m_idleFrames = 0;
        m_frameTimer->start();
    }
}

void MainWindow::OnFrame() {
    // Both in one event-loop turn: Qt paints the labels and the chart in one repaint.
    bool painted = m_chart.PaintPending();
    if (m_labelsStale) {
        m_labelsStale = false;
        SyncLabelsToModel();
        painted = true;
    }
    // A few empty frames in a row: the run has stopped or is paused; sleep until asked.
    m_idleFrames = painted ? 0 : m_idleFrames + 1;
    if (m_idleFrames >= 3) {
        m_frameTimer->stop();
    }
}

void MainWindow::SyncLabelsToModel() {
    for (int i = 0; i < kStatRowCount; ++i) {
        m_valueLabels[static_cast<std::size_t>(i)]->setText(
            m_model.ValueText(static_cast<StatRow>(i)));
    }
}

void MainWindow::ShowAndLoad() {
    m_codeXAvailable = false;
    show();
    const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry() : QRect();
    if (screen.isValid()) {
        move(screen.center() - rect().center());
    }
    RunHiddenPropertiesPass();
    CreateCodeGenerator();
    PaintFirstFrame();
}

void MainWindow::PaintFirstFrame() {
    // The first paint of the window builds the fonts' glyphs, the chart's background and
    // the styles' caches, which takes milliseconds, and it comes with the window
    // system's first expose, a little after show(). Waiting for it here, briefly, means
    // a run started right after the window appears does not pay it in its first buffers.
    QElapsedTimer waited;
    waited.start();
    const QWindow* handle = windowHandle();
    while (handle != nullptr && !handle->isExposed() && waited.elapsed() < kFirstExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (handle == nullptr || !handle->isExposed()) {
        // Not on screen yet: paint once off screen, which builds the same caches.
        grab();
    }
}

void MainWindow::CreateCodeGenerator() {
    // Code generation is optional: when its component cannot be created or enabled, the
    // program runs on without it.
    RunStep([this] {
        m_codeGenerator = m_factory.Create(QStringLiteral("KestrovaCodeX.CodeX"));
        std::array<Variant, 3> args{
            Variant(m_chart.get(dispid::kWindowHandle).ToInt32()),
            m_run.Sr().getByName(QLatin1String(dispid::sr::kHandleName)),
            Variant(std::int16_t{0}),
        };
        m_codeGenerator->invokeByName(QStringLiteral("EnableDragDropCodeX"), args);
        m_codeXAvailable = true;
    });
}

void MainWindow::OnToolbarKey(const QString& key) {
    ToolbarCommands commands;
    commands.start = [this] { m_run.Controller().StartRun(); };
    commands.stop = [this] { m_run.Controller().StopRun(); };
    commands.properties = [this] { ShowProperties(); };
    commands.viewBufInterval = [this] { ToggleHistogramView(HistogramKind::BufInterval); };
    commands.viewDiskWrite = [this] { ToggleHistogramView(HistogramKind::DiskWrite); };
    commands.viewTotalTime = [this] { ToggleHistogramView(HistogramKind::TotalTime); };
    DispatchToolbarKey(key, commands);
}

void MainWindow::ToggleHistogramView(HistogramKind kind) {
    m_histogramWindows->ToggleView(kind);
    // A click toggles a checkable action by itself; the window's open state is what the
    // menu item and the button must show.
    for (UiCommand command : {RunModel::MenuOf(kind), RunModel::ToolOf(kind)}) {
        if (QAction* action = Action(command)) {
            action->setChecked(m_model.IsChecked(command));
        }
    }
}

PropertiesParts MainWindow::PropertiesPartsForDialog() {
    PropertiesHost host;
    host.codeXAvailable = m_codeXAvailable;
    host.enableHistos = [this] { m_run.Controller().EnableHistos(); };
    host.changeChartDataFormat = [this] { m_run.Controller().ChangeChartDataFormat(); };
    host.codeGenerator = [this] { return m_codeGenerator.get(); };
    host.chartWindowHandle = [this] { return m_chart.get(dispid::kWindowHandle).ToInt32(); };
    host.srHandle = [this] { return m_run.Sr().getByName(QLatin1String(dispid::sr::kHandleName)); };
    // Without a probe control of its own the dialog lists no driver, as with no locator.
    std::unique_ptr<Control> probe;
    RunStep([&] { probe = m_factory.Create(QLatin1String(KestrovaSR::kIdentifier)); });
    return PropertiesParts{m_run.Settings(), std::move(host), m_factory, std::move(probe),
                           StreamWriter::OffersOverlappedWrites()};
}

void MainWindow::RunHiddenPropertiesPass() {
    PropertiesForm form(PropertiesPartsForDialog());
    form.Open();
    form.Close();
}

void MainWindow::ShowProperties() {
    // Kept above the main window and out of the task bar; Load centres it on the screen.
    // Modal to the main window only (the dialog sees to that), so the help it opens
    // beside it can be read and used while it is open.
    PropertiesDialog::Hooks hooks;
    hooks.showHelp = [this] { ShowHelpContents(); };
    PropertiesDialog dialog(PropertiesPartsForDialog(), std::move(hooks), this);
    dialog.Load();
    dialog.exec();
}

void MainWindow::ShowAbout() {
    AboutBox box(this);
    box.exec();
}

void MainWindow::ShowHelpContents() {
    if (m_helpViewer == nullptr) {
        m_helpViewer = std::make_unique<HelpViewer>();
        m_helpViewer->move(geometry().center() - m_helpViewer->rect().center());
    }
    m_helpViewer->OpenFinder(HelpFilePath());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_run.Controller().IsRunning()) {
        m_showMessage(QStringLiteral("Stop measurement task before quitting!"));
        event->ignore();
        return;
    }
    const QString saveFailure = m_run.Controller().FinishClose(m_store);
    if (!saveFailure.isNull()) {
        m_showMessage(QStringLiteral("The settings could not be saved: %1").arg(saveFailure));
    }
    event->accept();
    QCoreApplication::quit();
}

}  // namespace kestrova
