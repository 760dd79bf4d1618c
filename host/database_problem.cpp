#include "host/database_problem.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace kobu {

QString databaseProblemText(const QString& path, const QString& reason)
{
    const QString name = QFileInfo(path).fileName();
    // A write-ahead log left beside a restored copy would be replayed into
    // it, so the companions go with the file.
    return QStringLiteral("Kobu cannot open its database.\n\n"
                          "%1\n\n"
                          "File: %2\n\n"
                          "What you can do:\n"
                          "• Restore a copy made with \"kobu-backend backup\": close Kobu, move this file and the files "
                          "beside it named %3-wal and %3-shm away, put the copy in its place under the name %3, and "
                          "start Kobu again.\n"
                          "• Or move this file and those beside it somewhere else to start with a new, empty database. "
                          "Keep them: what they hold may still be recovered.")
        .arg(reason, QDir::toNativeSeparators(path), name);
}

int showDatabaseProblem(const QString& path, const QString& reason)
{
    const QString text = databaseProblemText(path, reason);
    // Also for whoever started the program from a terminal.
    qCritical("%s", qPrintable(text));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kobu"), text, QMessageBox::Close);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("databaseProblem"));
    QObject::connect(&box, &QDialog::finished, qApp, [] { QApplication::exit(unusableDatabaseExitCode); });
    box.open();
    QApplication::exec();
    return unusableDatabaseExitCode;
}

} // namespace kobu
