#pragma once

#include <QDialog>
#include <QString>

namespace kestrova {

/// The about box "About Torvane": the program's icon, its name, its version and one
/// line on what it is for, closed by "OK". Modal over its owner, built for one showing.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

    /// "Version 1.0.62": each number as plain decimal digits, no leading zeros.
    static QString VersionText(int major, int minor, int revision);
    /// The text for this program's own version, from the build.
    static QString ProgramVersionText();
};

}  // namespace kestrova
