// kobu-backend: manages the store (KOBU_DATABASE, an SQLite file or a
// PostgreSQL connection string; else the default file).

#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/invitations.h"
#include "backend/embedded/store.h"
#include "backend/postgres/postgres_connection.h"
#include "platform/owner_only_file.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace {

// Usage means the arguments were refused before the database was opened; Failed means a
// BackendError came out of the work itself.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

void printUsage(QTextStream& out)
{
    out << "Usage: kobu-backend COMMAND\n"
           "  migrate                   create the database or bring its schema up to date\n"
           "  add-platform-admin EMAIL  make EMAIL a platform administrator; prints the one-time\n"
           "                            invitation code that account enters (run again for a new one)\n"
           "  backup FILE               write a consistent copy of the database to FILE\n"
           "                            (PostgreSQL: a pg_dump script)\n"
           "  storage-port [PORT]       show the port images are served on, or move them to PORT\n"
           "                            (stored image addresses follow; takes effect at the next start)\n"
           "  rejects [FILE]            list the rows an upgrade set aside, or kept with a safe value,\n"
           "                            and why; with FILE, export them, each whole, as JSON to FILE\n"
           "The database is KOBU_DATABASE (an SQLite file, or a PostgreSQL connection string such as\n"
           "postgresql://kobu@dbhost/kobu), or kobu.sqlite3 in the user's application-data folder.\n";
}

// Runs the invitation as one piece of store work and hands its text back for main to print. The
// address travels in the argument map, as the lambda captures nothing, and email is taken by value
// so that the coroutine keeps its own copy.
QCoro::Task<QString> addPlatformAdmin(kobu::EmbeddedBackend* backend, QString email)
{
    QCoro::Task<QVariant> adding = backend->runAsStore(
        [](kobu::StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            return kobu::invitations::addPlatformAdmin(transaction, args.value(QStringLiteral("email")).toString());
        },
        {{QStringLiteral("email"), email}});
    const QVariant message = co_await std::move(adding);
    co_return message.toString();
}

// QCoro::waitFor never returns from a task that throws; settle it first.
QCoro::Task<> settle(QCoro::Task<QString>* task, QString* result, std::exception_ptr* error)
{
    // The exception is stored rather than thrown, and main rethrows it once waitFor has returned.
    // result and error point into main's frame, which has to outlive the wait.
    try {
        *result = co_await *task;
    } catch (...) {
        *error = std::current_exception();
    }
}

// An empty wanted only asks for the remembered port; anything else moves it. Both ways go through
// runAsStore, and the text returned is what main prints.
QCoro::Task<QString> storagePort(kobu::EmbeddedBackend* backend, QString wanted)
{
    if (wanted.isEmpty()) {
        QCoro::Task<QVariant> read = backend->runAsStore([](kobu::StoreTransaction& transaction, const QVariantMap&) -> QVariant {
            return kobu::rememberedStoragePort(transaction);
        });
        const QVariant port = co_await std::move(read);
        co_return QStringLiteral("Images are served on port %1.").arg(port.toUInt());
    }
    QCoro::Task<QVariant> move = backend->runAsStore(
        [](kobu::StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            // main lets through only 1 to 65535, so this cast keeps the value; without that check
            // 65537 would arrive as 1.
            return kobu::moveStoragePort(transaction, quint16(args.value(QStringLiteral("port")).toUInt()));
        },
        {{QStringLiteral("port"), wanted.toUInt()}});
    const QVariant moved = co_await std::move(move);
    co_return QStringLiteral("Images will be served on port %1 from the next start; %2 stored address(es) moved.")
        .arg(wanted)
        .arg(moved.toInt());
}

QCoro::Task<QString> backup(kobu::EmbeddedBackend* backend, QString file)
{
    co_await backend->backupTo(file);
    co_return QStringLiteral("Backup written to %1.").arg(file);
}

// Reads the rejected rows first and formats them afterwards, outside the store work. Each row
// becomes both a line of text and a JSON object; whether file is empty decides at the end which of
// the two is used.
QCoro::Task<QString> rejects(kobu::EmbeddedBackend* backend, QString file)
{
    QCoro::Task<QVariant> read = backend->runAsStore([](kobu::StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        kobu::StoreStatement rows = transaction.sql(QStringLiteral(
            "SELECT table_name, row_id, restaurant_id, kept, reason, migration, set_aside_at, row_data FROM migration_rejects "
            "ORDER BY set_aside_at, table_name, row_id"));
        QVariantList found;
        while (rows.next()) {
            QVariantList row;
            // The columns are taken in the order of the SELECT: 0 table, 1 row, 2 restaurant, 3
            // kept, 4 reason, 5 migration, 6 time, 7 data. The code below picks them by these
            // numbers, so a change to the list has to be made in all three places.
            for (int column = 0; column < 8; ++column)
                row.append(rows.value(column));
            // Wrapped in a QVariant so that the row is added as one entry; appending the bare list
            // would splice its eight values into found.
            found.append(QVariant(row));
        }
        return found;
    });
    const QVariantList found = (co_await std::move(read)).toList();
    // With nothing to report no file is made, even when one was named.
    if (found.isEmpty())
        co_return QStringLiteral("No upgrade set rows aside.");
    QStringList lines;
    QJsonArray exported;
    int kept = 0;
    for (const QVariant& entry : found) {
        const QVariantList row = entry.toList();
        const bool keptInPlace = row.value(3).toLongLong() != 0;
        kept += keptInPlace ? 1 : 0;
        // The last five texts go into a single arg call, so a reason that happens to contain "%4"
        // is printed as it is and not taken for a placeholder.
        lines.append(QStringLiteral("%1 row %2%3, %4 by %5 at %6: %7")
                         .arg(row.value(0).toString())
                         .arg(row.value(1).toLongLong())
                         .arg(row.value(2).isNull() ? QString() : QStringLiteral(" (restaurant %1)").arg(row.value(2).toString()),
                              keptInPlace ? QStringLiteral("kept with a safe value") : QStringLiteral("set aside"),
                              row.value(5).toString(), row.value(6).toString(), row.value(4).toString()));
        // A null restaurant stays null in the JSON. The row's data is stored as JSON text, so it
        // is parsed here to nest as an object instead of being written as one quoted string.
        exported.append(QJsonObject{{QStringLiteral("table"), row.value(0).toString()},
                                    {QStringLiteral("rowid"), row.value(1).toLongLong()},
                                    {QStringLiteral("restaurant_id"), QJsonValue::fromVariant(row.value(2))},
                                    {QStringLiteral("outcome"), keptInPlace ? QStringLiteral("kept") : QStringLiteral("set aside")},
                                    {QStringLiteral("reason"), row.value(4).toString()},
                                    {QStringLiteral("migration"), row.value(5).toString()},
                                    {QStringLiteral("set_aside_at"), row.value(6).toString()},
                                    {QStringLiteral("row"), QJsonDocument::fromJson(row.value(7).toString().toUtf8()).object()}});
    }
    // found holds both kinds, so those set aside are the rest: 5 rows of which 2 were kept give "3
    // row(s) set aside, 2 kept with a safe value."
    const QString counts = QStringLiteral("%1 row(s) set aside, %2 kept with a safe value.").arg(found.size() - kept).arg(kept);
    if (file.isEmpty())
        co_return counts + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    // Whole rows, password hashes included: readable by the owner only.
    QFile out;
    if (!kobu::createOwnerOnlyFile(out, file))
        throw kobu::BackendError(QStringLiteral("Could not create %1 (it must not exist yet).").arg(file));
    const QByteArray bytes = QJsonDocument(exported).toJson(QJsonDocument::Indented);
    // QFile buffers what it is given, so a full disk may show only at the flush; both results are
    // checked. A file cut short is closed and removed, so that it cannot pass for a whole export
    // or stand in the way of a second try under the same name.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        QFile::remove(file);
        throw kobu::BackendError(QStringLiteral("Could not write %1.").arg(file));
    }
    out.close();
    co_return counts + QStringLiteral(" Exported to %1.").arg(file);
}

} // namespace

// Checks the whole command line before opening the store, so a wrong call changes nothing in the
// database. It then runs a single command and prints either its message to stdout or its error to
// stderr.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    kobu::setProgramNames();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = application.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        // Help that was asked for is a normal result and goes to stdout; a call with no command is
        // a mistake and gets the same text on stderr.
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? Usage : Ok;
    }
    const QString command = args.first();
    // The sizes count the command itself, so 2 means one argument. Later code relies on this check
    // when it calls args.at(1).
    const bool known = (command == QLatin1String("migrate") && args.size() == 1)
        || (command == QLatin1String("add-platform-admin") && args.size() == 2)
        || (command == QLatin1String("backup") && args.size() == 2)
        || (command == QLatin1String("storage-port") && args.size() <= 2)
        || (command == QLatin1String("rejects") && args.size() <= 2);
    if (!known) {
        err << "kobu-backend: unknown command or wrong arguments: " << args.join(QLatin1Char(' ')) << "\n";
        printUsage(err);
        return Usage;
    }
    if (command == QLatin1String("storage-port") && args.size() == 2) {
        bool ok = false;
        const uint port = args.at(1).toUInt(&ok);
        // toUInt refuses "-1" and "80a", and the range refuses 0 and 65536, which leaves
        // storagePort a number that fits in 16 bits.
        if (!ok || port == 0 || port > 65535) {
            err << "kobu-backend: \"" << args.at(1) << "\" is not a port from 1 to 65535\n";
            return Usage;
        }
    }
    if (command == QLatin1String("add-platform-admin")) {
        // The normal form serves only for this test; the address is passed on as it was typed.
        if (!kobu::accounts::isValidAddress(kobu::accounts::normalAddress(args.at(1)))) {
            err << "kobu-backend: \"" << args.at(1) << "\" is not an e-mail address\n";
            return Usage;
        }
    }
    try {
        // migrate has no step of its own beyond this: the backend is constructed, as for the other
        // commands, and its schema version is reported.
        kobu::EmbeddedBackend backend(kobu::EmbeddedBackend::defaultDatabasePath());
        if (command == QLatin1String("migrate")) {
            // A connection string may hold a password: it is not printed.
            out << "Database " << (kobu::isPostgresLocation(backend.path()) ? QStringLiteral("(PostgreSQL)") : backend.path())
                << " is at schema version " << backend.schemaVersion() << ".\n";
            return Ok;
        }
        // The last branch is add-platform-admin, as migrate has returned and unknown names were
        // refused above. A new command needs its own branch here, or it would run as that one. For
        // storage-port, args.value(1) gives an empty string when there is no argument, which
        // storagePort takes as the question.
        QCoro::Task<QString> task = command == QLatin1String("backup")
            ? backup(&backend, QFileInfo(args.at(1)).absoluteFilePath())
            : command == QLatin1String("storage-port") ? storagePort(&backend, args.value(1))
            : command == QLatin1String("rejects")
            ? rejects(&backend, args.size() == 2 ? QFileInfo(args.at(1)).absoluteFilePath() : QString())
            : addPlatformAdmin(&backend, args.at(1));
        QString message;
        std::exception_ptr error;
        QCoro::waitFor(settle(&task, &message, &error));
        // Rethrown inside this try block, so a BackendError from the task is reported in the same
        // way as one from opening the database.
        if (error)
            std::rethrow_exception(error);
        out << message << "\n";
        return Ok;
    } catch (const kobu::BackendError& error) {
        err << "kobu-backend: " << error.message() << "\n";
        return Failed;
    }
}
