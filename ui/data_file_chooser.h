#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace kestrova {

/// Picks the data file for the properties dialog's "..." button: an open-file dialog
/// titled "Specify a data file name" with the filter "*.*", starting at the field's
/// current text. Because every start truncates the data file, an existing file is taken
/// only once the user agrees that it may be overwritten; otherwise the chooser opens
/// again at that name. A cancel gives nothing, without a message.
class DataFileChooser {
public:
    struct Prompts {
        /// Shows the file dialog at `initial`; the chosen path, or nothing on cancel.
        std::function<std::optional<QString>(const QString& initial)> pickFile;
        /// Asks whether the existing file at `path` may be overwritten.
        std::function<bool(const QString& path)> confirmOverwrite;
    };

    static constexpr char kTitle[] = "Specify a data file name";
    static constexpr char kFilter[] = "*.*";

    /// The file the user settled on, or nothing when they cancelled.
    static std::optional<QString> Choose(const QString& current, const Prompts& prompts);

    /// Sets the open-file dialog up: title, filter "*.*" that lists every file, the field's
    /// text as the file name.
    static void SetUp(QFileDialog& dialog, const QString& initial);

    /// The real dialogs, modal over `parent`.
    static Prompts Dialogs(QWidget* parent);
};

}  // namespace kestrova
