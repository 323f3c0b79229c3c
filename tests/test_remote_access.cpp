// Who may drive from a phone, without a socket: one-time pairing tokens, sessions
// bound to their address, wrong tries slowed down; and the request-head reader that
// every request passes first.
#include "remote/RemoteAccess.h"
#include "remote/RequestHead.h"

#include <QtTest>

using Clock = RemoteAccess::Clock;

namespace {

// Time that moves only when a test moves it, so that minutes can pass at once and a limit can be
// met to the second.
struct FakeClock
{
    // An hour past the clock's zero, so looking back by a window or a token's life does not reach
    // before it.
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    // The function refers to this object and reads now at each call. The clock must therefore
    // outlive the RemoteAccess it is given to, which the tests ensure by declaring it first.
    std::function<Clock::time_point()> fn()
    {
        return [this] { return now; };
    }
};

} // namespace

// Each test makes its own RemoteAccess and shares nothing with the others. Those that depend on
// elapsed time hand it a FakeClock; the rest let it use its own.
class RemoteAccessTest : public QObject
{
    Q_OBJECT
private slots:
    void tokensAreLongAndDifferent();
    void tokenIsSpentOnUse();
    void tokenExpiresAfterTenMinutes();
    void cookieIsBoundToItsAddress();
    void wrongTriesSlowAnAddressDown();
    void wrongTriesCountInASlidingMinute();
    void eightSessionsAtMost();
    void revokeAndClear();
    void sessionsKeepTheirTokensRobot();
    void refereeTokenPairsForNoRobot();
    void sameBytes_data();
    void sameBytes();
    void heads_data();
    void heads();
    void fieldsAndCookies();
};

// Fifty tokens for the same robot, none of them spent: asking again gives a new token each time,
// not the one still open.
void RemoteAccessTest::tokensAreLongAndDifferent()
{
    RemoteAccess access;
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray token = access.newToken(QStringLiteral("1"));
        // base64url of 32 bytes: 256 bits.
        QCOMPARE(QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding).size(), 32);
        QVERIFY(!seen.contains(token));
        seen.insert(token);
    }
}

void RemoteAccessTest::tokenIsSpentOnUse()
{
    RemoteAccess access;
    const QByteArray token = access.newToken(QStringLiteral("1"));
    QByteArray cookie;
    // The answer is the return value; the cookie for the new session comes back through the last
    // argument.
    QCOMPARE(access.pair(token, QStringLiteral("10.0.0.5"), QStringLiteral("Chrome"), cookie),
             RemoteAccess::Pairing::Paired);
    QCOMPARE(QByteArray::fromBase64(cookie, QByteArray::Base64UrlEncoding).size(), 32);
    // A separate variable, still empty at the end: a refused pairing must not hand out a cookie.
    QByteArray again;
    QCOMPARE(access.pair(token, QStringLiteral("10.0.0.5"), QString(), again), RemoteAccess::Pairing::WrongToken);
    // A spent token is as wrong from another address as from the one that used it.
    QCOMPARE(access.pair(token, QStringLiteral("10.0.0.6"), QString(), again), RemoteAccess::Pairing::WrongToken);
    QVERIFY(again.isEmpty());
    QCOMPARE(access.sessions().size(), 1);
}

// Two tokens of the same age, tried on either side of the limit. One second before TokenLife is
// over the first still pairs; at exactly TokenLife the second is refused, so the limit itself is
// already too late.
void RemoteAccessTest::tokenExpiresAfterTenMinutes()
{
    FakeClock clock;
    RemoteAccess access(clock.fn());
    const QByteArray early = access.newToken(QStringLiteral("1"));
    const QByteArray late = access.newToken(QStringLiteral("1"));
    QByteArray cookie;
    clock.now += RemoteAccess::TokenLife - std::chrono::seconds(1);
    QCOMPARE(access.pair(early, QStringLiteral("10.0.0.5"), QString(), cookie), RemoteAccess::Pairing::Paired);
    clock.now += std::chrono::seconds(1);
    QCOMPARE(access.pair(late, QStringLiteral("10.0.0.5"), QString(), cookie), RemoteAccess::Pairing::WrongToken);
}

void RemoteAccessTest::cookieIsBoundToItsAddress()
{
    RemoteAccess access;
    QByteArray cookie;
    access.pair(access.newToken(QStringLiteral("1")), QStringLiteral("10.0.0.5"), QString(), cookie);
    QVERIFY(access.session(cookie, QStringLiteral("10.0.0.5")));
    // The right cookie from another address opens nothing, while the session goes on for its own.
    QVERIFY(!access.session(cookie, QStringLiteral("10.0.0.9")));
    QVERIFY(!access.session(QByteArray(), QStringLiteral("10.0.0.5")));
    // One character missing here and one too many below: the whole cookie must match, not a
    // beginning of it.
    QVERIFY(!access.session(cookie.chopped(1), QStringLiteral("10.0.0.5")));
    QVERIFY(!access.session(cookie + 'x', QStringLiteral("10.0.0.5")));
}

void RemoteAccessTest::wrongTriesSlowAnAddressDown()
{
    FakeClock clock;
    RemoteAccess access(clock.fn());
    const QString guesser = QStringLiteral("10.0.0.66");
    QByteArray cookie;
    // Every one of these is still answered as a wrong token, the last included; the slowing down
    // begins with the try after it.
    for (int i = 0; i < RemoteAccess::MaxWrongTries; ++i)
        QCOMPARE(access.pair("guess" + QByteArray::number(i), guesser, QString(), cookie),
                 RemoteAccess::Pairing::WrongToken);
    // Even the right token is not heard now, nor a cookie.
    const QByteArray token = access.newToken(QStringLiteral("1"));
    // The try is turned away before the token is spent, which is why the same token still pairs
    // from another address just below.
    QCOMPARE(access.pair(token, guesser, QString(), cookie), RemoteAccess::Pairing::Throttled);
    QVERIFY(access.throttled(guesser));
    // Another address is not slowed down by it.
    QCOMPARE(access.pair(token, QStringLiteral("10.0.0.5"), QString(), cookie), RemoteAccess::Pairing::Paired);
    // A minute on, it may try again.
    clock.now += RemoteAccess::WrongTriesWindow;
    // At exactly the window's length the old tries no longer count.
    QVERIFY(!access.throttled(guesser));
    QCOMPARE(access.pair(access.newToken(QStringLiteral("1")), guesser, QString(), cookie),
             RemoteAccess::Pairing::Paired);
    // Wrong cookies count as wrong tries too.
    for (int i = 0; i < RemoteAccess::MaxWrongTries; ++i)
        QVERIFY(!access.session("wrong", QStringLiteral("10.0.0.7")));
    // The same limit holds for cookies, so guessing cannot be carried on by switching from tokens
    // to them.
    QVERIFY(access.throttled(QStringLiteral("10.0.0.7")));
}

// One try at the start of a minute and nine at its end, then more just after it:
// only one more is heard, as the nine are still within the last minute.
void RemoteAccessTest::wrongTriesCountInASlidingMinute()
{
    FakeClock clock;
    RemoteAccess access(clock.fn());
    const QString guesser = QStringLiteral("10.0.0.66");
    QByteArray cookie;
    int heard = 0;
    // Counts the guesses that were really looked at: a throttled one gets another answer and is
    // not counted.
    const auto guess = [&] {
        if (access.pair("guess", guesser, QString(), cookie) == RemoteAccess::Pairing::WrongToken)
            ++heard;
    };
    guess();
    // One second before the first guess drops out of the window, so the nine that follow fill up
    // the limit of ten.
    clock.now += RemoteAccess::WrongTriesWindow - std::chrono::seconds(1);
    for (int i = 1; i < RemoteAccess::MaxWrongTries; ++i)
        guess();
    // Counted from the first guess, this is second 61. That guess is now too old, the nine from
    // second 59 are 2 seconds old, and there is room for one.
    clock.now += std::chrono::seconds(2);
    for (int i = 0; i < RemoteAccess::MaxWrongTries; ++i)
        guess();
    // Ten heard before and one of the last ten: eleven. A count that started afresh each minute
    // would have heard all twenty.
    QCOMPARE(heard, RemoteAccess::MaxWrongTries + 1);
    // A minute after the nine, it is heard again.
    clock.now += RemoteAccess::WrongTriesWindow - std::chrono::seconds(1);
    // It is second 120: the nine are 61 seconds old and gone, and one guess from second 61
    // remains. Had the nine refused then been counted as well, ten would still be in the window
    // and the address would stay throttled.
    QVERIFY(!access.throttled(guesser));
}

void RemoteAccessTest::eightSessionsAtMost()
{
    RemoteAccess access;
    QByteArray cookie;
    // Each session gets an address and a token of its own, so nothing but the number of sessions
    // can bring on the refusal below.
    for (int i = 0; i < RemoteAccess::MaxSessions; ++i)
        QCOMPARE(
            access.pair(access.newToken(QStringLiteral("1")), QStringLiteral("10.0.0.%1").arg(i), QString(), cookie),
            RemoteAccess::Pairing::Paired);
    const QByteArray token = access.newToken(QStringLiteral("1"));
    // Full is not a wrong token: the token was good, and is not spent by this.
    QCOMPARE(access.pair(token, QStringLiteral("10.0.0.50"), QString(), cookie), RemoteAccess::Pairing::Full);
    // The token is kept for after a revoke.
    QVERIFY(access.revoke(access.sessions().first().id));
    // The token refused a moment ago pairs as soon as one place is free.
    QCOMPARE(access.pair(token, QStringLiteral("10.0.0.50"), QString(), cookie), RemoteAccess::Pairing::Paired);
}

void RemoteAccessTest::revokeAndClear()
{
    RemoteAccess access;
    QByteArray first;
    QByteArray second;
    access.pair(access.newToken(QStringLiteral("1")), QStringLiteral("10.0.0.5"), QString(), first);
    access.pair(access.newToken(QStringLiteral("1")), QStringLiteral("10.0.0.6"), QString(), second);
    const QString id = access.session(first, QStringLiteral("10.0.0.5"))->id;
    QVERIFY(access.revoke(id));
    // The session is gone after the first call, and the second says so by returning false.
    QVERIFY(!access.revoke(id));
    QVERIFY(!access.session(first, QStringLiteral("10.0.0.5")));
    QVERIFY(access.session(second, QStringLiteral("10.0.0.6")));
    // A token not yet used, to show that clear() ends open invitations along with the sessions;
    // otherwise one handed out earlier could still pair afterwards.
    const QByteArray unused = access.newToken(QStringLiteral("1"));
    access.clear();
    QVERIFY(!access.session(second, QStringLiteral("10.0.0.6")));
    QByteArray cookie;
    QCOMPARE(access.pair(unused, QStringLiteral("10.0.0.6"), QString(), cookie), RemoteAccess::Pairing::WrongToken);
}

// A token is for one robot, and so is the session it opens; a robot renamed keeps its
// tokens and sessions, a robot removed ends them.
void RemoteAccessTest::sessionsKeepTheirTokensRobot()
{
    RemoteAccess access;
    const QByteArray forA = access.newToken(QStringLiteral("A"));
    const QByteArray forB = access.newToken(QStringLiteral("B"));
    // A second token for B stays unused until the end, to follow what renaming and removal do to
    // tokens and not just to sessions.
    const QByteArray laterForB = access.newToken(QStringLiteral("B"));
    QByteArray cookieA;
    QByteArray cookieB;
    // Paired in the other order than the tokens were made, and from one address, so a session's
    // robot can come from its token alone.
    QCOMPARE(access.pair(forB, QStringLiteral("10.0.0.5"), QString(), cookieB), RemoteAccess::Pairing::Paired);
    QCOMPARE(access.pair(forA, QStringLiteral("10.0.0.5"), QString(), cookieA), RemoteAccess::Pairing::Paired);
    QCOMPARE(access.session(cookieA, QStringLiteral("10.0.0.5"))->robot, QStringLiteral("A"));
    QCOMPARE(access.session(cookieB, QStringLiteral("10.0.0.5"))->robot, QStringLiteral("B"));

    access.robotRenamed(QStringLiteral("B"), QStringLiteral("C"));
    QCOMPARE(access.session(cookieB, QStringLiteral("10.0.0.5"))->robot, QStringLiteral("C"));
    QCOMPARE(access.session(cookieA, QStringLiteral("10.0.0.5"))->robot, QStringLiteral("A"));

    // Read before the removal, since afterwards the cookie no longer leads to a session.
    const QString idOfC = access.session(cookieB, QStringLiteral("10.0.0.5"))->id;
    // The ids of the sessions ended are returned, here the one that was opened for B and followed
    // the rename to C.
    QCOMPARE(access.robotRemoved(QStringLiteral("C")), QStringList{idOfC});
    QVERIFY(!access.session(cookieB, QStringLiteral("10.0.0.5")));
    QVERIFY(access.session(cookieA, QStringLiteral("10.0.0.5")));
    QByteArray cookie;
    // Made for B, carried over to C by the rename, and ended with C. It is tried from a new
    // address, and fails because it is gone.
    QCOMPARE(access.pair(laterForB, QStringLiteral("10.0.0.6"), QString(), cookie), RemoteAccess::Pairing::WrongToken);
}

// The referee's token opens a session that drives no robot, spent like any other;
// no robot's name, removal or rename reaches it, and a robot's token is no referee's.
void RemoteAccessTest::refereeTokenPairsForNoRobot()
{
    FakeClock clock;
    RemoteAccess access(clock.fn());
    const QByteArray refereeToken = access.newRefereeToken();
    // Left unused until the end, where it shows that a referee's token expires too.
    const QByteArray lateToken = access.newRefereeToken();
    const QByteArray robotToken = access.newToken(QStringLiteral("A"));
    QVERIFY(refereeToken != robotToken);
    QByteArray referee;
    QByteArray driver;
    QCOMPARE(access.pair(refereeToken, QStringLiteral("10.0.0.5"), QString(), referee), RemoteAccess::Pairing::Paired);
    QCOMPARE(access.pair(robotToken, QStringLiteral("10.0.0.6"), QString(), driver), RemoteAccess::Pairing::Paired);
    QVERIFY(access.session(referee, QStringLiteral("10.0.0.5"))->referee);
    // The empty robot name is what the calls with an empty name below try to match.
    QVERIFY(access.session(referee, QStringLiteral("10.0.0.5"))->robot.isEmpty());
    QVERIFY(!access.session(driver, QStringLiteral("10.0.0.6"))->referee);
    QByteArray again;
    QCOMPARE(access.pair(refereeToken, QStringLiteral("10.0.0.7"), QString(), again),
             RemoteAccess::Pairing::WrongToken);

    // Renaming "no robot" to B must not turn the referee into B's driver.
    access.robotRenamed(QString(), QStringLiteral("B"));
    QVERIFY(access.session(referee, QStringLiteral("10.0.0.5"))->robot.isEmpty());
    // In the same way, removing the empty name must end no session, while removing A ends the
    // driver's.
    QCOMPARE(access.robotRemoved(QString()), QStringList());
    QCOMPARE(access.robotRemoved(QStringLiteral("A")).size(), 1);
    QVERIFY(access.session(referee, QStringLiteral("10.0.0.5")));
    // It expires as every token does.
    clock.now += RemoteAccess::TokenLife;
    QCOMPARE(access.pair(lateToken, QStringLiteral("10.0.0.8"), QString(), again), RemoteAccess::Pairing::WrongToken);
}

// The differences sit at the first byte, the last byte and in the length, so a comparison that
// looks at part of the input fails one of the rows.
void RemoteAccessTest::sameBytes_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << QByteArray("abcdef") << QByteArray("abcdef") << true;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("last byte") << QByteArray("abcdef") << QByteArray("abcdeg") << false;
    QTest::newRow("first byte") << QByteArray("abcdef") << QByteArray("bbcdef") << false;
    QTest::newRow("prefix") << QByteArray("abc") << QByteArray("abcdef") << false;
    QTest::newRow("one empty") << QByteArray() << QByteArray("a") << false;
}

void RemoteAccessTest::sameBytes()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    QCOMPARE(RemoteAccess::sameBytes(a, b), same);
}

// For a head that is not complete the path stays empty and is not compared. The states are passed
// as int, which QtTest can hold in a column without registering the enum.
void RemoteAccessTest::heads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("path");
    const int complete = RequestHead::Complete;
    const int incomplete = RequestHead::Incomplete;
    const int malformed = RequestHead::Malformed;
    const int tooLarge = RequestHead::TooLarge;
    QTest::newRow("plain") << QByteArray("GET / HTTP/1.1\r\nHost: a:1\r\n\r\n") << complete << QByteArray("/");
    // The path ends at the question mark, and what follows the blank line is not part of the head.
    QTest::newRow("query") << QByteArray("GET /?pair=x HTTP/1.1\r\nHost: a:1\r\n\r\nbody") << complete
                           << QByteArray("/");
    QTest::newRow("no fields") << QByteArray("GET /ws HTTP/1.0\r\n\r\n") << complete << QByteArray("/ws");
    // Nothing is wrong so far, so the answer is to wait for more bytes; the bare LF row, by
    // contrast, can never become right.
    QTest::newRow("half a head") << QByteArray("GET / HTTP/1.1\r\nHost: a") << incomplete << QByteArray();
    QTest::newRow("nothing") << QByteArray() << incomplete << QByteArray();
    QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: a:1\r\n\r\n") << malformed << QByteArray();
    QTest::newRow("HTTP/2 line") << QByteArray("GET / HTTP/2\r\n\r\n") << malformed << QByteArray();
    QTest::newRow("absolute target") << QByteArray("GET http://a/ HTTP/1.1\r\n\r\n") << malformed << QByteArray();
    QTest::newRow("space in target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << malformed << QByteArray();
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n") << malformed
                                        << QByteArray();
    QTest::newRow("folded field") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n") << malformed << QByteArray();
    QTest::newRow("control byte") << QByteArray("GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n") << malformed << QByteArray();
    // No line ever ends here. Below the limit that would be incomplete, but at MaxBytes it must be
    // refused, or a sender could keep the reader waiting and collecting for ever.
    QTest::newRow("long and endless") << QByteArray(RequestHead::MaxBytes, 'a') << tooLarge << QByteArray();
    QTest::newRow("long field") << "GET / HTTP/1.1\r\nX: " + QByteArray(RequestHead::MaxBytes, 'a') + "\r\n\r\n"
                                << tooLarge << QByteArray();
    QByteArray many = "GET / HTTP/1.1\r\n";
    // Runs up to and including MaxFields, which makes one field more than allowed.
    for (int i = 0; i <= RequestHead::MaxFields; ++i)
        many += "X: 1\r\n";
    QTest::newRow("too many fields") << many + "\r\n" << tooLarge << QByteArray();
}

void RemoteAccessTest::heads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(QByteArray, path);
    const RequestHead head = RequestHead::read(bytes);
    QCOMPARE(int(head.state), state);
    if (state == RequestHead::Complete) {
        QCOMPARE(head.path, path);
        // size counts the head with its closing blank line, so the four bytes before it are the
        // two line ends. In the "query" row this leaves "body" outside.
        QCOMPARE(bytes.mid(head.size - 4, 4), QByteArray("\r\n\r\n"));
    }
}

void RemoteAccessTest::fieldsAndCookies()
{
    const RequestHead head = RequestHead::read("GET /ws?pair=a%2Bb&x=1 HTTP/1.1\r\n"
                                               "HOST: 10.0.0.1:8642\r\n"
                                               "Cookie: other=1; quorvel-8642=secret\r\n"
                                               "Upgrade: WebSocket\r\n"
                                               "Connection: keep-alive, Upgrade\r\n"
                                               "Origin: http://a\r\nOrigin: http://b\r\n\r\n");
    QCOMPARE(head.state, RequestHead::Complete);
    // The name was sent as "HOST" and is asked for in lower case: case does not matter.
    QCOMPARE(head.field("host"), QByteArray("10.0.0.1:8642"));
    // "%2B" is decoded to a plus sign, and the value stops at the "&".
    QCOMPARE(head.queryValue("pair"), QByteArray("a+b"));
    QCOMPARE(head.queryValue("none"), QByteArray());
    // Found as the second of two cookies in one field, without the space in front of its name.
    QCOMPARE(head.cookie("quorvel-8642"), QByteArray("secret"));
    // The whole name must match: a cookie for another port number does not stand in for it.
    QCOMPARE(head.cookie("quorvel-1"), QByteArray());
    // "WebSocket" is accepted in mixed case, and Upgrade is found as the second entry of the
    // Connection list.
    QVERIFY(head.wantsWebSocket());
    // Two different ones: neither is believed.
    QCOMPARE(head.field("origin"), QByteArray());
    // count() still tells two fields from none, which the empty value of field() cannot.
    QCOMPARE(head.count("origin"), 2);
    // The same rule for cookies: the name sent twice with different values gives neither of them.
    const RequestHead twoCookies = RequestHead::read("GET / HTTP/1.1\r\nCookie: q=a\r\nCookie: q=b\r\n\r\n");
    QCOMPARE(twoCookies.cookie("q"), QByteArray());
}

QTEST_GUILESS_MAIN(RemoteAccessTest)
#include "test_remote_access.moc"
