/*
 * Lays the dialog out once, in the constructor, as a row with icon and title, two lines of text
 * and the OK button. The version line runs from the build's three version macros through
 * ProgramVersionText to VersionText; both are static, so the text can be had without opening the
 * dialog.
 */
#include "about_box.h"

#include "program_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Torvane"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    // Ties the dialog's size to the layout's size hint, so that the user cannot resize it and it
    // still fits its contents.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setSpacing(10);
    column->setContentsMargins(16, 16, 16, 12);

    // Has no parent until addLayout hands it to `column`, which then owns it.
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(ProgramIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    icon->setAccessibleName(QStringLiteral("Program icon"));
    top->addWidget(icon, 0, Qt::AlignTop);

    auto* title = new QLabel(QStringLiteral("Kestrova Application Simulator"), this);
    title->setObjectName(QStringLiteral("Label1_0"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    // A word-wrapped label can shrink to a narrow column; the minimum width keeps the title from
    // folding word by word.
    title->setMinimumWidth(220);
    top->addWidget(title, 1);
    column->addLayout(top);

    auto* version = new QLabel(ProgramVersionText(), this);
    version->setObjectName(QStringLiteral("lbVersion"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(version);

    auto* purpose = new QLabel(
        QStringLiteral("Tests this computer against a data-acquisition workload."), this);
    purpose->setObjectName(QStringLiteral("Label1_1"));
    column->addWidget(purpose);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignHCenter);
}

QString AboutBox::VersionText(int major, int minor, int revision) {
    // Each arg fills the lowest-numbered marker still open, so the order of the calls is the order
    // of the numbers: 1, 0 and 62 give "Version 1.0.62".
    return QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString AboutBox::ProgramVersionText() {
    return VersionText(KESTROVA_VERSION_MAJOR, KESTROVA_VERSION_MINOR, KESTROVA_VERSION_PATCH);
}

}  // namespace kestrova
