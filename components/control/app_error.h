#pragma once

#include <QString>

#include <exception>
#include <string>
#include <utility>

namespace kestrova {

/// The one error type of the program: it carries a description text meant for the user
/// (status bar, message box). Thrown by components, numeric helpers and run control;
/// caught by the three failure styles (step by step, failure path, silent abandonment).
class AppError : public std::exception {
public:
    explicit AppError(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toStdString()) {}

    /// The text shown to the user.
    const QString& Description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    std::string m_utf8;
};

/// The description of any exception caught as std::exception: an AppError's own text,
/// otherwise the standard library's message.
QString DescriptionOf(const std::exception& error);

/// Step-by-step style: runs one step and swallows its error, so that the next step runs.
/// Returns true when the step completed.
template <class Step>
bool RunStep(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        return false;
    }
}

/// Runs a block and hands back the description of the error that ended it, or an empty
/// optional-like null QString when it completed. Used by the failure-path style.
template <class Block>
QString ErrorTextOf(Block&& block) {
    try {
        std::forward<Block>(block)();
        return QString();
    } catch (const std::exception& error) {
        QString text = DescriptionOf(error);
        return text.isNull() ? QStringLiteral("") : text;
    }
}

}  // namespace kestrova
