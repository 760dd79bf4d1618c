/*
 * Checks that kobuPickImageBytesForPlatform passes its title and the image extensions to the
 * installed file picker and turns the chosen path into bytes and a file name. A scripted picker
 * answers in place of the system dialog: a test sets its answer, awaits the pick, then looks at
 * what came back.
 */
#include "app/shared/utils/image_picker.h"
#include "platform/file_picker.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace kobu {
namespace {

class ScriptedPicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override
    {
        askedTitle = title;
        askedExtensions = extensions;
        co_return answer;
    }
    std::optional<QString> answer;
    QString askedTitle;
    QStringList askedExtensions;
};

class ImagePickerTest : public ::testing::Test {
protected:
    // The picker is installed by address and belongs to the fixture, so TearDown takes it out
    // again before it is destroyed.
    void SetUp() override { setFilePicker(&picker); }
    void TearDown() override { setFilePicker(nullptr); }
    ScriptedPicker picker;
};

TEST_F(ImagePickerTest, ReadsThePickedFileWithItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paneer tikka.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG-bytes");
    // Closed before the pick, so the bytes are written out when the file is read back.
    file.close();
    picker.answer = path;

    const auto picked = test::await(kobuPickImageBytesForPlatform(QStringLiteral("Choose item image")));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->bytes, QByteArray("\x89PNG-bytes"));
    EXPECT_EQ(picked->name, QStringLiteral("paneer tikka.png"));
    EXPECT_EQ(picker.askedTitle, QStringLiteral("Choose item image"));
    EXPECT_EQ(picker.askedExtensions, (QStringList{"jpg", "jpeg", "png", "webp"}));
}

TEST_F(ImagePickerTest, CancelGivesNothingAndAnUnreadableFileThrows)
{
    picker.answer = std::nullopt;
    EXPECT_FALSE(test::await(kobuPickImageBytesForPlatform(QStringLiteral("Logo"))).has_value());

    QTemporaryDir dir;
    // A path in an empty folder: the dialog gives an answer, but there is no file to open.
    picker.answer = dir.filePath(QStringLiteral("gone.jpg"));
    EXPECT_THROW(test::await(kobuPickImageBytesForPlatform(QStringLiteral("Logo"))), std::runtime_error);
}

} // namespace
} // namespace kobu
