/*
 * Checks what a user is told when the database file cannot be opened. The fixture writes plain
 * text under the database's name and points KOBU_DATABASE at it, with preferences held in memory.
 * One test then runs the program's start inside the test process, where a timer plays the user
 * because the call blocks. Another starts the real program as a child process and follows its
 * error output.
 */
#include "backend/client/backend.h"
#include "host/database_problem.h"
#include "host/main_window.h"
#include "host/run_kobu.h"
#include "platform/preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(DatabaseProblem, TheMessageSaysWhatIsWrongWhereAndWhatToDo)
{
    const QString text = databaseProblemText(QStringLiteral("/home/ravi/.local/share/Kobu/kobu.sqlite3"),
                                             QStringLiteral("The file is not a Kobu database."));
    // Looks for fragments, so the wording between them may change while the cause, the path and
    // the advice must stay.
    for (const char* part : {"Kobu cannot open its database.", "The file is not a Kobu database.",
                             "/home/ravi/.local/share/Kobu/kobu.sqlite3", "kobu-backend backup", "kobu.sqlite3-wal",
                             "move"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
}

class DamagedStart : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        database = folder.filePath(QStringLiteral("kobu.sqlite3"));
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text lacks the header that every SQLite file starts with, so SQLite reports that it
        // is not a database.
        file.write("This is a shopping list, not a database.\n");
        file.close();
        // The variable belongs to the whole test process, so its value is kept for TearDown() to
        // put back.
        savedDatabase = qgetenv("KOBU_DATABASE");
        qputenv("KOBU_DATABASE", QFile::encodeName(database));
        setPreferences(&prefs);
    }
    void TearDown() override
    {
        qputenv("KOBU_DATABASE", savedDatabase);
        // Withdrawn here because `prefs` is a member and goes away with the fixture.
        setPreferences(nullptr);
    }

    QTemporaryDir folder;
    QString database;
    QByteArray savedDatabase;
    MemoryPreferences prefs;
};

// The way a user meets it: one window, closed with its button, and the
// program ends with a failure status instead of opening the workspace.
TEST_F(DamagedStart, OneWindowExplainsAndTheProgramEndsWithAFailure)
{
    QString shown;
    bool mainWindowSeen = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    // Runs from the event loop that is active while runKobu() blocks, including the message box's
    // own.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The flag stays set once the window was seen, even if it closes before the checks.
            if (qobject_cast<HostMainWindow*>(widget) && widget->isVisible())
                mainWindowSeen = true;
            auto* box = qobject_cast<QMessageBox*>(widget);
            // The empty `shown` limits this to the first box with a text. The text is read before
            // the click, as the box may be gone after it.
            if (box && box->isVisible() && shown.isEmpty()) {
                shown = box->text();
                box->button(QMessageBox::Close)->click();
            }
        }
        // Ends a start that shows nothing after ten seconds, with a status that the checks below
        // can tell from the program's own failure.
        if (waited.elapsed() > 10000)
            QApplication::exit(-100);
    });
    poll.start(10);
    const int status = runKobu();
    poll.stop();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -100) << "the window never showed";
    EXPECT_FALSE(mainWindowSeen);
    EXPECT_TRUE(shown.contains(database)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("not a database"))) << shown.toStdString();
}

// The program itself neither crashes nor opens: it says why on its error
// output and keeps its one window up.
TEST_F(DamagedStart, TheProgramShowsTheProblemInsteadOfCrashing)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KOBU_DATABASE"), database);
    // The preferences in memory do not reach another process, so the child gets a file in the
    // temporary folder.
    environment.insert(QStringLiteral("KOBU_PREFERENCES"), folder.filePath(QStringLiteral("kobu.ini")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KOBU_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray errors;
    QElapsedTimer waited;
    waited.start();
    // Output can arrive in pieces, so it is gathered and searched as a whole. The loop ends on the
    // message, after ten seconds or when the program exits.
    while (!errors.contains("Kobu cannot open its database.") && waited.elapsed() < 10000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
    }
    EXPECT_TRUE(errors.contains("Kobu cannot open its database.")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QFile::encodeName(database))) << errors.toStdString();
    // Still running means that the window is waiting for its user.
    EXPECT_EQ(program.state(), QProcess::Running) << "exit status " << program.exitCode() << ", crashed: " << (program.exitStatus() == QProcess::CrashExit);
    program.kill();
    // Waits for the killed program to be gone before the QProcess and the folder are destroyed.
    program.waitForFinished();
}

} // namespace
} // namespace kobu
