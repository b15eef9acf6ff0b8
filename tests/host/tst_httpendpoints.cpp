/*
 * Tests three things. The first is how parseHttpEndpoint turns a typed model-service base address
 * into an HttpEndpoint with one normal spelling. The second is how PermissionSet::checkHttpUrl
 * admits URLs once such endpoints are installed. The third is how checkResolvedAddresses judges
 * the addresses a host name looked up to. The address rows give either the expected baseUrl() or
 * the opening words of the refusal. The allowlist tests install parsed endpoints with
 * customEndpoints().replace on a standard set and then ask checkHttpUrl. The lookup tests build
 * QHostAddress lists by hand, so no real name lookup happens.
 */
#include <QTest>

#include "host/httpendpoints.h"
#include "host/permissionset.h"
#include "testsupport.h"

// The addresses of the author's own model services: how a typed base address
// is read, what the allowlist then admits, and where a name may lead.
class TestHttpEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseAddresses_data();
    void baseAddresses();
    void allowlist_data();
    void allowlist();
    void changesAtOnce();
    void resolvedAddresses_data();
    void resolvedAddresses();
};

// Accepted rows give the one normal form the address must come back in. Refused rows give an empty
// normal and the prefix the error must start with. baseAddresses picks its branch by whether
// normal is empty, so an accepted row can never have an empty normal.
void TestHttpEndpoints::baseAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normal"); // empty: refused
    QTest::addColumn<QString>("error");  // the start of the refusal

    // A trailing slash is dropped, so "/v1/" and "/v1" name the same base.
    QTest::newRow("gateway, trailing slash") << "https://gateway.example.com/v1/"
                                             << "https://gateway.example.com/v1"
                                             << "";
    // The address is trimmed, scheme and host are lowercased, and the https default port 443 is
    // left out of the normal form.
    QTest::newRow("case, spaces, default port") << "  HTTPS://Gateway.Example.COM:443/v1  "
                                                << "https://gateway.example.com/v1"
                                                << "";
    // Plain http is accepted only for loopback hosts: the IPv4 loopback address and the name
    // localhost here, against the remote, private and look-alike hosts refused further down.
    QTest::newRow("loopback over http") << "http://127.0.0.1:8080/v1"
                                        << "http://127.0.0.1:8080/v1"
                                        << "";
    QTest::newRow("localhost over http") << "http://localhost:11434/v1"
                                         << "http://localhost:11434/v1"
                                         << "";
    QTest::newRow("IPv6 loopback, long form") << "http://[0:0:0:0:0:0:0:1]:1234/v1"
                                              << "http://[::1]:1234/v1"
                                              << "";
    QTest::newRow("IPv4 in a short hexadecimal form") << "http://0x7f.1:8080/v1"
                                                      << "http://127.0.0.1:8080/v1"
                                                      << "";
    // A trailing dot on a host name is removed for ordinary names and for localhost alike, so
    // "localhost." still counts as localhost.
    QTest::newRow("trailing dot of a name") << "https://example.com./v1"
                                            << "https://example.com/v1"
                                            << "";
    QTest::newRow("trailing dot of localhost") << "http://localhost.:8080/v1"
                                               << "http://localhost:8080/v1"
                                               << "";
    // International host names are kept in their ASCII-compatible form, exactly as the expected
    // string shows.
    QTest::newRow("international name in punycode") << "https://例子.测试/v1"
                                                    << "https://xn--fsqu00a.xn--0zwm56d/v1"
                                                    << "";
    // A base with no path is accepted and reads back without a trailing slash.
    QTest::newRow("origin alone") << "https://h.example"
                                  << "https://h.example"
                                  << "";
    // Percent-encoded letters are decoded, so this path reads back as /v1. Encoded dots and
    // slashes are refused in the rows below instead.
    QTest::newRow("encoded letters read as letters") << "https://h.example/%76%31"
                                                     << "https://h.example/v1"
                                                     << "";

    // Only the start of each refusal is compared, with startsWith, so any text that follows it can
    // change without breaking these rows.
    QTest::newRow("http to a remote host") << "http://h.example/v1"
                                           << ""
                                           << "仅本机服务";
    // This name is refused over http without any lookup: only the name localhost itself, or a
    // loopback address, qualifies for plain http.
    QTest::newRow("http to a name that is not localhost") << "http://localtest.me:8080/v1"
                                                          << ""
                                                          << "仅本机服务";
    QTest::newRow("http to a private address") << "http://192.168.1.5:8080/v1"
                                               << ""
                                               << "仅本机服务";
    // The unspecified address and a zoned link-local IPv6 address get their own message, separate
    // from the local-services-only refusal.
    QTest::newRow("unspecified address") << "http://0.0.0.0:8080/v1"
                                         << ""
                                         << "不支持的主机地址";
    QTest::newRow("IPv6 with a zone") << "http://[fe80::1%25eth0]:8080/v1"
                                      << ""
                                      << "不支持的主机地址";
    // User info, a query and a fragment are each refused; the query and fragment rows share one
    // message prefix.
    QTest::newRow("user and password") << "https://user:pw@h.example/v1"
                                       << ""
                                       << "地址中不能包含用户名";
    QTest::newRow("query") << "https://h.example/v1?key=1"
                           << ""
                           << "地址中不能包含 ?";
    QTest::newRow("fragment") << "https://h.example/v1#x"
                              << ""
                              << "地址中不能包含 ?";
    // A parent step is refused in every form: written plainly, percent-encoded in either letter
    // case, or hidden behind an encoded slash. Decoding therefore cannot turn an accepted path
    // into one that climbs out of its prefix.
    QTest::newRow("parent step") << "https://h.example/v1/../admin"
                                 << ""
                                 << "地址路径中不能有";
    QTest::newRow("encoded parent step") << "https://h.example/%2e%2E/v1"
                                         << ""
                                         << "地址路径中不能有";
    QTest::newRow("encoded slash") << "https://h.example/v1%2F..%2Fadmin"
                                   << ""
                                   << "地址路径中不能有";
    // Schemes other than http and https are refused, and a string with no scheme gets the
    // invalid-address message rather than the scheme message.
    QTest::newRow("other scheme") << "ftp://h.example/v1"
                                  << ""
                                  << "地址须以";
    QTest::newRow("no scheme") << "h.example/v1"
                               << ""
                               << "地址无效";
    // An entry of spaces only gets the empty-address message, which shows the input is trimmed
    // before it is tested for emptiness.
    QTest::newRow("empty") << "  "
                           << ""
                           << "请填写服务地址";
}

// Each accepted row also parses its own normal spelling again and requires an equal HttpEndpoint,
// so normalising twice changes nothing.
void TestHttpEndpoints::baseAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, normal);
    QFETCH(QString, error);
    const auto parsed = parseHttpEndpoint(typed);
    if (normal.isEmpty()) {
        QVERIFY(!parsed.ok());
        // QVERIFY2 prints the error actually produced, so a failing row shows which refusal it
        // hit.
        QVERIFY2(parsed.error().startsWith(error), qPrintable(parsed.error()));
    } else {
        QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
        QCOMPARE(parsed.value().baseUrl(), normal);
        // The normal spelling reads back as itself.
        QCOMPARE(parseHttpEndpoint(normal).value(), parsed.value());
    }
}

// Each URL is checked against the built-in rules plus four custom endpoints: one https gateway and
// three local servers. A URL passes a custom endpoint only when its scheme, host and port all
// match and its path is the prefix or continues it after a '/'.
void TestHttpEndpoints::allowlist_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("chat endpoint") << "https://gateway.example.com/v1/chat/completions" << true;
    QTest::newRow("model list") << "https://gateway.example.com/v1/models" << true;
    QTest::newRow("the prefix itself") << "https://gateway.example.com/v1" << true;
    QTest::newRow("host in capitals") << "https://GATEWAY.example.com/v1/models" << true;
    QTest::newRow("explicit default port") << "https://gateway.example.com:443/v1/models" << true;
    // 443 is the https default and so equals the gateway's implied port; 8443 does not.
    QTest::newRow("another port") << "https://gateway.example.com:8443/v1/models" << false;
    QTest::newRow("another prefix") << "https://gateway.example.com/v2/chat/completions" << false;
    // The prefix must end at a segment boundary: /v1x is not below /v1, and the bare root lies
    // outside it.
    QTest::newRow("prefix as part of a segment") << "https://gateway.example.com/v1x/models" << false;
    QTest::newRow("origin root") << "https://gateway.example.com/" << false;
    // Parent steps in every spelling, including the "..;" form with a path parameter, are refused
    // rather than resolved, so no URL leaves the prefix this way.
    QTest::newRow("parent step out of the prefix") << "https://gateway.example.com/v1/../admin" << false;
    QTest::newRow("encoded parent step") << "https://gateway.example.com/v1/%2e%2e/admin" << false;
    QTest::newRow("encoded slashes") << "https://gateway.example.com/v1%2F..%2Fadmin" << false;
    QTest::newRow("parent step with a parameter") << "https://gateway.example.com/v1/..;/admin" << false;
    QTest::newRow("http to the remote host") << "http://gateway.example.com/v1/models" << false;
    QTest::newRow("user info") << "https://user:pw@gateway.example.com/v1/models" << false;
    // Hosts match exactly, not by suffix: a longer name that contains the gateway's name is
    // refused, and so is a subdomain of it.
    QTest::newRow("suffix trick") << "https://gateway.example.com.evil.example/v1/models" << false;
    QTest::newRow("subdomain") << "https://x.gateway.example.com/v1/models" << false;

    QTest::newRow("local server") << "http://127.0.0.1:8080/v1/chat/completions" << true;
    QTest::newRow("local server, other spelling") << "http://127.1:8080/v1/models" << true;
    QTest::newRow("local server, another port") << "http://127.0.0.1:8081/v1/chat/completions" << false;
    QTest::newRow("another loopback address") << "http://127.0.0.2:8080/v1/models" << false;
    QTest::newRow("localhost is another host than 127.0.0.1") << "http://localhost:8080/v1/models" << false;
    // The scheme must match as well: https to an endpoint given as http is refused.
    QTest::newRow("https where http was given") << "https://127.0.0.1:8080/v1/models" << false;
    QTest::newRow("localhost server") << "http://localhost:11434/v1/models" << true;
    QTest::newRow("IPv6 loopback server") << "http://[::1]:1234/v1/models" << true;
    QTest::newRow("IPv6 loopback, long form") << "http://[0:0:0:0:0:0:0:1]:1234/v1/models" << true;
    // Installing custom endpoints adds to the built-in hosts and does not remove them.
    QTest::newRow("catalogue hosts stay") << "https://api.deepseek.com/v1/chat/completions" << true;
}

// value() is taken without checking ok(), which relies on each of these base strings being
// accepted, as the baseAddresses rows for the same forms show.
void TestHttpEndpoints::allowlist()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    QList<HttpEndpoint> endpoints;
    for (const char* base : {"https://gateway.example.com/v1", "http://127.0.0.1:8080/v1",
                             "http://localhost:11434/v1", "http://[::1]:1234/v1"})
        endpoints.append(parseHttpEndpoint(QString::fromLatin1(base)).value());
    // replace works through a const PermissionSet, and later checks on the same set see the new
    // list.
    set.customEndpoints().replace(endpoints);
    const Status checked = set.checkHttpUrl(QUrl(url));
    QCOMPARE(checked.ok(), allowed);
    // Only the fixed opening of the refusal is compared here; httpAllowlist in the permission-set
    // tests checks the full text.
    if (!allowed)
        QVERIFY(checked.error().startsWith(QStringLiteral("url not allowed on the configured scope: ")));
}

void TestHttpEndpoints::changesAtOnce()
{
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const QUrl chat(QStringLiteral("http://127.0.0.1:8080/v1/chat/completions"));
    QVERIFY(!set.checkHttpUrl(chat).ok());
    set.customEndpoints().replace({parseHttpEndpoint(QStringLiteral("http://127.0.0.1:8080/v1")).value()});
    QVERIFY(set.checkHttpUrl(chat).ok());
    set.customEndpoints().replace({parseHttpEndpoint(QStringLiteral("http://127.0.0.1:9090/v1")).value()});
    QVERIFY(!set.checkHttpUrl(chat).ok());
    set.customEndpoints().replace({});
    QVERIFY(!set.checkHttpUrl(chat).ok());
}

// Each row pairs a host as written with the addresses a lookup is taken to have returned. Any name
// other than localhost is refused if any address is loopback (IPv4, IPv6 or IPv4-mapped) or
// unspecified, or if there are none. Private network addresses pass.
void TestHttpEndpoints::resolvedAddresses_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("name to 127.0.0.1") << "model.test" << QStringList{"127.0.0.1"} << false;
    QTest::newRow("name to another loopback address") << "model.test" << QStringList{"127.8.9.10"} << false;
    QTest::newRow("name to ::1") << "model.test" << QStringList{"::1"} << false;
    QTest::newRow("name to a mapped loopback") << "model.test" << QStringList{"::ffff:127.0.0.1"} << false;
    QTest::newRow("name to the unspecified address") << "model.test" << QStringList{"0.0.0.0"} << false;
    // Every address is checked, not just the first: one loopback address among public ones refuses
    // the whole answer.
    QTest::newRow("one of several is loopback")
        << "model.test" << QStringList{"93.184.216.34", "127.0.0.1"} << false;
    QTest::newRow("name not found") << "model.test" << QStringList{} << false;
    QTest::newRow("name to a public address") << "model.test" << QStringList{"93.184.216.34"} << true;
    QTest::newRow("name to a private network") << "gateway.corp" << QStringList{"10.1.2.3"} << true;
    // localhost is the reverse case: it passes when every address is loopback and is refused when
    // it resolves to a public address.
    QTest::newRow("localhost to loopback") << "localhost" << QStringList{"127.0.0.1", "::1"} << true;
    QTest::newRow("localhost elsewhere") << "localhost" << QStringList{"93.184.216.34"} << false;
    // A host written as a literal address passes with an empty lookup result, unlike a name, which
    // is refused when nothing is found.
    QTest::newRow("an address needs no lookup") << "127.0.0.1" << QStringList{} << true;
}

// The addresses are built from fixed strings, so the check runs without touching the network.
void TestHttpEndpoints::resolvedAddresses()
{
    QFETCH(QString, host);
    QFETCH(QStringList, addresses);
    QFETCH(bool, allowed);
    QList<QHostAddress> found;
    for (const QString& a : addresses)
        found.append(QHostAddress(a));
    QCOMPARE(checkResolvedAddresses(host, found).ok(), allowed);
}

QTEST_GUILESS_MAIN(TestHttpEndpoints)
#include "tst_httpendpoints.moc"
