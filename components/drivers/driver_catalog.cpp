/*
 * Builds the list of simulated drivers and devices from hard-coded entries and an INI-style text
 * file, and answers lookups by name and number. LoadFile() parses line by line: a header sets the
 * current section, and an entry must pass the key, rate, mode-word and duplicate checks before
 * DriverNamed() finds or creates its driver. A line that fails is recorded in m_skipped and
 * parsing goes on. Lookups return pointers into the vectors, so adding drivers or devices can
 * invalidate them.
 */
#include "driver_catalog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace kestrova {

namespace {

constexpr std::int32_t kMaxDeviceNumber = 32767;  // device numbers travel as 16-bit values
constexpr std::int64_t kMaxRate = 1'000'000'000;  // one timebase count of 1 ns
constexpr qsizetype kMaxDriverNameLength = 32;

bool IsValidDriverName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return !name.isEmpty() && name.size() <= kMaxDriverNameLength && pattern.match(name).hasMatch();
}

// A whole decimal number without sign, or -1 when the text is not one or exceeds `limit`.
std::int64_t ParseWhole(const QString& text, std::int64_t limit) {
    // Twelve digits stay far below the 64-bit limit, so the loop cannot overflow and the limit can
    // be compared afterwards. Leading zeros count towards the length.
    if (text.isEmpty() || text.size() > 12) {
        return -1;
    }
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= limit ? value : -1;
}

}  // namespace

QString DriverCatalog::Device::Key() const {
    return QLatin1String(kDevicePrefix) + QString::number(number);
}

DriverCatalog::DriverCatalog() {
    // The built-ins go in first, so a file section named "ZB7710" extends that driver, and a line
    // for its Device0 is refused as a duplicate.
    AddBuiltIns();
    LoadFile(UserFilePath());
}

DriverCatalog DriverCatalog::BuiltIn() {
    // The tag picks the private constructor that leaves the catalog empty; the default constructor
    // would also read the user's file.
    DriverCatalog catalog{EmptyTag{}};
    catalog.AddBuiltIns();
    return catalog;
}

QString DriverCatalog::UserFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kestrova/drivers.ini");
}

void DriverCatalog::AddBuiltIns() {
    Driver fast{QStringLiteral("ZB7710"), {}};
    for (std::int32_t number = 0; number < 2; ++number) {
        fast.devices.push_back(Device{number, 1'000'000, true, true});
    }
    Driver slow{QStringLiteral("ZB7702"), {}};
    for (std::int32_t number = 0; number < 4; ++number) {
        slow.devices.push_back(Device{number, 100'000, false, true});
    }
    m_drivers.push_back(std::move(fast));
    m_drivers.push_back(std::move(slow));
}

const DriverCatalog::Driver* DriverCatalog::FindDriver(const QString& name) const {
    // The match is exact, including letter case, so "zb7710" in a file names a separate driver.
    const auto found = std::find_if(m_drivers.begin(), m_drivers.end(),
                                    [&](const Driver& d) { return d.name == name; });
    return found == m_drivers.end() ? nullptr : &*found;
}

const DriverCatalog::Device* DriverCatalog::FindDevice(const QString& driverName,
                                                       std::int32_t number) const {
    const Driver* driver = FindDriver(driverName);
    if (driver == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(driver->devices.begin(), driver->devices.end(),
                                    [&](const Device& d) { return d.number == number; });
    return found == driver->devices.end() ? nullptr : &*found;
}

// A driver is created with its first device, so the catalog never lists one without.
DriverCatalog::Driver& DriverCatalog::DriverNamed(const QString& name) {
    for (Driver& driver : m_drivers) {
        if (driver.name == name) {
            return driver;
        }
    }
    m_drivers.push_back(Driver{name, {}});
    // The reference holds only until the next driver is added, since push_back may move the
    // elements.
    return m_drivers.back();
}

int DriverCatalog::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return 0;
    }
    const QString where = QFileInfo(path).fileName();
    QTextStream in(&file);
    // A refused section header takes its lines with it.
    QString section;
    // inSection tells whether a header has been seen at all, sectionValid whether the latest one
    // was accepted; together they choose the reason noted for a skipped entry.
    bool sectionValid = false;
    bool inSection = false;
    int added = 0;
    int lineNumber = 0;
    QHash<QString, QSet<std::int32_t>> listed;
    const auto skip = [&](const QString& why) {
        // lineNumber is captured by reference, so the note carries the line being parsed at the
        // time of the call.
        m_skipped.append(QStringLiteral("%1:%2: %3").arg(where).arg(lineNumber).arg(why));
    };

    while (!in.atEnd()) {
        QString line = in.readLine();
        ++lineNumber;
        static const QRegularExpression commentStart(QStringLiteral("[#;]"));
        // The comment is cut before anything else is parsed, so neither character can be part of a
        // name or value, and a line holding only a comment becomes empty.
        const qsizetype comment = line.indexOf(commentStart);
        if (comment >= 0) {
            line.truncate(comment);
        }
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }

        if (line.startsWith(QLatin1Char('['))) {
            inSection = true;
            // Cleared before the header is checked, so a refused header cannot leave its entries
            // to the previous section.
            sectionValid = false;
            if (!line.endsWith(QLatin1Char(']'))) {
                skip(QStringLiteral("section header without ']'"));
                continue;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            if (!IsValidDriverName(section)) {
                skip(QStringLiteral("\"%1\" is not a valid driver name").arg(section));
                continue;
            }
            sectionValid = true;
            continue;
        }
        if (!inSection) {
            skip(QStringLiteral("entry outside a driver section"));
            continue;
        }
        if (!sectionValid) {
            skip(QStringLiteral("entry of a skipped section"));
            continue;
        }

        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            skip(QStringLiteral("not a \"Device<number> = <rate>\" entry"));
            continue;
        }
        const QString key = line.left(equals).trimmed();
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = line.mid(equals + 1).split(blanks, Qt::SkipEmptyParts);

        const QLatin1String prefix(kDevicePrefix);
        // The prefix is case-sensitive and digits must follow it directly: "Device12" gives 12 and
        // "Device007" gives 7, while "device1", "Device" and "Device 3" give -1.
        const std::int64_t number =
            key.startsWith(prefix) ? ParseWhole(key.mid(prefix.size()), kMaxDeviceNumber) : -1;
        if (number < 0) {
            skip(QStringLiteral("\"%1\" is not a device key (Device0 to Device%2)")
                     .arg(key)
                     .arg(kMaxDeviceNumber));
            continue;
        }
        const std::int64_t rate = words.isEmpty() ? -1 : ParseWhole(words.front(), kMaxRate);
        // Catches both the -1 of an unreadable or missing rate and a literal 0, which ParseWhole()
        // accepts.
        if (rate < 1) {
            skip(QStringLiteral("the maximum rate must be a whole number from 1 to %1")
                     .arg(kMaxRate));
            continue;
        }
        // Both casts fit, as the limits passed to ParseWhole() lie below the 32-bit maximum.
        // Without mode words the device keeps both modes.
        Device device{static_cast<std::int32_t>(number), static_cast<std::int32_t>(rate), true,
                      true};
        if (words.size() > 1) {
            // Any word after the rate turns the modes into an explicit list: "250000 mode3" clears
            // both flags, then sets only supportsMode3.
            device.supportsMode2 = false;
            device.supportsMode3 = false;
            bool wordsValid = true;
            for (qsizetype i = 1; i < words.size(); ++i) {
                if (words[i].compare(QStringLiteral("mode2"), Qt::CaseInsensitive) == 0) {
                    device.supportsMode2 = true;
                } else if (words[i].compare(QStringLiteral("mode3"), Qt::CaseInsensitive) == 0) {
                    device.supportsMode3 = true;
                } else {
                    // One unknown word refuses the whole line, even when a valid mode word stands
                    // beside it.
                    wordsValid = false;
                }
            }
            if (!wordsValid) {
                skip(QStringLiteral("only \"mode2\" and \"mode3\" may follow the rate"));
                continue;
            }
        }
        // The numbers each driver lists so far, looked up by hash: a long file would
        // otherwise search every device of its driver for each line.
        auto numbers = listed.find(section);
        if (numbers == listed.end()) {
            QSet<std::int32_t> known;
            // On the first entry for a section, the set is filled from the catalog, so built-in
            // devices and those of an earlier LoadFile() call count as duplicates too.
            if (const Driver* driver = FindDriver(section)) {
                for (const Device& listedDevice : driver->devices) {
                    known.insert(listedDevice.number);
                }
            }
            numbers = listed.insert(section, known);
        }
        if (numbers->contains(device.number)) {
            skip(QStringLiteral("device %1 of driver %2 is already listed")
                     .arg(device.number)
                     .arg(section));
            continue;
        }
        // The set and the device list must grow together, or a later duplicate would go unnoticed.
        numbers->insert(device.number);
        // DriverNamed() is called only after every check has passed, so a section whose entries
        // are all refused adds no driver.
        DriverNamed(section).devices.push_back(device);
        ++added;
    }
    return added;
}

}  // namespace kestrova
