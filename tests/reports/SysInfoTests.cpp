// The system information sheet from a fixed copy of the system's files.
#include "reports/engine/SysInfo.h"
#include "tests/support/TempDir.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace corvane::reports;
using corvane::test::TempDir;

namespace {

void AddSystem(TempDir& root, const QByteArray& meminfo)
{
    root.addFile("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    root.addFile("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    root.addFile("proc/sys/kernel/hostname", "workstation\n");
    root.addFile("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n"
                               "ada:x:1000:1000:Ada Lovelace,Room 1,,:/home/ada:/bin/bash\n");
    root.addFile("etc/organization", "Analytical Engines Ltd\n");
    root.addFile("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    root.addFile("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7\n\n"
                                 "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7\n");
    root.addFile("proc/meminfo", meminfo);
    root.addFile("home/ada/.cups/lpoptions", "Default Laser\n");
    root.addFile("etc/cups/printers.conf", "<DefaultPrinter Office>\nMakeModel Generic PCL\nDeviceURI usb://x\n"
                                           "</DefaultPrinter>\n<Printer Laser>\nMakeModel HP LaserJet 4\n"
                                           "DeviceURI ipp://ada:secret@printhost/ipp/laser\n</Printer>\n");
}

} // namespace

TEST(SysInfo, TheSheetsLinesFromAFixedSystem)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TempDir root;
    // 16 GB of memory, a quarter of it free; 2 GB of swap, half of it used.
    AddSystem(root, "MemTotal:       16777216 kB\nMemFree:         1000000 kB\nMemAvailable:    4194304 kB\n"
                    "SwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n");
    const QStringList lines = SysInfoLines(ReadSystemFacts({root.pathBytes(), 1000}));
    const QStringList expected{
        " Windows Version: Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)",
        " Registered Owner: Ada Lovelace",
        " Registered Organization: Analytical Engines Ltd",
        lines.value(3),
        " Product Key: ",
        " CPU: GenuineIntel  Intel(R) Core(TM) i7",
        "",
        " Computer Name: workstation",
        " User Name: ada",
        " Network User Name: ada",
        " Default Printer: Laser,HP LaserJet 4,ipp://printhost/ipp/laser",
        "",
        " Total RAM: 17,179,869,184 bytes",
        " Percentage of RAM in use: 75%",
        " Available swap space: 2,147,483,648 bytes",
        " Percentage of swap space in use: 50%",
        "",
    };
    EXPECT_EQ(lines, expected);
    // An identifier of the installation that does not give the machine ID away.
    EXPECT_TRUE(lines.value(3).startsWith(" Product ID: ")) << lines.value(3).toStdString();
    EXPECT_EQ(lines.value(3).size(), QString(" Product ID: ").size() + 36);
    EXPECT_FALSE(lines.value(3).contains("0123456789abcdef"));
    QLocale::setDefault(QLocale::c());
}

TEST(SysInfo, MissingFactsLeaveEmptyTextsAndNoSwapIsZeroPercent)
{
    TempDir root;
    root.addFile("proc/meminfo", "MemTotal: 1024 kB\nMemFree: 512 kB\nBuffers: 0 kB\nCached: 0 kB\n"
                                 "SwapTotal: 0 kB\nSwapFree: 0 kB\n");
    const QStringList lines = SysInfoLines(ReadSystemFacts({root.pathBytes(), 4321}));
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], " Windows Version:  ()");
    EXPECT_EQ(lines[1], " Registered Owner: ");
    EXPECT_EQ(lines[3], " Product ID: ");
    EXPECT_EQ(lines[10], " Default Printer: ");
    EXPECT_EQ(lines[13], " Percentage of RAM in use: 50%");
    EXPECT_EQ(lines[15], " Percentage of swap space in use: 0%");
}

TEST(SysInfo, PrinterEntries)
{
    struct Case {
        const char* name;
        const char* driver;
        const char* device;
        const char* entry;
    } cases[] = {
        {"Laser", "HP LaserJet 4", "socket://10.0.0.5:9100", "Laser,HP LaserJet 4,socket://10.0.0.5:9100"},
        {"Laser", "", "", "Laser"},
        {"Laser", "HP LaserJet 4", "", "Laser,HP LaserJet 4"},
        {"Share", "", "smb://user:pw@server/queue", "Share,,smb://server/queue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterEntry(c.name, c.driver, c.device), QString::fromUtf8(c.entry));
}
