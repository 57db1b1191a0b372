/*
 * Checks the test emulators on their own: the Drive query parser, the multipart upload parser, and
 * the Google and Yandex emulators answering raw HTTP requests sent through Core::Http. Table cases
 * run under SCOPED_TRACE, so a failure names its query or case.
 */
#include "fakes/drive_query.h"
#include "fakes/drive_wire.h"
#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "sync/http.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>

// The back-end tests trust the emulators to refuse what the real services refuse; these cases pin
// down the forms they accept.

using namespace Folivra;
namespace Fake = Folivra::Test;

namespace {

TEST(DriveQueryTest, ParsesTheSearchLanguageAndItsEscapes)
{
    const Fake::DriveQuery::Item item {"it's a\\b", "text/markdown", {"p1", "root"}, false};
    struct Case
    {
        const char *query;
        std::optional<bool> matches; // nothing: malformed
    };
    // Every query is checked against the same item. For example, "name contains 't'" is false
    // because no word of "it's a\b" starts with t, while "name contains 'it'" matches the first
    // word.
    const Case cases[] = {
        {R"(name='it\'s a\\b' and 'p1' in parents and trashed=false)", true},
        {R"(name = 'it\'s a\\b' and 'root' in parents)", true},
        {R"(name='it\'s a\b')", std::nullopt}, // a lone back-slash is not an escape
        {R"(name='it's a\\b')", std::nullopt}, // an unescaped quote ends the literal early
        {R"(name='x\')", std::nullopt}, // the closing quote was swallowed
        {R"(not trashed=true and (mimeType='x' or name contains 'it'))", true},
        {R"(name contains 't')", false}, // only the starts of words
        {R"('p2' in parents or mimeType != 'text/markdown')", false},
        {R"(name='a' and)", std::nullopt},
        {R"(size > 3)", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        const auto query = Fake::DriveQuery::parse(QString::fromUtf8(c.query));
        // ASSERT ends the test at the first parse outcome that differs, so *c.matches is never
        // read when it is empty.
        ASSERT_EQ(query.has_value(), c.matches.has_value());
        if (query) {
            EXPECT_EQ(query->matches(item), *c.matches);
        }
    }
}

TEST(DriveWireTest, MultipartMustBeExactlyMetadataThenMedia)
{
    const QByteArray type = "multipart/related; boundary=b";
    // The metadata part ends without a line break, and the media part starts with one before the
    // next "--b". meta + media + "--" is therefore exactly two parts closed by "--b--".
    const QByteArray meta
        = "--b\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{\"name\":\"n\"}";
    const QByteArray media = "\r\n--b\r\nContent-Type: text/markdown\r\n\r\nbody\r\n--b";
    struct Case
    {
        const char *name;
        QByteArray contentType;
        QByteArray body;
        bool accepted;
    };
    // Only the first two cases are accepted: a line break after the closing delimiter is allowed,
    // but anything else around the two parts is refused.
    const Case cases[] = {
        {"two parts", type, meta + media + "--", true},
        {"trailing line break", type, meta + media + "--\r\n", true},
        {"no closing delimiter", type, meta + media, false},
        {"three parts", type, meta + media + "\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--",
            false},
        {"media first", type,
            "--b\r\nContent-Type: text/markdown\r\n\r\nbody\r\n--b\r\nContent-Type: "
            "application/json"
            "\r\n\r\n{}\r\n--b--",
            false},
        {"other boundary", "multipart/related; boundary=c", meta + media + "--", false},
        {"not multipart", "application/json", meta + media + "--", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = Fake::DriveWire::parseMultipart(c.contentType, c.body);
        EXPECT_EQ(parsed.has_value(), c.accepted);
        // An accepted body must give back the metadata's name and the media text unchanged.
        if (parsed) {
            EXPECT_EQ(parsed->metadata.value("name").toString(), "n");
            EXPECT_EQ(parsed->media, "body");
        }
    }
}

TEST(GoogleEmulatorTest, AnswersOnlyWithTheSelectedFieldsAndRefusesBadSelections)
{
    Fake::GoogleEmulator emulator;
    QNetworkAccessManager network;
    const QString token = emulator.oauth().issueTokens().accessToken;
    emulator.addFile("a.md", "root", "x");
    // get sends a GET to the file list with the given query and bearer token and blocks until the
    // reply arrives.
    auto get = [&](const Core::Http::Fields &query, const QString &bearer) {
        QNetworkRequest request(
            Core::Http::url(emulator.baseUrl().toString(), "/drive/v3/files", query));
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        return Fake::wait(Core::Http::send(network, request, "GET"));
    };
    const auto listed = get({{"q", "'root' in parents"}, {"fields", "files(id,name)"}}, token);
    ASSERT_EQ(listed.status, 200);
    // With fields=files(id,name), the reply must hold only the files key, and each file only id
    // and name.
    EXPECT_EQ(listed.json().keys(), QStringList({"files"}));
    EXPECT_EQ(listed.json().value("files").toArray().first().toObject().keys(),
        QStringList({"id", "name"}));
    // An unknown field, an unterminated literal and a wrong token are refused with 400, 400 and
    // 401.
    EXPECT_EQ(get({{"fields", "files(id,colour)"}}, token).status, 400);
    EXPECT_EQ(get({{"q", "name='a"}}, token).status, 400);
    EXPECT_EQ(get({}, "wrong").status, 401);
}

TEST(YandexEmulatorTest, FoldersAreNotCreatedRecursivelyAndLinksServeOnce)
{
    Fake::YandexEmulator emulator;
    QNetworkAccessManager network;
    // call authorises with the emulator's token in the OAuth scheme and blocks until the reply
    // arrives.
    auto call = [&](const QByteArray &verb, const QString &path, const Core::Http::Fields &query,
                    const QByteArray &body = {}) {
        QNetworkRequest request(Core::Http::url(emulator.baseUrl().toString(), path, query));
        request.setRawHeader("Authorization", "OAuth " + emulator.token().toUtf8());
        return Fake::wait(Core::Http::send(network, request, verb, body));
    };
    const QString resources = "/v1/disk/resources";
    // Creating disk:/a/b before disk:/a fails, so parent folders are never made along the way.
    // After /a exists, asking again for "/a" without the disk: prefix reaches the same folder and
    // is refused.
    EXPECT_EQ(call("PUT", resources, {{"path", "disk:/a/b"}}).json().value("error"),
        "DiskPathDoesntExistsError");
    EXPECT_EQ(call("PUT", resources, {{"path", "disk:/a"}}).status, 201);
    EXPECT_EQ(call("PUT", resources, {{"path", "/a"}}).json().value("error"),
        "DiskPathPointsToExistentDirectoryError");

    // The upload link is used as given, with no Authorization header.
    const QString href = call("GET", resources + "/upload", {{"path", "disk:/a/f.md"}})
                             .json()
                             .value("href")
                             .toString();
    QNetworkRequest upload {QUrl(href)};
    EXPECT_EQ(Fake::wait(Core::Http::send(network, upload, "PUT", "1")).status, 201);
    // A second PUT to the same link gets 404 and leaves the first content in place.
    EXPECT_EQ(Fake::wait(Core::Http::send(network, upload, "PUT", "2")).status, 404);
    EXPECT_EQ(emulator.content("a/f.md"), "1");
    // Once the file exists, asking for a new upload link to it is refused.
    EXPECT_EQ(call("GET", resources + "/upload", {{"path", "disk:/a/f.md"}}).json().value("error"),
        "DiskResourceAlreadyExistsError");

    // The fields selection trims the reply to _embedded.total, which counts the one file f.md in
    // /a.
    const auto page = call("GET", resources, {{"path", "disk:/a"}, {"fields", "_embedded.total"}});
    EXPECT_EQ(page.json(), QJsonObject({{"_embedded", QJsonObject {{"total", 1}}}}));
    QNetworkRequest anonymous(
        Core::Http::url(emulator.baseUrl().toString(), resources, {{"path", "/a"}}));
    // The same folder read without an Authorization header gets 401.
    EXPECT_EQ(Fake::wait(Core::Http::send(network, anonymous, "GET")).status, 401);
}

} // namespace
