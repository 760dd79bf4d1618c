/*
 * Prints and shares order documents through the real tab state and checks the resulting PDF or
 * printer bytes, the messages and the audit entries. Two printers on the loopback address receive
 * the print jobs: one reads at once, the other holds its connections until released, which makes
 * the queueing of jobs visible. Shares go to a recorder installed for the length of a test. The
 * printer settings are shared beyond the fixture, so they are saved before and restored after.
 */
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "platform/share/document_share.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/loopback_http.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <QFuture>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A receipt printer on 127.0.0.1: every connection's bytes, once it closes.
class LoopbackPrinter {
public:
    LoopbackPrinter()
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The slot is remembered by index, because adding a later job can move the
                // elements of the list.
                const int index = jobs.size();
                jobs << QByteArray();
                // A job can arrive in several pieces, so they are appended as they come.
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, index] { jobs[index] += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // An entry is added on connection and is empty until bytes arrive. Tests therefore wait for
    // expected text as well as for the number of jobs.
    QList<QByteArray> jobs;

private:
    // Declared after jobs, so the server and its sockets are destroyed while the list they write
    // to still exists.
    QTcpServer m_server;
};

// A receipt printer on 127.0.0.1 that takes a job but reads nothing until
// released, as a slow printer holds the sender: its receive buffer is as
// small as a printer's, so a job does not fit in it. From then on it reads
// every job whole.
class HeldPrinter : public QTcpServer {
public:
    HeldPrinter()
    {
        // The listening socket is made by hand because the receive buffer has to be set before
        // listening for accepted connections to inherit it.
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        const int receiveBuffer = 1024;
        ::setsockopt(listening, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // Zeroed, so the port is 0 and bind picks a free one.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The steps stop at the first failure. The last one hands the descriptor to QTcpServer,
        // which then accepts on it and knows its port.
        const bool listens = ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(listening, 16) == 0 && setSocketDescriptor(listening);
        EXPECT_TRUE(listens) << "no listener on 127.0.0.1";
    }
    ~HeldPrinter() override
    {
        // Connections that were not released have no QTcpSocket to own them, so their descriptors
        // are closed here.
        for (const qintptr descriptor : std::as_const(m_held))
            ::close(int(descriptor));
    }
    int held() const { return int(m_held.size()); }
    void release()
    {
        // Cleared first, so connections that come later are read at once. The exchange empties the
        // list, which keeps the destructor from closing descriptors that now belong to sockets.
        // They are taken in order of arrival, and jobs keeps that order.
        m_holding = false;
        for (const qintptr descriptor : std::exchange(m_held, {}))
            take(descriptor);
    }
    QList<QByteArray> jobs;
    // Counts connections that have ended. An entry in jobs may still be growing until its
    // connection is counted here.
    int closed = 0;

protected:
    // Replaces the handling in QTcpServer. A held descriptor gets no socket object, so nothing
    // reads from it and the sender stalls once the buffers are full.
    void incomingConnection(qintptr descriptor) override
    {
        if (m_holding)
            m_held << descriptor;
        else
            take(descriptor);
    }

private:
    void take(qintptr descriptor)
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        const qsizetype index = jobs.size();
        jobs << QByteArray();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { jobs[index] += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
            // Picks up what is still unread when the sender closes, before the job counts as
            // closed.
            jobs[index] += socket->readAll();
            ++closed;
        });
    }

    // Switched off once by release() and not set again.
    bool m_holding = true;
    // Owned by this object until they are passed to take().
    QList<qintptr> m_held;
};

struct PdfText {
    // In points. It stays at its default when the PDF has no pages.
    QSizeF firstPageSize;
    int pages = 0;
    QString text;
};

PdfText readPdf(const QByteArray& bytes)
{
    // Declared before the document, so the document is destroyed first and the directory with its
    // file is removed after it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // Closed before loading, so that the bytes are on disk when the document reads the path.
    file.close();
    QPdfDocument document;
    document.load(path);
    PdfText result;
    result.pages = document.pageCount();
    if (result.pages > 0)
        result.firstPageSize = document.pagePointSize(0);
    // The line break keeps the last word of one page apart from the first word of the next. It
    // ends up as a single space.
    for (int page = 0; page < result.pages; ++page)
        result.text += document.getAllText(page).text() + QLatin1Char('\n');
    // Lines and spacing differ between text extractors; compare words.
    result.text = result.text.simplified();
    return result;
}

class OrderDocumentsTest : public OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        // The recorder is a member of the fixture, so it has to be uninstalled before the fixture
        // goes away.
        setDocumentShare(&share);
        previousPrinter = thermalPrinterSettingsNotifier().value();
    }
    void TearDown() override
    {
        // The tab goes first because it may still share or print. Then the share and the printer
        // settings are put back, and the base teardown runs last.
        tab.reset();
        setDocumentShare(nullptr);
        thermalPrinterSettingsNotifier().setValue(previousPrinter);
        OrdersFixture::TearDown();
    }

    // The real tab state, printing and sharing for itself.
    OrdersTabState& openRealTab(const QString& role)
    {
        tab = std::make_unique<OrdersTabState>(restaurantSummary(), signInAs(role));
        // Connected before start(), so messages from the first load are caught as well.
        QObject::connect(tab.get(), &OrdersTabState::snackRequested, [this](const QString& message, bool isError) {
            (isError ? errors : snacks) << message;
        });
        tab->start();
        EXPECT_TRUE(waitUntil([this] { return !tab->isLoading(); }));
        return *tab;
    }

    // Only the id of the row is used. The result is the tab's own copy of that order.
    OrderSummary loadedOrder(const Row& row) { return reloadedOrder(*tab, row.value(QStringLiteral("id")).toString()); }

    int auditEntries(const QString& action)
    {
        return int(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute()).size());
    }

    RecordingShare share;
    std::unique_ptr<OrdersTabState> tab;
    ThermalPrinterSettings previousPrinter;
};

TEST_F(OrderDocumentsTest, ReceiptPdfCarriesTheOrderItsItemsAndTotals)
{
    openRealTab(QStringLiteral("manager"));
    // Stored after the tab has opened, and the details still have to reach the receipt.
    seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                   {QStringLiteral("restaurant_name"), QStringLiteral("Spice Hub")},
                                                   {QStringLiteral("upi_id"), QStringLiteral("spice@upi")},
                                                   {QStringLiteral("gstin"), QStringLiteral("29ABCDE1234F1Z5")}});
    // The charge makes up the difference between the totals: 250 + 123,456.70 = 123,706.70. The
    // large amount also shows the grouping of thousands.
    const Row row = seedOrder(12, QStringLiteral("accepted"), manualClock->nowUtc(),
                              {{QStringLiteral("subtotal"), 250.0},
                               {QStringLiteral("grand_total"), 123706.7},
                               {QStringLiteral("customer_name"), QStringLiteral("Asha")},
                               {QStringLiteral("charges"), QVariantList {QVariantMap {{QStringLiteral("id"), QStringLiteral("c1")},
                                                                                      {QStringLiteral("label"), QStringLiteral("Hall rent")},
                                                                                      {QStringLiteral("amount"), 123456.7}}}}});
    const OrderSummary order = loadedOrder(row);

    await(tab->shareOrderDocument(order, OrderPdfDocumentType::receipt));
    ASSERT_EQ(share.shared.size(), 1);
    // The name is built from the restaurant, the order number and the kind of document, in lower
    // case with hyphens for spaces.
    EXPECT_EQ(share.shared.first().second, QStringLiteral("spice-hub_ord-12_receipt.pdf"));
    const PdfText pdf = readPdf(share.shared.first().first);
    // The width of A4: 210 mm * 72 / 25.4 = 595.28 points.
    EXPECT_NEAR(pdf.firstPageSize.width(), 595.28, 0.5);
    for (const char* expected : {"Spice Hub", "Receipt -", "Order Details", "Order No.", "ORD-12", "Asha", "Unpaid",
                                 "Items", "Masala Dosa", "INR 125.00", "INR 250.00", "Receipt Summary", "Main Subtotal",
                                 "Hall rent", "INR 123,456.70", "Grand Total", "INR 123,706.70", "Scan to Pay",
                                 "GSTIN: 29ABCDE1234F1Z5", "2 item(s)"}) {
        EXPECT_TRUE(pdf.text.contains(QLatin1String(expected))) << expected << " missing from: " << pdf.text.toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(tab->isDocumentBusy());
    // The share is on record once, after it went through.
    EXPECT_TRUE(waitUntil([this] { return auditEntries(QStringLiteral("order.bill_shared")) == 1; }));
}

// A line the till named "Item - Variant" prints its name with the variant
// under it once; a name without its variant keeps the variant under it.
TEST_F(OrderDocumentsTest, AReceiptNamesEachVariantOnce)
{
    // Put together by hand, as the wording depends on the order's items and not on stored rows.
    OrderSummary order;
    order.id = QStringLiteral("o-9");
    order.order_number = QStringLiteral("ORD-9");
    order.status = QStringLiteral("Served");
    const auto line = [](const char* name, const char* variant, double price) {
        OrderItemSummary item;
        item.item_name = QLatin1String(name);
        item.variant_name = QLatin1String(variant);
        item.unit_price = price;
        item.quantity = 1;
        return item;
    };
    // The three shapes a line can have: the variant already in the name, the variant held
    // separately, and no variant.
    order.items = {line("Veg Biryani - Full", "Full", 220), line("Dal", "Half", 90), line("Masala Chai", "", 30)};
    // The " - Full" suffix is dropped from the name because the variant follows on its own line.
    // value() gives an empty default for a missing row, so a short list fails the comparison.
    EXPECT_EQ(orderBillItemRows(order.items).value(0).value(0), QStringLiteral("Veg Biryani\nFull"));
    EXPECT_EQ(orderBillItemRows(order.items).value(1).value(0), QStringLiteral("Dal\nHalf"));
    EXPECT_EQ(orderBillItemRows(order.items).value(2).value(0), QStringLiteral("Masala Chai"));
    const GeneratedOrderPdf pdf = await(buildOrderReceiptPdf(order, restaurantId, QStringLiteral("Spice Hub")));
    const QString text = test::readPdf(pdf.bytes).text.simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Veg Biryani"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Veg Biryani - Full"))) << text.toStdString();
    // One occurrence in the whole PDF: the variant is neither lost nor repeated.
    EXPECT_EQ(text.count(QStringLiteral("Full")), 1) << text.toStdString();
}

TEST_F(OrderDocumentsTest, KotPdfIsAsWideAsThePaperTheNotifierHolds)
{
    openRealTab(QStringLiteral("manager"));
    const OrderSummary order = loadedOrder(seedOrder(7, QStringLiteral("accepted"), manualClock->nowUtc()));
    // The route prints on 58 mm, but a share reads only the notifier.
    useLanPrinter(closedLoopbackPort(), QStringLiteral("58"));
    struct Case {
        const char* paper;
        double width;
        int dividerChars;
    };
    // Exactly the paper: 58 and 80 mm, not rounded to whole points.
    for (const Case& c : {Case {"58", 58 * 72 / 25.4, 32}, Case {"80", 80 * 72 / 25.4, 47}}) {
        SCOPED_TRACE(c.paper);
        // Replaces the settings for this case, so the 80 mm case must follow this value although
        // the printer route was set up with 58.
        thermalPrinterSettingsNotifier().setValue({QStringLiteral("Counter"), QString(), QLatin1String(c.paper)});
        // Emptied so that each case can expect exactly one document.
        share.shared.clear();
        await(tab->shareOrderDocument(order, OrderPdfDocumentType::kot));
        ASSERT_EQ(share.shared.size(), 1);
        // No branding is stored in this test, and the name starts with "kobu-document" instead of
        // the restaurant's.
        EXPECT_EQ(share.shared.first().second, QStringLiteral("kobu-document_ord-7_kot.pdf"));
        const PdfText pdf = readPdf(share.shared.first().first);
        // Unqualified, readPdf is the helper in this unnamed namespace. With test:: it is the one
        // declared directly in kobu::test, which reports the size of each page.
        const PdfReading info = test::readPdf(share.shared.first().first);
        ASSERT_EQ(info.pageSizes.size(), 1);
        // 58 mm is about 164.41 points and 80 mm about 226.77, so a page rounded to 164 or 227
        // would fail this tolerance.
        EXPECT_NEAR(info.pageSizes.first().width(), c.width, 0.001);
        EXPECT_NEAR(info.pageSizes.first().height(), 841.89, 0.001);
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("KITCHEN ORDER TICKET")));
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Lotus Kitchen")));
        // The space ends the run of dashes. Together with the next check, which rejects one dash
        // more, this fixes the divider at exactly 32 or 47 characters.
        EXPECT_TRUE(pdf.text.contains(QString(c.dividerChars, QLatin1Char('-')) + QLatin1Char(' ')));
        EXPECT_FALSE(pdf.text.contains(QString(c.dividerChars + 1, QLatin1Char('-'))));
        // A kitchen ticket carries no prices.
        EXPECT_FALSE(pdf.text.contains(QStringLiteral("INR")));
    }
}

TEST_F(OrderDocumentsTest, ASecondDocumentJobWaitsForTheRunningOne)
{
    openRealTab(QStringLiteral("manager"));
    const OrderSummary order = loadedOrder(seedOrder(8, QStringLiteral("accepted"), manualClock->nowUtc()));
    LoopbackPrinter printer;
    useLanPrinter(printer.port());
    // Keeps the first share unfinished until the gate is finished, so the state of the waiting
    // jobs can be looked at.
    share.hold = true;
    share.gate.start();

    // The tasks start running when they are called, so they are kept in variables and awaited only
    // after the gate opens.
    QCoro::Task<> first = tab->shareOrderDocument(order, OrderPdfDocumentType::receipt);
    ASSERT_TRUE(waitUntil([this] { return share.shared.size() == 1; }));
    QCoro::Task<> second = tab->shareOrderDocument(order, OrderPdfDocumentType::kot);
    QCoro::Task<> third = tab->printOrderDocument(order, OrderPdfDocumentType::kot);
    // Gives the second and third job time to start if nothing were holding them back.
    settle();
    EXPECT_TRUE(tab->isDocumentBusy());
    EXPECT_EQ(share.shared.size(), 1);
    EXPECT_TRUE(printer.jobs.isEmpty());
    // Nothing is on record before it happened.
    EXPECT_EQ(auditEntries(QStringLiteral("order.bill_shared")), 0);
    EXPECT_EQ(auditEntries(QStringLiteral("order.bill_printed")), 0);

    share.gate.finish();
    // Tasks can be moved but not copied, so awaiting one hands it over.
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    EXPECT_FALSE(tab->isDocumentBusy());
    ASSERT_EQ(share.shared.size(), 2);
    // The kitchen ticket comes second in the list, so the waiting share ran after the first one.
    EXPECT_EQ(share.shared.at(1).second, QStringLiteral("kobu-document_ord-8_kot.pdf"));
    // Checks the text as well, since an entry exists before its bytes have arrived.
    ASSERT_TRUE(waitUntil([&printer] { return printer.jobs.size() == 1 && printer.jobs.first().contains("KITCHEN ORDER TICKET"); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(waitUntil([this] {
        return auditEntries(QStringLiteral("order.bill_shared")) == 2 && auditEntries(QStringLiteral("order.bill_printed")) == 1;
    }));
}

TEST_F(OrderDocumentsTest, AKitchenTicketWaitsForASlowPrintAndPrintsAfterIt)
{
    openRealTab(QStringLiteral("manager"));
    HeldPrinter printer;
    useLanPrinter(printer.serverPort());
    // With this setting on, accepting an order also prints its kitchen ticket, which gives the
    // test its second job.
    await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, true));
    const OrderSummary paid = loadedOrder(seedOrder(21, QStringLiteral("ready"), manualClock->nowUtc()));
    const OrderSummary pending = loadedOrder(seedOrder(22, QStringLiteral("pending"), manualClock->nowUtc()));

    // A receipt is at a printer that takes its time.
    QCoro::Task<> receipt = tab->printOrderDocument(paid, OrderPdfDocumentType::receipt);
    // The receipt has reached the printer and is stuck there, because nothing reads the
    // connection.
    ASSERT_TRUE(waitUntil([&printer] { return printer.held() == 1; }));
    QCoro::Task<> accept = tab->updateOrderStatus(pending, QStringLiteral("Accepted"));
    // The status is stored while the printer is still busy: only the ticket has to wait, not the
    // acceptance.
    ASSERT_TRUE(waitUntil([&] { return storedStatus(pending.id) == QLatin1String("accepted"); }));
    settle();
    // The ticket waits its turn, and nothing says it was printed.
    EXPECT_EQ(printer.held(), 1);
    // Still busy, because the receipt has not finished.
    EXPECT_TRUE(tab->isDocumentBusy());
    EXPECT_EQ(auditEntries(QStringLiteral("order.bill_printed")), 0);

    printer.release();
    await(std::move(receipt));
    await(std::move(accept));
    // Waits for both connections to end, so that the jobs checked below are complete.
    ASSERT_TRUE(waitUntil([&printer] { return printer.jobs.size() == 2 && printer.closed == 2; }));
    // The first job is the receipt and the second the ticket, which proves the order in which they
    // were sent.
    EXPECT_TRUE(printer.jobs.at(0).contains("ORD-21"));
    EXPECT_FALSE(printer.jobs.at(0).contains("KITCHEN ORDER TICKET"));
    EXPECT_TRUE(printer.jobs.at(1).contains("KITCHEN ORDER TICKET"));
    EXPECT_TRUE(printer.jobs.at(1).contains("ORD-22"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    // One message for each of the two jobs.
    EXPECT_EQ(snacks, QStringList(2, QStringLiteral("Print sent through LAN / Ethernet.")));
    EXPECT_TRUE(waitUntil([this] { return auditEntries(QStringLiteral("order.bill_printed")) == 2; }));
    QStringList summaries;
    for (const Row& row : await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("order.bill_printed")).execute()))
        summaries << row.value(QStringLiteral("summary")).toString();
    // The query asks for no order, so the summaries are sorted before comparing.
    summaries.sort();
    EXPECT_EQ(summaries, QStringList({QStringLiteral("KOT printed for ORD-22."), QStringLiteral("Receipt printed for ORD-21.")}));
}

TEST_F(OrderDocumentsTest, ADocumentThatFailedIsNotRecordedAsPrintedOrShared)
{
    openRealTab(QStringLiteral("manager"));
    // Nothing listens on this port, so prints fail on connecting. The next line makes shares fail
    // too.
    useLanPrinter(closedLoopbackPort());
    share.failWith = QStringLiteral("The disk is full.");
    // Needed for the case that accepts an order: without it no ticket would be printed and no
    // error raised.
    await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, true));
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(const OrderSummary&)> run;
        const char* status;
        const char* error;
    };
    // The lambdas just pass on the task they are given. The two daily closing cases ignore the
    // order, as they cover the whole day.
    const Case cases[] = {
        {"receipt print", [this](const OrderSummary& order) { return tab->printOrderDocument(order, OrderPdfDocumentType::receipt); },
         "ready", "Could not print through selected printer mode: "},
        {"ticket on acceptance", [this](const OrderSummary& order) { return tab->updateOrderStatus(order, QStringLiteral("Accepted")); },
         "pending", "Could not print through selected printer mode: "},
        {"daily closing print", [this](const OrderSummary&) { return tab->printDailyClosingReport(); }, "ready",
         "Could not print through selected printer mode: "},
        {"receipt share", [this](const OrderSummary& order) { return tab->shareOrderDocument(order, OrderPdfDocumentType::receipt); },
         "ready", "Could not share PDF: The disk is full."},
        {"daily closing share", [this](const OrderSummary&) { return tab->shareDailyClosingReport(); }, "ready",
         "Could not share PDF: The disk is full."},
    };
    // Incremented before use, so the five cases get orders 31 to 35.
    qint64 number = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the check for exactly one error applies to this case alone.
        errors.clear();
        const OrderSummary order = loadedOrder(seedOrder(++number, QLatin1String(c.status), manualClock->nowUtc()));
        await(c.run(order));
        settle();
        ASSERT_EQ(errors.size(), 1);
        // Compared by its beginning, because the printer message goes on with a reason that
        // depends on the system.
        EXPECT_TRUE(errors.first().startsWith(QLatin1String(c.error))) << errors.first().toStdString();
    }
    for (const char* printedOrShared : {"order.bill_printed", "order.bill_shared", "daily_closing_report.printed",
                                        "daily_closing_report.shared"})
        EXPECT_EQ(auditEntries(QLatin1String(printedOrShared)), 0) << printedOrShared;
    // The acceptance itself succeeded and stays on record although its ticket failed.
    EXPECT_EQ(auditEntries(QStringLiteral("order.status.accepted")), 1);
}

TEST_F(OrderDocumentsTest, FirstAcceptancePrintsOneKotWhenTheSwitchIsOn)
{
    openRealTab(QStringLiteral("manager"));
    LoopbackPrinter printer;
    useLanPrinter(printer.port(), QStringLiteral("58"));
    await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, true));
    // A copy, compared after the print to show that printing left the settings as they were.
    const ThermalPrinterSettings before = thermalPrinterSettingsNotifier().value();
    const OrderSummary order = loadedOrder(seedOrder(9, QStringLiteral("pending"), manualClock->nowUtc()));

    await(tab->updateOrderStatus(order, QStringLiteral("Accepted")));
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("accepted"));
    ASSERT_TRUE(waitUntil([&printer] { return printer.jobs.size() == 1 && printer.jobs.first().contains("ORD-9"); }));
    const QByteArray ticket = printer.jobs.first();
    EXPECT_TRUE(ticket.contains("KITCHEN ORDER TICKET"));
    EXPECT_TRUE(ticket.contains("Masala Dosa"));
    // On 58 mm paper the rule is 32 characters. The check for 33 makes sure that it is not longer.
    EXPECT_TRUE(ticket.contains(QByteArray(32, '-'))) << "58 mm rule";
    EXPECT_FALSE(ticket.contains(QByteArray(33, '-')));
    EXPECT_FALSE(ticket.contains("INR"));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("Print sent through LAN / Ethernet.")});
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(thermalPrinterSettingsNotifier().value(), before);

    // Loaded again by id, so this copy already says accepted and the call below repeats a status
    // the order has.
    const OrderSummary accepted = loadedOrder(Row {{QStringLiteral("id"), order.id}});
    await(tab->updateOrderStatus(accepted, QStringLiteral("Accepted")));
    processEvents();
    // Still the one ticket from the first acceptance.
    EXPECT_EQ(printer.jobs.size(), 1);
}

TEST_F(OrderDocumentsTest, APrinterFailureLeavesTheOrderAccepted)
{
    // A waiter may print neither kind of document by hand, yet accepting an order still tries to
    // print its ticket.
    openRealTab(QStringLiteral("waiter"));
    useLanPrinter(closedLoopbackPort());
    await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, true));
    const OrderSummary order = loadedOrder(seedOrder(10, QStringLiteral("pending"), manualClock->nowUtc()));

    await(tab->updateOrderStatus(order, QStringLiteral("Accepted")));
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("accepted"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Could not print through selected printer mode: ")))
        << errors.first().toStdString();
    // Something must follow the fixed beginning, so the message gives a reason.
    EXPECT_GT(errors.first().size(), QStringLiteral("Could not print through selected printer mode: ").size());
    // Neither the document job nor the save may stay marked as running after the failure.
    EXPECT_FALSE(tab->isDocumentBusy());
    EXPECT_FALSE(tab->isSaving());
}

TEST_F(OrderDocumentsTest, WhoMayPrintWhichDocument)
{
    struct Case {
        const char* role;
        bool kot;
        bool receipt;
    };
    for (const Case& c : {Case {"admin", true, true}, Case {"manager", true, true}, Case {"cook", true, false},
                          Case {"waiter", false, false}}) {
        SCOPED_TRACE(c.role);
        // Not started: the answer has to come from the role alone, without loaded orders.
        OrdersTabState probe(restaurantSummary(), signInAs(QLatin1String(c.role)));
        EXPECT_EQ(probe.canPrintOrderDocumentType(OrderPdfDocumentType::kot), c.kot);
        EXPECT_EQ(probe.canPrintOrderDocumentType(OrderPdfDocumentType::receipt), c.receipt);
    }
}

TEST_F(OrderDocumentsTest, PrintedPaidReceiptCarriesPaymentAndNoUpiCode)
{
    signInAs(QStringLiteral("manager"));
    // A payment address is on record, so its absence from the receipt is due to the order being
    // paid and not to a missing address.
    seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                   {QStringLiteral("upi_id"), QStringLiteral("spice@upi")}});
    thermalPrinterSettingsNotifier().setValue({QStringLiteral("Counter"), QString(), QStringLiteral("58")});
    // The amounts add up by themselves: 200 + 10 GST - 20 discount = 190.
    OrderSummary order;
    order.order_number = QStringLiteral("ORD-3");
    order.subtotal = 200;
    order.grand_total = 190;
    order.discount_percent = 10;
    order.discount_percent_amount = 20;
    order.payment_completed = true;
    // Placed with GST, printed after GST was turned off: the stored total
    // holds the GST line, so the receipt lists it.
    order.charges = {{QStringLiteral("kobu-auto-gst"), QStringLiteral("GST Amount"), 10}};
    struct Case {
        OrderPdfDocumentType kind;
        QList<QByteArray> present;
        QList<QByteArray> absent;
    };
    // "INR 210.00" would be the sum before the discount, and "Adjustment" would mean that the
    // lines do not add up to the total. The search is case-sensitive, so "CUSTOMER BILL" does not
    // match "Customer ". The order has no items, hence the notice in both documents.
    const Case cases[] = {
        {OrderPdfDocumentType::receipt,
         {"CUSTOMER BILL", "No item rows found.", "Main Subtotal", "INR 200.00", "GST Amount", "INR 10.00", "Discount (10%)",
          "- INR 20.00", "Grand Total", "INR 190.00", "Payment Method", "Paid", "Thank you"},
         {"Customer ", "Adjustment", "INR 210.00", "Scan to Pay", "Payable Amount", "spice@upi"}},
        {OrderPdfDocumentType::kot, {"KITCHEN ORDER TICKET", "No item rows found.", "Lotus Kitchen"},
         {"INR", "Scan to Pay", "Payment Method"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orderPdfDocumentTypeLabel(c.kind).toStdString());
        // The text stands readable between the printer's control codes, so the bytes can be
        // searched directly.
        const QByteArray bytes = await(buildEscPosOrderPrintBytes(order, c.kind, restaurantId, QStringLiteral("Lotus Kitchen")));
        for (const QByteArray& text : c.present)
            EXPECT_TRUE(bytes.contains(text)) << text.toStdString();
        for (const QByteArray& text : c.absent)
            EXPECT_FALSE(bytes.contains(text)) << text.toStdString();
    }
}

} // namespace
} // namespace kobu::test
