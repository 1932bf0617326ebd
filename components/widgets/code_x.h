#pragma once

#include "code_generator.h"
#include "control.h"

#include <QPointer>

#include <cstdint>

namespace kestrova {

class ComponentFactory;
class TextDragSource;

/// The code-generation component ("KestrovaCodeX.CodeX"): once enabled on a chart and a
/// service-request control, a left-button drag from the chart offers source text that sets
/// up the control's current acquisition request in the chosen language. It keeps the
/// control's handle, never the control, and looks it up at each drag. Owned by the main
/// window; user-interface thread only.
///
/// Members by name: "EnableDragDropCodeX"(I4 chart window handle, hSR, language 0 to 3 as
/// I2 or I4). A chart handle that names no live chart, an unknown handle or Delphi (2)
/// raise an AppError and change nothing.
class CodeX : public Control {
public:
    static constexpr char kIdentifier[] = "KestrovaCodeX.CodeX";

    CodeX() = default;
    /// Detaches the drag from the chart.
    ~CodeX() override;
    CodeX(const CodeX&) = delete;
    CodeX& operator=(const CodeX&) = delete;

    void put(int member, const Variant& value) override;
    Variant get(int member) override;
    Variant invoke(int member, std::span<Variant> args) override;
    Variant invokeByName(const QString& name, std::span<Variant> args) override;

    /// The text a drag from the chart offers now.
    QString CurrentCode() const;
    CodeLanguage Language() const { return m_language; }

private:
    void EnableDragDrop(std::span<Variant> args);

    QPointer<TextDragSource> m_drag;
    std::int32_t m_srHandle = 0;
    CodeLanguage m_language = CodeLanguage::Basic;
};

/// Makes "KestrovaCodeX.CodeX" creatable through `factory`.
void RegisterCodeGenerator(ComponentFactory& factory);

}  // namespace kestrova
