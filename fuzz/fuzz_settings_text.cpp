// Fuzz target: the settings text conversions. The input is split at newlines into the
// texts the store hands back for the 24 keys, in the order they are read. Whatever the
// texts, the load must not crash, and what the save then writes must load back to a record
// that saves to the very same texts (the store keeps singles to seven digits, so the
// record itself may differ in a single's last bits, never in what the file says).
#include "app_settings.h"
#include "settings_store.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace kestrova;

/// A store in memory: reads hand out the fuzzed texts (then the defaults); writes keep
/// what the save gives, so that the record can be loaded back from it.
class MemoryStore : public SettingsStore {
public:
    MemoryStore() : SettingsStore(QString()) {}
    QString Read(const QString&, const QString& key, const QString& defaultText) override {
        if (m_saved.contains(key)) {
            return m_saved.value(key);
        }
        return m_next < m_texts.size() ? m_texts.at(m_next++) : defaultText;
    }
    void Write(const QString&, const QString& key, const QString& text) override {
        m_saved.insert(key, text);
    }
    void BeginBatch() override {}
    void EndBatch() override {}

    QList<QString> m_texts;
    qsizetype m_next = 0;
    QHash<QString, QString> m_saved;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MemoryStore store;
    store.m_texts = input.split(QLatin1Char('\n'));
    AppSettings loaded;
    LoadSettings(loaded, store);

    SaveSettings(loaded, store);
    const QHash<QString, QString> firstSave = store.m_saved;
    if (firstSave.size() != 24) {
        std::abort();
    }
    AppSettings again;
    LoadSettings(again, store);
    SaveSettings(again, store);
    if (store.m_saved != firstSave) {
        std::abort();  // a saved text that does not load back to what it says
    }
    return 0;
}
