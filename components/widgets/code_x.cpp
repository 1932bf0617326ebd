/*
 * Lets a drag from a chart offer generated source text. EnableDragDrop checks its arguments,
 * stores the service-request handle and the language, and attaches a drag source to the chart.
 * Each drag then calls back into CurrentCode, which looks the handle up again and reads the
 * request as it stands at that moment.
 */
#include "code_x.h"

#include "app_error.h"
#include "chart_control.h"
#include "component_factory.h"
#include "dispids.h"
#include "kestrova_sr.h"
#include "text_drag_source.h"

#include <QApplication>

namespace kestrova {

namespace {

const QLatin1String kEnableDragDrop("EnableDragDropCodeX");

// The chart is named by its window handle; the live charts are asked for theirs.
ChartControl* FindChart(std::int32_t handle) {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        auto* chart = qobject_cast<ChartControl*>(widget);
        if (chart != nullptr && chart->get(dispid::kWindowHandle).ToInt32() == handle) {
            return chart;
        }
    }
    return nullptr;
}

}  // namespace

CodeX::~CodeX() {
    // The drag source is a child of the chart and its callback uses this object, so it must not
    // outlive it. The pointer is already null if the chart was destroyed first.
    delete m_drag.data();
}

void CodeX::put(int member, const Variant&) {
    RaiseMemberNotFound(member);
}

Variant CodeX::get(int member) {
    RaiseMemberNotFound(member);
}

Variant CodeX::invoke(int member, std::span<Variant>) {
    RaiseMemberNotFound(member);
}

Variant CodeX::invokeByName(const QString& name, std::span<Variant> args) {
    if (name.compare(kEnableDragDrop, Qt::CaseInsensitive) == 0) {
        EnableDragDrop(args);
        return Variant();
    }
    return Control::invokeByName(name, args);
}

void CodeX::EnableDragDrop(std::span<Variant> args) {
    if (args.size() != 3) {
        throw AppError(
            QStringLiteral("EnableDragDropCodeX takes 3 arguments, got %1").arg(args.size()));
    }
    const std::int32_t chartHandle = args[0].ToInt32();
    const std::int32_t srHandle = args[1].ToInt32();
    const CodeLanguage language = CodeLanguageFrom(args[2].ToInt32());
    ChartControl* chart = FindChart(chartHandle);
    if (chart == nullptr) {
        throw AppError(QStringLiteral("No chart has the window handle %1").arg(chartHandle));
    }
    if (KestrovaSR::FindByHandle(srHandle) == nullptr) {
        throw AppError(QStringLiteral("No service request has the handle %1").arg(srHandle));
    }
    // Assigned only after all checks have passed, so a failed call keeps the earlier settings.
    m_srHandle = srHandle;
    m_language = language;
    // Enabling the same chart again keeps its drag source, because the callback reads the fields
    // just set; another chart gets a new one.
    if (m_drag.isNull() || m_drag->parent() != chart) {
        delete m_drag.data();
        m_drag = new TextDragSource(chart, [this] { return CurrentCode(); });
    }
}

QString CodeX::CurrentCode() const {
    KestrovaSR* sr = KestrovaSR::FindByHandle(m_srHandle);
    // The control may have gone since the drag was enabled; the text is then empty.
    if (sr == nullptr) {
        return QString();
    }
    return GenerateAcquisitionCode(ReadAcquisitionRequest(*sr), m_language);
}

void RegisterCodeGenerator(ComponentFactory& factory) {
    factory.Register(QLatin1String(CodeX::kIdentifier),
                     []() -> std::unique_ptr<Control> { return std::make_unique<CodeX>(); });
}

}  // namespace kestrova
