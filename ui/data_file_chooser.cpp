#include "data_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace kestrova {

std::optional<QString> DataFileChooser::Choose(const QString& current, const Prompts& prompts) {
    QString initial = current;
    for (;;) {
        const std::optional<QString> picked = prompts.pickFile(initial);
        if (!picked || picked->isEmpty()) {
            return std::nullopt;
        }
        if (!QFileInfo::exists(*picked) || prompts.confirmOverwrite(*picked)) {
            return picked;
        }
        initial = *picked;
    }
}

void DataFileChooser::SetUp(QFileDialog& dialog, const QString& initial) {
    dialog.setObjectName(QStringLiteral("CommonDialog"));
    dialog.setWindowTitle(QLatin1String(kTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A new name may be typed: the file is created by the next start.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The filter is captioned "*.*" and lists every file: the pattern "*.*" alone would
    // hide the names without a dot, which are common here (a data file named "run1").
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("%1 (*)").arg(QLatin1String(kFilter)));
    dialog.selectFile(initial);
}

DataFileChooser::Prompts DataFileChooser::Dialogs(QWidget* parent) {
    Prompts prompts;
    prompts.pickFile = [parent](const QString& initial) -> std::optional<QString> {
        QFileDialog dialog(parent);
        SetUp(dialog, initial);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    };
    prompts.confirmOverwrite = [parent](const QString& path) {
        return QMessageBox::question(
                   parent, QLatin1String(kTitle),
                   QStringLiteral("%1 already exists.\n\nEvery start of the application "
                                  "overwrites the data file. Use this file anyway?")
                       .arg(QDir::toNativeSeparators(path)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    return prompts;
}

}  // namespace kestrova
