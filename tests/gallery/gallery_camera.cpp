#include "tests/gallery/gallery_camera.h"

#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "tests/support/contrast.h"
#include "tests/support/pointer_gestures.h"
#include "tests/support/test_support.h"

#include <QAbstractAnimation>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kobu::gallery {

namespace {

// Waits for the window's slides and other animations that end (spinners
// run forever and are left alone), so a picture never catches one midway.
void waitForAnimations(QWidget* window)
{
    const auto moving = [window] {
        for (const QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0)
                return true;
        }
        return false;
    };
    for (int waited = 0; moving() && waited < 2000; waited += 20)
        QTest::qWait(20);
}

// Lets queued redraws, layouts and short animations finish, the fades of a
// theme or mode change included.
void letItSettle(QWidget* window)
{
    test::processEvents(5);
    QTest::qWait(60);
    waitForAnimations(window);
    test::waitForFades(window);
    test::processEvents(5);
}

void save(QWidget* window, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QImage picture = window->grab().toImage();
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

} // namespace

QString galleryFolder()
{
    const QString configured = qEnvironmentVariable("KOBU_GALLERY_DIR");
    return configured.isEmpty() ? QDir::current().filePath(QStringLiteral("gallery")) : configured;
}

void shoot(QWidget* window, const QString& name, ShotOptions options)
{
    ASSERT_NE(window, nullptr) << name.toStdString();
    const ThemeMode mode = koBuThemeModeNotifier().value();
    const QSize size = window->size();
    const QList<int> widths = options.atBothWidths ? QList<int>{1440, 800} : QList<int>{0};
    for (int width : widths) {
        if (width > 0) {
            window->resize(width, options.height);
            letItSettle(window);
        }
        for (const auto& [theme, word] : {std::pair{ThemeMode::Light, "light"}, std::pair{ThemeMode::Dark, "dark"}}) {
            koBuThemeModeNotifier().setValue(theme);
            letItSettle(window);
            const QString suffix = width > 0 ? QStringLiteral("-%1-%2").arg(width).arg(QLatin1String(word))
                                             : QStringLiteral("-%1").arg(QLatin1String(word));
            save(window, QDir(galleryFolder()).filePath(name + suffix + QStringLiteral(".png")));
        }
    }
    koBuThemeModeNotifier().setValue(mode);
    window->resize(size);
    letItSettle(window);
}

void shootDialog(QDialog* dialog, const QString& name)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    test::processEvents();
    shoot(dialog, name, {.atBothWidths = false});
    dialog->close();
}

void shootPulled(QWidget* window, QScrollArea* area, const QString& name, ShotOptions options)
{
    ASSERT_NE(area, nullptr) << name.toStdString();
    // The window's drag scroll, as the program's frame gives every page.
    if (!window->findChild<KobuDragScroll*>())
        new KobuDragScroll(window);
    const QPointer<QWidget> pressed = test::pullDown(area, KobuPullToRefresh::kThreshold + 20, false);
    shoot(window, name, options);
    // A redraw may have taken the pressed widget; the next press ends the drag then.
    if (pressed)
        test::releasePointer(pressed);
    test::processEvents();
}

} // namespace kobu::gallery
