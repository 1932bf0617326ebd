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

DataFileChooser::Prompts DataFileChooser::Dialogs(QWidget* parent) {
    Prompts prompts;
    prompts.pickFile = [parent](const QString& initial) -> std::optional<QString> {
        QFileDialog dialog(parent, QLatin1String(kTitle), QString(), QLatin1String(kFilter));
        dialog.setObjectName(QStringLiteral("CommonDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A new name may be typed: the file is created by the next start.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(initial);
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
