// Fuzz target: the reader of the per-user drivers.ini. Whatever the file holds, the
// reader must not crash, and what it lists keeps the catalogue's rules: every driver has
// a device, device numbers fit 0..32767, rates 1..1,000,000,000, no device twice.
#include "driver_catalog.h"

#include <QFile>
#include <QSet>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a path: hand it a file in memory.
    const int fd = ::memfd_create("drivers.ini", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written <= 0) {
            ::close(fd);
            return 0;
        }
        done += static_cast<std::size_t>(written);
    }
    kestrova::DriverCatalog catalog = kestrova::DriverCatalog::BuiltIn();
    const int added = catalog.LoadFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);

    int devices = 0;
    for (const kestrova::DriverCatalog::Driver& driver : catalog.Drivers()) {
        Check(!driver.name.isEmpty() && !driver.devices.empty());
        QSet<std::int32_t> numbers;
        for (const kestrova::DriverCatalog::Device& device : driver.devices) {
            Check(device.number >= 0 && device.number <= 32767);
            Check(device.maxSamplingRate >= 1 && device.maxSamplingRate <= 1'000'000'000);
            Check(!numbers.contains(device.number));
            numbers.insert(device.number);
            ++devices;
        }
    }
    Check(added >= 0 && devices == 6 + added);  // six built-in devices
    return 0;
}
