/*
 * Checks that stored preferences reach their file, can be read by another store, and are kept from
 * other users of the machine.
 */
#include "platform/preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(FilePreferencesTest, ValuesSurviveANewStoreAndTheFileIsOwnerOnly)
{
    QTemporaryDir dir;
    // The folder "nested" does not exist yet, so the store has to create it.
    const QString path = dir.filePath(QStringLiteral("nested/kobu.ini"));
    {
        FilePreferences prefs(path);
        prefs.setValue(QStringLiteral("kobu_nexa_printer_r1_lan_host"), QStringLiteral("192.168.1.50"));
        prefs.setValue(QStringLiteral("kobu_nexa_auto_print_kot_on_accept_r1"), true);
    }
    // The first store is gone by now, so the values can only come from the file.
    FilePreferences again(path);
    EXPECT_EQ(again.value(QStringLiteral("kobu_nexa_printer_r1_lan_host")).toString(), QStringLiteral("192.168.1.50"));
    EXPECT_TRUE(again.value(QStringLiteral("kobu_nexa_auto_print_kot_on_accept_r1")).toBool());
    EXPECT_FALSE(again.contains(QStringLiteral("missing")));

    const auto permissions = QFile::permissions(path);
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    again.remove(QStringLiteral("kobu_nexa_printer_r1_lan_host"));
    // Opened while the other store is still alive: a removal must reach the file without waiting
    // for that store to be destroyed.
    EXPECT_FALSE(FilePreferences(path).contains(QStringLiteral("kobu_nexa_printer_r1_lan_host")));
}

} // namespace
} // namespace kobu
