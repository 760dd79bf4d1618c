#pragma once

#include <QString>

class QDialog;
class QScrollArea;
class QWidget;

namespace kobu::gallery {

// scripts/gallery renders every screen built so far, through the real widgets
// and the fixture data of the screens' own tests, in both themes at 1440 and
// 800 wide, into PNG files under <build>/gallery.
//
// A scene is a test in this folder: it builds a screen with the fixture its
// tests use, brings it to the state to show, and shoots the window:
//
//     class MenuScenes : public MenuPageFixture {};
//     TEST_F(MenuScenes, ListWithItems)
//     {
//         ...seed, show the page...
//         shoot(page.get(), QStringLiteral("menu/list"));
//     }
//
// which writes menu/list-1440-light.png, -1440-dark, -800-light and
// -800-dark. A new screen adds a file of scenes here; nothing else to
// register. `scripts/gallery Menu` renders only the scenes whose test name
// holds "Menu".
struct ShotOptions {
    int height = 900;
    // Dialogs keep their own size: one picture per theme.
    bool atBothWidths = true;
};

// Draws the window in each theme (and at each width) and saves the pictures;
// the window is left in the theme and size it had.
void shoot(QWidget* window, const QString& name, ShotOptions options = {});

// Shows the dialog (deleted once closed), shoots it at its own size in each
// theme and closes it.
void shootDialog(QDialog* dialog, const QString& name);

// Pulls the area's content down past its top far enough to refresh and
// holds it there while shooting the window: the pull-to-refresh ring shows.
// Let go afterwards, the view reloads.
void shootPulled(QWidget* window, QScrollArea* area, const QString& name, ShotOptions options = {});

// Where the pictures go: KOBU_GALLERY_DIR, else "gallery" in the working
// folder.
QString galleryFolder();

} // namespace kobu::gallery
