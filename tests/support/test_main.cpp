#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// gtest's pattern: '*' any run of characters, '?' any one.
bool matches(const char* pattern, const char* end, const char* name)
{
    if (pattern == end)
        return *name == '\0';
    if (*pattern == '*')
        return matches(pattern + 1, end, name) || (*name != '\0' && matches(pattern, end, name + 1));
    if (*name == '\0')
        return false;
    return (*pattern == '?' || *pattern == *name) && matches(pattern + 1, end, name + 1);
}

bool matchesAny(const std::string& patterns, const std::string& name)
{
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t stop = patterns.find(':', start);
        if (stop == std::string::npos)
            stop = patterns.size();
        if (stop > start && matches(patterns.data() + start, patterns.data() + stop, name.c_str()))
            return true;
        start = stop + 1;
    }
    return false;
}

// A long program may run as several CTest tests at once, each taking every
// count-th of the tests its filter selects (KOBU_TEST_SHARD="index/count").
// gtest's own shard variables would pass to the copies of itself that a
// test starts with a filter of one test, which then would run nothing; this
// one is taken out of the environment before any test runs.
void keepOnlyThisShard()
{
    const QByteArray shard = qgetenv("KOBU_TEST_SHARD");
    qunsetenv("KOBU_TEST_SHARD");
    if (shard.isEmpty())
        return;
    const QList<QByteArray> parts = shard.split('/');
    bool indexRead = false;
    bool countRead = false;
    const int index = parts.value(0).toInt(&indexRead);
    const int count = parts.value(1).toInt(&countRead);
    if (parts.size() != 2 || !indexRead || !countRead || count < 1 || index < 0 || index >= count) {
        std::fprintf(stderr, "KOBU_TEST_SHARD must be index/count, such as 0/4 (it is %s)\n", shard.constData());
        std::exit(2);
    }
    const std::string filter = GTEST_FLAG_GET(filter);
    const std::size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    std::string shardFilter;
    int selected = 0;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + '.' + suite.GetTestInfo(t)->name();
            if (!matchesAny(positive.empty() ? std::string("*") : positive, name) || matchesAny(negative, name))
                continue;
            if (selected++ % count == index)
                shardFilter += (shardFilter.empty() ? "" : ":") + name;
        }
    }
    GTEST_FLAG_SET(filter, shardFilter.empty() ? std::string("-*") : shardFilter);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep tests away from the user's real files.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    keepOnlyThisShard();
    return RUN_ALL_TESTS();
}
