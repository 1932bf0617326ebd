#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace kestrova {

/// The program's help viewer: a window of its own, beside the main window and never
/// blocking it, with the help file's table of contents and its index on the left and the
/// text on the right. The help file is HTML whose headings carry their anchor
/// (`<h2><a name="id"></a>Title</h2>`, `<h3>` for a sub-entry) and, optionally, index
/// words (`<h2 data-index="word; other word">`). Owned by the main window; user-interface
/// thread only.
class HelpViewer : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        QString anchor;
        QString title;
        int level = 0;  ///< 0 for a section, 1 for a sub-section
    };
    struct IndexEntry {
        QString word;
        QString anchor;
    };

    explicit HelpViewer(QWidget* parent = nullptr);

    /// Shows the window at the contents and index of the help file and brings it to the
    /// front. A file that cannot be read shows a page that says so. Returns whether the
    /// file was read.
    bool OpenFinder(const QString& helpFile);

    /// The table of contents and the index of a help text, in reading order and sorted.
    static std::vector<Entry> ContentsOf(const QString& html);
    static std::vector<IndexEntry> IndexOf(const QString& html);

    const QString& HelpFile() const { return m_helpFile; }
    QListWidget* Contents() const { return m_contents; }
    QListWidget* Index() const { return m_index; }
    QTextBrowser* Browser() const { return m_browser; }

private:
    void FilterIndex(const QString& typed);

    QString m_helpFile;
    QTabWidget* m_finder = nullptr;
    QListWidget* m_contents = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    QListWidget* m_index = nullptr;
    QTextBrowser* m_browser = nullptr;
};

}  // namespace kestrova
