// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/web/WebProxy.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace quillfen::platform {

namespace {

constexpr auto kNames = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                         "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

/// Who would see the request, in words.
QString described(const QUrl &proxy)
{
    if (proxy.isEmpty())
        return u"none"_s;
    return u"%1 %2 %3"_s.arg(proxy.scheme(), proxy.host()).arg(proxy.port());
}

} // namespace

class WebProxyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheEnvironment_data()
    {
        struct Row {
            const char *name;
            QByteArrayList set; ///< "NAME=value" each.
            QString url = u"http://ip.example/"_s;
            QString proxy;
        };
        static const Row rows[] = {
            {.name = "nothing set", .set = {}, .proxy = u"none"_s},
            {.name = "a URL",
             .set = {"http_proxy=http://p.example:3128/"},
             .proxy = u"http p.example 3128"_s},
            {.name = "without a scheme",
             .set = {"http_proxy=p.example:3128"},
             .proxy = u"http p.example 3128"_s},
            {.name = "without a port",
             .set = {"http_proxy=p.example"},
             .proxy = u"http p.example 8080"_s},
            {.name = "an address",
             .set = {"http_proxy=[2001:db8::1]:3128"},
             .proxy = u"http 2001:db8::1 3128"_s},
            {.name = "in capitals",
             .set = {"HTTP_PROXY=p.example"},
             .proxy = u"http p.example 8080"_s},
            {.name = "small before capital",
             .set = {"HTTP_PROXY=q.example", "http_proxy=p.example"},
             .proxy = u"http p.example 8080"_s},
            {.name = "for the other scheme", .set = {"https_proxy=p.example"}, .proxy = u"none"_s},
            {.name = "https",
             .set = {"https_proxy=p.example"},
             .url = u"https://ip.example/"_s,
             .proxy = u"http p.example 8080"_s},
            {.name = "for all",
             .set = {"all_proxy=socks5://p.example"},
             .proxy = u"socks5h p.example 1080"_s},
            {.name = "names looked up there",
             .set = {"all_proxy=socks5h://p.example:9050"},
             .proxy = u"socks5h p.example 9050"_s},
            {.name = "another kind", .set = {"http_proxy=socks4://p.example"}, .proxy = u"none"_s},
            {.name = "no name", .set = {"http_proxy=http://"}, .proxy = u"none"_s},
            {.name = "not for this server",
             .set = {"http_proxy=p.example", "no_proxy=a.example, ip.example"},
             .proxy = u"none"_s},
            {.name = "not for its domain",
             .set = {"http_proxy=p.example", "no_proxy=.EXAMPLE"},
             .proxy = u"none"_s},
            {.name = "not for any",
             .set = {"http_proxy=p.example", "no_proxy=*"},
             .proxy = u"none"_s},
            {.name = "not for another",
             .set = {"http_proxy=p.example", "no_proxy=p.example,,ample"},
             .proxy = u"http p.example 8080"_s},
        };
        QTest::addColumn<QByteArrayList>("set");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");
        for (const Row &row : rows)
            QTest::newRow(row.name) << row.set << row.url << row.proxy;
    }
    void readsTheEnvironment()
    {
        QFETCH(QByteArrayList, set);
        QFETCH(QString, url);
        for (const char *name : kNames)
            qunsetenv(name);
        for (const QByteArray &variable : set) {
            const qsizetype equals = variable.indexOf('=');
            qputenv(variable.first(equals).constData(), variable.sliced(equals + 1));
        }
        QTEST(described(webProxyFor(QUrl(url))), "proxy");
    }

    void takesTheUserAlong()
    {
        qputenv("http_proxy", "http://ann:s%20t@p.example");
        qunsetenv("no_proxy");
        const QUrl proxy = webProxyFor(QUrl(u"http://ip.example/"_s));
        QCOMPARE(proxy.userName(), u"ann"_s);
        QCOMPARE(proxy.password(), u"s t"_s);
    }
};

} // namespace quillfen::platform

QTEST_APPLESS_MAIN(quillfen::platform::WebProxyTest)
#include "WebProxyTest.moc"
