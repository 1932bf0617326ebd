/*
 * Shows an HTML help file beside a contents list and a sorted index. OpenFinder loads the file,
 * and ContentsOf and IndexOf scan the same HTML with one heading pattern to fill the two lists.
 * Every list item carries its heading's anchor as user data, and choosing an item scrolls the
 * browser there. Typing in the filter only moves the selection in the index.
 */
#include "help_viewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// Captures the level digit, the heading's attributes, the anchor and the title markup, in that
// order; both scanners rely on these numbers. The closing tag must repeat the level, and the title
// may run over several lines. A heading without a leading anchor does not match and so appears in
// neither list.
const QRegularExpression& HeadingPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("<h([23])([^>]*)>\\s*<a name=\"([^\"]+)\"></a>(.*?)</h\\1>"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString PlainText(const QString& html) {
    QString text = html;
    // Tags go before the entities are decoded; otherwise a title written with &lt;b&gt; would lose
    // that text as if it were a tag.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return text.simplified();
}

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Kestrova Application Simulator Help"));
    // Closing only hides the window, so OpenFinder can show the same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* splitter = new QSplitter(this);
    m_finder = new QTabWidget(splitter);
    m_finder->setObjectName(QStringLiteral("HelpFinder"));

    m_contents = new QListWidget;
    m_contents->setObjectName(QStringLiteral("HelpContents"));
    m_contents->setAccessibleName(QStringLiteral("Contents"));
    m_finder->addTab(m_contents, QStringLiteral("&Contents"));

    auto* indexPage = new QWidget;
    auto* indexColumn = new QVBoxLayout(indexPage);
    auto* filterLabel = new QLabel(QStringLiteral("&Type the word to find:"), indexPage);
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setObjectName(QStringLiteral("HelpIndexFilter"));
    m_indexFilter->setAccessibleName(QStringLiteral("Type the word to find:"));
    filterLabel->setBuddy(m_indexFilter);
    m_index = new QListWidget(indexPage);
    m_index->setObjectName(QStringLiteral("HelpIndex"));
    m_index->setAccessibleName(QStringLiteral("Index"));
    indexColumn->addWidget(filterLabel);
    indexColumn->addWidget(m_indexFilter);
    indexColumn->addWidget(m_index, 1);
    m_finder->addTab(indexPage, QStringLiteral("&Index"));

    m_browser = new QTextBrowser(splitter);
    m_browser->setObjectName(QStringLiteral("HelpText"));
    m_browser->setAccessibleName(QStringLiteral("Help text"));
    m_browser->setOpenExternalLinks(false);

    splitter->addWidget(m_finder);
    splitter->addWidget(m_browser);
    // The text pane takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 560});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);
    resize(860, 600);

    // Shared by both lists, for keyboard activation and for clicks alike; it relies on the anchor
    // that OpenFinder stores in each item.
    const auto go = [this](QListWidgetItem* item) {
        if (item != nullptr) {
            m_browser->scrollToAnchor(item->data(Qt::UserRole).toString());
        }
    };
    connect(m_contents, &QListWidget::itemActivated, this, go);
    connect(m_contents, &QListWidget::itemClicked, this, go);
    connect(m_index, &QListWidget::itemActivated, this, go);
    connect(m_index, &QListWidget::itemClicked, this, go);
    connect(m_indexFilter, &QLineEdit::textChanged, this, &HelpViewer::FilterIndex);
}

std::vector<HelpViewer::Entry> HelpViewer::ContentsOf(const QString& html) {
    std::vector<Entry> entries;
    auto matches = HeadingPattern().globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // For example, an h3 with anchor "rate" and title "Rate &amp; size" gives the entry rate,
        // "Rate & size", level 1.
        entries.push_back({match.captured(3), PlainText(match.captured(4)),
                           match.captured(1) == QLatin1String("3") ? 1 : 0});
    }
    return entries;
}

std::vector<HelpViewer::IndexEntry> HelpViewer::IndexOf(const QString& html) {
    static const QRegularExpression words(QStringLiteral("data-index=\"([^\"]*)\""));
    std::vector<IndexEntry> index;
    auto matches = HeadingPattern().globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString anchor = match.captured(3);
        // The title is itself an index word, so a heading without a data-index attribute can still
        // be found.
        index.push_back({PlainText(match.captured(4)), anchor});
        const QRegularExpressionMatch listed = words.match(match.captured(2));
        if (listed.hasMatch()) {
            // "ring; buffer;" gives "ring" and "buffer"; the empty piece after the last semicolon
            // is skipped.
            for (const QString& word : listed.captured(1).split(QLatin1Char(';'))) {
                if (!word.trimmed().isEmpty()) {
                    index.push_back({word.trimmed(), anchor});
                }
            }
        }
    }
    // Stable, so words that differ only in case, or not at all, keep the order of their headings
    // in the text.
    std::stable_sort(index.begin(), index.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.word.compare(b.word, Qt::CaseInsensitive) < 0;
    });
    return index;
}

bool HelpViewer::OpenFinder(const QString& helpFile) {
    m_helpFile = helpFile;
    QFile file(helpFile);
    const bool read = file.open(QIODevice::ReadOnly);
    const QString html = read ? QString::fromUtf8(file.readAll()) : QString();
    // Cleared before the outcome is looked at, so a file that cannot be read leaves no entries of
    // the previous one.
    m_contents->clear();
    m_index->clear();
    if (read) {
        // Set before the HTML, so that relative images and links resolve against the help file's
        // folder.
        m_browser->setSearchPaths({QFileInfo(helpFile).absolutePath()});
        m_browser->setHtml(html);
        for (const Entry& entry : ContentsOf(html)) {
            // A sub-section is indented by four spaces, a section by none.
            auto* item = new QListWidgetItem(
                QString(entry.level * 4, QLatin1Char(' ')) + entry.title, m_contents);
            item->setData(Qt::UserRole, entry.anchor);
        }
        for (const IndexEntry& entry : IndexOf(html)) {
            auto* item = new QListWidgetItem(entry.word, m_index);
            item->setData(Qt::UserRole, entry.anchor);
        }
    } else {
        m_browser->setPlainText(QStringLiteral("The help file %1 cannot be read: %2.")
                                    .arg(QDir::toNativeSeparators(helpFile), file.errorString()));
    }
    m_indexFilter->clear();
    m_finder->setCurrentIndex(0);
    // Selecting a row from code emits neither itemActivated nor itemClicked, so the text does not
    // scroll.
    if (m_contents->count() > 0) {
        m_contents->setCurrentRow(0);
    }
    show();
    raise();
    activateWindow();
    return read;
}

// Selects the first index word that begins with the typed text, ignoring case, and hides nothing.
// Since the list is sorted, that is the earliest match. Empty input or no match leaves the
// selection alone, and the help text moves only once the item is chosen.
void HelpViewer::FilterIndex(const QString& typed) {
    const QString wanted = typed.trimmed();
    for (int row = 0; row < m_index->count(); ++row) {
        QListWidgetItem* item = m_index->item(row);
        if (!wanted.isEmpty() && item->text().startsWith(wanted, Qt::CaseInsensitive)) {
            m_index->setCurrentItem(item);
            m_index->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

}  // namespace kestrova
