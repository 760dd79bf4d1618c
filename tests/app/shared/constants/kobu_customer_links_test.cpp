/*
 * Checks how customer order links and QR image links are built and where their base addresses come
 * from. Each address is looked up in the environment, then in the preferences; the ordering site
 * ends in a built-in default, while the QR service has none. The fixture clears both variables
 * before each test and restores them afterwards, so a test sets just the sources it is about. The
 * builders read the address on each call, which lets one test change it midway.
 */
#include "app/shared/constants/kobu_constants.h"
#include "app/shared/constants/kobu_customer_links.h"

#include "tests/support/test_support.h"

#include <QtGlobal>

namespace kobu {
namespace {

// In-memory preferences and no address variables in the environment, so the
// machine's own settings never leak into the expectations.
class CustomerLinksTest : public test::ClockFixture {
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        // The environment beats the preferences, so a variable left set would override what the
        // tests store. The values are saved in this order, and TearDown picks them up by index in
        // the same order.
        for (const char* name : {kobuOrderingSiteOriginVariable, kobuQrImageServiceVariable}) {
            saved.append(qgetenv(name));
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        const char* names[] = {kobuOrderingSiteOriginVariable, kobuQrImageServiceVariable};
        for (int i = 0; i < 2; ++i) {
            if (saved.at(i).isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved.at(i));
        }
        ClockFixture::TearDown();
    }
    QList<QByteArray> saved;
};

TEST_F(CustomerLinksTest, OrderUrlEncodesSlugAndTable)
{
    // The trailing slash is dropped when the link is joined, so the expected base has a single one
    // before "r".
    prefs.setValue(kobuOrderingSiteOriginPreference, "https://order.example.com/");
    const QString base = QStringLiteral("https://order.example.com/r/");
    // Both parts are trimmed, then percent-encoded as UTF-8, so "é" becomes %C3%A9; only letters,
    // digits and - _ . ~ stay as they are. An encoded "/" keeps the slug one path segment, and an
    // encoded "&" or "#" keeps the table inside its own parameter. A blank table adds no query.
    const struct {
        QString slug;
        QString table;
        QString expected;
    } cases[] = {
        {"cafe-one", "", "cafe-one"},
        {"  cafe one  ", "", "cafe%20one"},
        {"north/south", "", "north%2Fsouth"},
        {"a-b_c.d~e!*'()", "", "a-b_c.d~e%21%2A%27%28%29"},
        {"Café", "", "Caf%C3%A9"},
        {"", "", ""},
        {"   ", "Table 4", "?table=Table%204"},
        {"cafe", "   ", "cafe"},
        {"cafe", " Table 4 ", "cafe?table=Table%204"},
        {"cafe", "T&1=2#?", "cafe?table=T%261%3D2%23%3F"},
        {"cafe", "मेज़ 1", "cafe?table=%E0%A4%AE%E0%A5%87%E0%A4%9C%E0%A4%BC%201"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildKobuCustomerOrderUrl(c.slug, c.table), base + c.expected) << c.slug.toStdString();
    EXPECT_EQ(buildKobuCustomerOrderUrl("cafe"), base + "cafe");
}

TEST_F(CustomerLinksTest, OriginComesFromEnvironmentThenPreferencesThenDefault)
{
    EXPECT_EQ(kobuOrderingSiteOrigin(), kobuDefaultOrderingSiteOrigin);
    EXPECT_EQ(buildKobuCustomerOrderUrl("cafe"), QString::fromLatin1(kobuDefaultOrderingSiteOrigin) + "/r/cafe");

    prefs.setValue(kobuOrderingSiteOriginPreference, "  https://prefs.example.com  ");
    EXPECT_EQ(buildKobuCustomerOrderUrl("cafe"), "https://prefs.example.com/r/cafe");

    // A variable holding only spaces counts as unset, so the stored preference still applies.
    qputenv(kobuOrderingSiteOriginVariable, "   ");
    EXPECT_EQ(buildKobuCustomerOrderUrl("cafe"), "https://prefs.example.com/r/cafe");

    qputenv(kobuOrderingSiteOriginVariable, "https://env.example.com/");
    EXPECT_EQ(buildKobuCustomerOrderUrl("cafe", "2"), "https://env.example.com/r/cafe?table=2");
}

TEST_F(CustomerLinksTest, QrImageUrlOnlyWhenServiceConfigured)
{
    const QString upi = QStringLiteral("upi://pay?pa=shop@upi&pn=Kobu Cafe&am=120.50&cu=INR");
    EXPECT_EQ(kobuQrImageServiceAddress(), QString());
    // With no service there is no link at all, not one with an empty host.
    EXPECT_EQ(buildKobuCustomerQrImageUrl(upi), QString());

    prefs.setValue(kobuQrImageServicePreference, "https://qr.example.com/");
    EXPECT_EQ(buildKobuCustomerQrImageUrl(upi),
              "https://qr.example.com/v1/create-qr-code/?size=900x900&margin=2&data="
              "upi%3A%2F%2Fpay%3Fpa%3Dshop%40upi%26pn%3DKobu%20Cafe%26am%3D120.50%26cu%3DINR");
    // The data is sent as given, spaces included.
    EXPECT_EQ(buildKobuCustomerQrImageUrl(" x "),
              "https://qr.example.com/v1/create-qr-code/?size=900x900&margin=2&data=%20x%20");

    // The environment wins here too. Empty data still gives a full link, since only the service's
    // address decides whether there is one.
    qputenv(kobuQrImageServiceVariable, "http://127.0.0.1:8080");
    EXPECT_EQ(buildKobuCustomerQrImageUrl(""), "http://127.0.0.1:8080/v1/create-qr-code/?size=900x900&margin=2&data=");
}

} // namespace
} // namespace kobu
