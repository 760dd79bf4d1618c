// kobu-server: serves the store (its settings' database, KOBU_DATABASE or the
// default file; or a PostgreSQL database shared by several servers) to the
// Kobu programs of other terminals.

#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/store_room.h"
#include "backend/server/kobu_server.h"
#include "backend/postgres/postgres_connection.h"
#include "platform/preferences.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <tuple>

namespace {

// Usage covers mistakes in the options or the settings file, found before the store is opened;
// Failed covers the store and the listening itself.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

// Sizes are given in MB and kept in bytes: input is multiplied by this, and the defaults shown in
// the help are divided by it.
constexpr qint64 megabyte = 1024 * 1024;

// Set by the signal handler and read by the timer in main; the two share nothing else.
std::atomic<bool> stopRequested{false};

// Very little may be done inside a signal handler, and quitting the Qt application is not part of
// it, so this only leaves a mark for main's timer to find.
void requestStop(int) { stopRequested = true; }

// The settings file: --settings, else KOBU_SERVER_SETTINGS, else
// kobu-server.ini in the application-data folder when it exists.
QString settingsPath(const QCommandLineParser& parser)
{
    if (parser.isSet(QStringLiteral("settings")))
        return parser.value(QStringLiteral("settings"));
    const QString configured = qEnvironmentVariable("KOBU_SERVER_SETTINGS");
    if (!configured.isEmpty())
        return configured;
    const QString fallback = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                 .filePath(QStringLiteral("kobu-server.ini"));
    // Only the default file may be missing without complaint, which the empty string stands for. A
    // path named by option or environment is returned unchecked, so that main can report it when
    // it does not exist.
    return QFileInfo::exists(fallback) ? fallback : QString();
}

} // namespace

// Builds the settings in rising order of weight: built-in defaults, settings file, options. File
// values and options meet in one map and are read back as text, so the same checks serve both. The
// store is opened only when all these checks have passed; then the server runs until a signal asks
// it to stop.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Comes before settingsPath, as Qt derives the application-data folder from the program's
    // names.
    kobu::setProgramNames();
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the Kobu store to the terminals of a restaurant. The database is the setting \"database\" (an SQLite "
        "file, or a PostgreSQL connection string such as postgresql://kobu@dbhost/kobu that several servers may share), "
        "else KOBU_DATABASE, else kobu.sqlite3 in the user's application-data folder. Options override the settings file "
        "(keys: database, listen, port, certificate, key, connections, connections-per-address, request-memory, picture-quota, "
        "disk-reserve, database-limit, open-sign-up)."));
    parser.addOption({QStringLiteral("database"), QStringLiteral("SQLite file or PostgreSQL connection string."),
                      QStringLiteral("location")});
    parser.addHelpOption();
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1). Any other "
                                                               "address needs a certificate and key."),
                      QStringLiteral("address")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port (default %1; 0 takes a free one).").arg(kobu::ServerSettings::defaultPort),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("certificate"), QStringLiteral("TLS certificate (PEM)."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."), QStringLiteral("file")});
    // The defaults in the help are read from a fresh ServerSettings, so the text follows when a
    // default changes.
    parser.addOption({QStringLiteral("connections"),
                      QStringLiteral("Open connections in all (default %1); one more is closed at once.")
                          .arg(kobu::ServerSettings().connections.total),
                      QStringLiteral("count")});
    parser.addOption({QStringLiteral("connections-per-address"),
                      QStringLiteral("Open connections from one address of the network (default %1).")
                          .arg(kobu::ServerSettings().connections.perAddress),
                      QStringLiteral("count")});
    parser.addOption({QStringLiteral("request-memory"),
                      QStringLiteral("MB of request bodies held at once, all callers together (default %1); a large "
                                     "request beyond it is refused as busy.")
                          .arg(kobu::ServerSettings().bodyMemoryBytes / megabyte),
                      QStringLiteral("MB")});
    parser.addOption({QStringLiteral("picture-quota"),
                      QStringLiteral("MB of pictures one restaurant may store (default %1; 0: no limit).")
                          .arg(kobu::ServerSettings().pictures.restaurantBytes / megabyte),
                      QStringLiteral("MB")});
    parser.addOption({QStringLiteral("disk-reserve"),
                      QStringLiteral("MB kept free on the disk for orders: below it nothing but working orders and signing "
                                     "in is saved, no picture stored, and below an eighth of it nothing (default %1; 0: none).")
                          .arg(kobu::ServerSettings().pictures.reserveBytes / megabyte),
                      QStringLiteral("MB")});
    parser.addOption({QStringLiteral("database-limit"),
                      QStringLiteral("PostgreSQL: MB the database may take, the disk reserve kept within it (0: none). By "
                                     "default %1 where the cluster's disk cannot be seen from this machine, and none where it "
                                     "can.")
                          .arg(kobu::StoreRoom::defaultDatabaseLimit / megabyte),
                      QStringLiteral("MB")});
    // Without a value name this is a plain switch: giving it means on, and there is no way to say
    // off on the command line.
    parser.addOption({QStringLiteral("open-sign-up"),
                      QStringLiteral("Let anyone sign up without an invitation code, making a restaurant of their own (in "
                                     "the settings file: open-sign-up=true). Off by default: only invited people get in.")});
    parser.addOption({QStringLiteral("settings"), QStringLiteral("Settings file (INI)."), QStringLiteral("file")});
    // parse only reports, whereas process would print and exit by itself; this way errors carry
    // the program's name and end with Usage. For the same reason help is handled by hand below.
    if (!parser.parse(application.arguments())) {
        err << "kobu-server: " << parser.errorText() << "\n";
        return Usage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return Ok;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "kobu-server: unexpected arguments: " << parser.positionalArguments().join(QLatin1Char(' ')) << "\n";
        return Usage;
    }

    QVariantMap values;
    const QString file = settingsPath(parser);
    if (!file.isEmpty()) {
        // QSettings treats a missing file as an empty one, so without this check a mistyped path
        // would start the server on its defaults.
        if (!QFileInfo::exists(file)) {
            err << "kobu-server: the settings file " << file << " does not exist\n";
            return Usage;
        }
        // Keys are taken as they stand, and unknown ones are stored but not read. Keys under a
        // section other than [General] come out as section/key, so they match none of the names
        // below.
        QSettings settings(file, QSettings::IniFormat);
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
    }
    // An option given replaces the file's value. open-sign-up is left out because it carries no
    // value and is settled further down. A new option with a value has to be added to this list,
    // or it would be accepted without effect.
    for (const char* key : {"database", "listen", "port", "certificate", "key", "connections", "connections-per-address",
                            "request-memory", "picture-quota", "disk-reserve", "database-limit"}) {
        if (parser.isSet(QLatin1String(key)))
            values.insert(QLatin1String(key), parser.value(QLatin1String(key)));
    }
    // Starts from the defaults; a field changes only when a value for it was given.
    kobu::ServerSettings settings;
    if (values.contains(QStringLiteral("listen"))) {
        const QString address = values.value(QStringLiteral("listen")).toString().trimmed();
        // Takes a literal IPv4 or IPv6 address; a host name such as localhost is not looked up and
        // is refused.
        if (!settings.address.setAddress(address)) {
            err << "kobu-server: \"" << address << "\" is not an IP address\n";
            return Usage;
        }
    }
    if (values.contains(QStringLiteral("port"))) {
        bool ok = false;
        const uint port = values.value(QStringLiteral("port")).toString().toUInt(&ok);
        // 0 takes any free port; the address printed at start names it.
        if (!ok || port > 65535) {
            err << "kobu-server: \"" << values.value(QStringLiteral("port")).toString() << "\" is not a port from 0 to 65535\n";
            return Usage;
        }
        settings.port = quint16(port);
    }
    // Each key comes with a pointer to the field it fills, so one check serves both counts. A
    // count of 0 is refused, as it would let nobody connect.
    for (const auto& [key, target] : {std::pair{"connections", &settings.connections.total},
                                      std::pair{"connections-per-address", &settings.connections.perAddress}}) {
        if (!values.contains(QLatin1String(key)))
            continue;
        bool ok = false;
        const int count = values.value(QLatin1String(key)).toString().toInt(&ok);
        if (!ok || count < 1) {
            err << "kobu-server: " << key << " \"" << values.value(QLatin1String(key)).toString() << "\" is not a count of 1 or more\n";
            return Usage;
        }
        *target = count;
    }
    // -1 stands for "not given" and has to differ from 0, which asks for no limit. When it is
    // still -1 after the loop, databaseLimitBytes keeps its own default.
    qint64 databaseLimit = -1;
    // The third value is the least number accepted: 0 switches off the quota, the reserve or the
    // limit, but request-memory needs at least 1 MB to hold any body.
    for (const auto& [key, target, least] : {std::tuple{"request-memory", &settings.bodyMemoryBytes, 1},
                                             std::tuple{"picture-quota", &settings.pictures.restaurantBytes, 0},
                                             std::tuple{"disk-reserve", &settings.pictures.reserveBytes, 0},
                                             std::tuple{"database-limit", &databaseLimit, 0}}) {
        if (!values.contains(QLatin1String(key)))
            continue;
        bool ok = false;
        const qint64 megabytes = values.value(QLatin1String(key)).toString().toLongLong(&ok);
        // The upper bound keeps the multiplication below within range: 1048576 MB becomes
        // 1099511627776 bytes, far inside a qint64, while an unchecked number could overflow it. A
        // usual value such as 256 becomes 268435456.
        if (!ok || megabytes < least || megabytes > 1024 * 1024) {
            err << "kobu-server: " << key << " \"" << values.value(QLatin1String(key)).toString() << "\" is not a number of MB from "
                << least << " to 1048576\n";
            return Usage;
        }
        *target = megabytes * megabyte;
    }
    if (databaseLimit >= 0)
        settings.databaseLimitBytes = databaseLimit;
    // The switch wins even over open-sign-up=false in the file. With neither given, the default
    // stays.
    if (parser.isSet(QStringLiteral("open-sign-up"))) {
        settings.openSignUp = true;
    } else if (values.contains(QStringLiteral("open-sign-up"))) {
        const QString open = values.value(QStringLiteral("open-sign-up")).toString().trimmed().toLower();
        static const QStringList yes{QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("on"), QStringLiteral("1")};
        static const QStringList no{QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("off"), QStringLiteral("0")};
        // Case and outer spaces do not matter, so " Yes " is accepted. Other text, an empty value
        // included, stops the start instead of counting as off, so a misspelt setting is noticed.
        if (!yes.contains(open) && !no.contains(open)) {
            err << "kobu-server: open-sign-up \"" << values.value(QStringLiteral("open-sign-up")).toString()
                << "\" is neither true nor false\n";
            return Usage;
        }
        settings.openSignUp = yes.contains(open);
    }
    // Both are empty when not given. They are not checked here; what listen finds wrong comes back
    // as its error text.
    settings.certificateFile = values.value(QStringLiteral("certificate")).toString();
    settings.keyFile = values.value(QStringLiteral("key")).toString();

    try {
        const QString database = values.value(QStringLiteral("database")).toString().trimmed();
        // A blank database setting counts as none. The store is declared before the server built
        // on it, and so is destroyed after it.
        kobu::EmbeddedBackend store(database.isEmpty() ? kobu::EmbeddedBackend::defaultDatabasePath() : database);
        kobu::KobuServer server(store);
        // listen reports failure by a text, empty on success, while the store throws a
        // BackendError; both ways end with Failed.
        const QString error = server.listen(settings);
        if (!error.isEmpty()) {
            err << "kobu-server: " << error << "\n";
            return Failed;
        }
        // A connection string may hold a password: it is not printed.
        out << "kobu-server: serving " << (kobu::isPostgresLocation(store.path()) ? QStringLiteral("the PostgreSQL database") : store.path())
            << " at " << server.url() << "\n";
        // exec runs until the server stops, and the line would sit in the buffer until then. With
        // port 0 it is what tells the caller which port was taken.
        out.flush();
        // Installed only once the server is listening, so a signal during the start still ends the
        // process in the system's usual way.
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        QTimer stopper;
        // Setting the flag does not wake the event loop, so the timer looks at it every 200 ms; a
        // stop may take that long to be noticed.
        QObject::connect(&stopper, &QTimer::timeout, &application, [] {
            if (stopRequested)
                QCoreApplication::quit();
        });
        stopper.start(200);
        QCoreApplication::exec();
        // Closed after the loop has ended and while the store still exists.
        server.close();
        return Ok;
    } catch (const kobu::BackendError& error) {
        err << "kobu-server: " << error.message() << "\n";
        return Failed;
    }
}
