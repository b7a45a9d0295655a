#include "framework/HttpClient.h"

#include "DialogAnswerer.h"
#include "TempFolder.h"
#include "base/ErrorText.h"
#include "base/WString.h"
#include "framework/HttpPost.h"
#include "update/HttpTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const wchar_t Agent[] = L"VeltrixTest";

std::string Bytes(const WString& text) {
    std::string bytes;
    for (int i = 0; i < text.Length(); i++)
        bytes += (char)*text.At(i);
    return bytes;
}

std::string ReadAll(const std::wstring& path) {
    return TempFolder::Read(path);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int AnswerWith(int code, void*, void* context) {
    return code == HTTP_COOKIES ? *static_cast<int*>(context) : 1;
}

class HttpFetch : public ::testing::Test {
protected:
    int Get(const std::wstring& url, DWORD byteLimit = 0, const wchar_t* proxy = L"") {
        text = L"stale";
        return client.Fetch(url.c_str(), Agent, text, byteLimit, proxy, nullptr, nullptr);
    }
    HttpClient client;
    WString text;
};

} // namespace

TEST_F(HttpFetch, ResultAndTextFollowTheStatus) {
    EXPECT_EQ(1, Get(HttpTestServer::Url(L"/ok")));
    EXPECT_STREQ(L"Hello from the test server\n", text);
    EXPECT_EQ(1, Get(HttpTestServer::Url(L"/partial")));
    EXPECT_STREQ(L"part of it", text);
    EXPECT_EQ(1, Get(HttpTestServer::Url(L"/redirect")));
    EXPECT_STREQ(L"Hello from the test server\n", text);
    EXPECT_EQ(1, Get(HttpTestServer::Url(L"/ok"), 5));
    EXPECT_STREQ(L"Hello", text);

    EXPECT_EQ(0, Get(HttpTestServer::Url(L"/missing")));
    EXPECT_EQ(0, text.Length());
    EXPECT_EQ(1, Get(HttpTestServer::Url(L"/empty")));
    EXPECT_EQ(0, text.Length());
    // Half a body is no answer: the server announced more than it sent before hanging up.
    EXPECT_EQ(0, Get(HttpTestServer::Url(L"/cut?size=100000")));
    EXPECT_EQ(0, text.Length());
}

TEST_F(HttpFetch, EveryByteArrivesAsTheCharacterOfItsValue) {
    ASSERT_EQ(1, Get(HttpTestServer::Url(L"/bytes")));
    ASSERT_EQ(256, text.Length());
    for (int i = 0; i < 256; i++)
        EXPECT_EQ((wchar_t)i, *text.At(i)) << i;
}

TEST_F(HttpFetch, SecureAndCookieFlagsFollowUrlAndCallback) {
    const DWORD secure = INTERNET_FLAG_SECURE;
    EXPECT_EQ(secure, HttpClient::FetchFlags(L"HTTPS://updates.example/", nullptr, nullptr) & secure);
    EXPECT_EQ(secure, HttpClient::FetchFlags(L"hTtPs://updates.example/", nullptr, nullptr) & secure);
    EXPECT_EQ(0u, HttpClient::FetchFlags(L"http://updates.example/", nullptr, nullptr) & secure);
    EXPECT_EQ(0u, HttpClient::FetchFlags(L"https:", nullptr, nullptr) & secure);
    // Cookies only for an answer of exactly 1.
    int answer = 1;
    EXPECT_EQ(0u, HttpClient::FetchFlags(L"http://a/", AnswerWith, &answer) & INTERNET_FLAG_NO_COOKIES);
    answer = 2;
    EXPECT_NE(0u, HttpClient::FetchFlags(L"http://a/", AnswerWith, &answer) & INTERNET_FLAG_NO_COOKIES);
    EXPECT_NE(0u, HttpClient::FetchFlags(L"http://a/", nullptr, nullptr) & INTERNET_FLAG_NO_COOKIES);

    // Over the wire the scheme in capitals is understood: plain HTTP works, and HTTPS means TLS, which
    // the plain server cannot speak.
    std::wstring port = std::to_wstring(HttpTestServer::Port());
    EXPECT_EQ(1, Get(L"HTTP://127.0.0.1:" + port + L"/ok"));
    EXPECT_EQ(0, Get(L"HTTPS://127.0.0.1:" + port + L"/ok"));
}

TEST_F(HttpFetch, FailedOpenLeavesTheSystemTextWhereRegistered) {
    std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(HttpTestServer::UnusedPort()) + L"/ok";
    ErrorText error;
    WininetSession::SetErrorText(&error);
    EXPECT_EQ(0, Get(refused));
    WininetSession::SetErrorText(nullptr);
    // The text of the connection failure (from wininet's message table).
    ErrorText expected;
    ASSERT_EQ(1, expected.FromError(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_STREQ(expected.Text(), error.Text());

    error.Clear();
    EXPECT_EQ(0, Get(refused));
    EXPECT_STREQ(L"", error.Text());
}

namespace {

struct DownloadProbe {
    std::wstring path;
    std::wstring disposition;
    std::wstring finalUrl;
    long long sizeAtFirstBlock = -1;
    unsigned long long written = 0;
    int keepFailedFile = 0;
    int failedResult = -1;
};

int Observe(int code, void* data, void* context) {
    DownloadProbe* probe = static_cast<DownloadProbe*>(context);
    if (code == HTTP_DOWNLOAD_DISPOSITION)
        probe->disposition = static_cast<HttpFileInfo*>(data)->value;
    if (code == HTTP_DOWNLOAD_FINAL_URL)
        probe->finalUrl = static_cast<const wchar_t*>(data);
    if (code == HTTP_DOWNLOAD_WRITTEN) {
        probe->written = *static_cast<unsigned long long*>(data);
        WIN32_FILE_ATTRIBUTE_DATA file;
        if (probe->sizeAtFirstBlock < 0 && GetFileAttributesExW(probe->path.c_str(), GetFileExInfoStandard, &file))
            probe->sizeAtFirstBlock = (long long)file.nFileSizeHigh << 32 | file.nFileSizeLow;
    }
    if (code == HTTP_DOWNLOAD_FAILED) {
        HttpDownloadEnd* end = static_cast<HttpDownloadEnd*>(data);
        probe->failedResult = end->result;
        if (probe->keepFailedFile)
            end->deleteFile = 0;
    }
    return 1;
}

class HttpDownload : public ::testing::Test {
protected:
    int Get(const wchar_t* path, DownloadProbe& probe, DWORD byteLimit = 0) {
        probe.path = folder.Path() + L"\\update.bin";
        return client.Download(HttpTestServer::Url(path).c_str(), Agent, probe.path.c_str(), byteLimit, Observe, &probe,
                               L"Accept: */*\r\n\r\n", (DWORD)-1, &status, (DWORD)-1, 0, L"");
    }
    TempFolder folder{L"download"};
    HttpClient client;
    DWORD status = 0;
};

} // namespace

TEST_F(HttpDownload, FileIsSizedFromContentLengthBeforeTheBodyArrives) {
    DownloadProbe probe;
    ASSERT_EQ(1, Get(L"/large?size=300000", probe));
    EXPECT_EQ(200u, status);
    EXPECT_EQ(300000, probe.sizeAtFirstBlock);
    EXPECT_EQ(300000u, probe.written);
    EXPECT_TRUE(ReadAll(probe.path) == HttpTestServer::Pattern(300000));
    EXPECT_EQ(L"attachment; filename=\"large.bin\"", probe.disposition);

    // A byte limit ends the transfer early, and the file holds exactly what came.
    DownloadProbe limited;
    ASSERT_EQ(1, Get(L"/large?size=300000", limited, 5000));
    EXPECT_EQ(5000, limited.sizeAtFirstBlock) << "the file was claimed beyond the limit";
    EXPECT_TRUE(ReadAll(limited.path) == HttpTestServer::Pattern(5000));

    DownloadProbe redirected;
    ASSERT_EQ(1, Get(L"/redirect", redirected));
    EXPECT_EQ(HttpTestServer::Url(L"/ok"), redirected.finalUrl);
    EXPECT_EQ("Hello from the test server\n", ReadAll(redirected.path));
}

TEST_F(HttpDownload, BodyCutOffHalfWayFailsAndDeletesTheFile) {
    DownloadProbe probe;
    EXPECT_EQ(0, Get(L"/cut?size=200000", probe));
    EXPECT_EQ(100000u, probe.written);
    EXPECT_EQ(0, probe.failedResult);
    EXPECT_FALSE(Exists(probe.path));

    // Kept for a resume, the file holds what arrived and no zeros where the rest should be.
    DownloadProbe kept;
    kept.keepFailedFile = 1;
    EXPECT_EQ(0, Get(L"/cut?size=200000", kept));
    EXPECT_TRUE(ReadAll(kept.path) == HttpTestServer::Pattern(100000));

    // A refused status writes nothing, and a file that was there already stays.
    DownloadProbe missing;
    std::wstring existing = folder.Write(L"update.bin", "previous");
    EXPECT_EQ(0, Get(L"/missing", missing));
    EXPECT_EQ(404u, status);
    EXPECT_EQ("previous", ReadAll(existing));
}

// A hostile server: a body without end, one that drips, one that never answers, redirects elsewhere.
TEST_F(HttpDownload, IsBoundedInSizeAndTimeCancelledFromOutsideAndStaysOnItsOrigin) {
    DownloadProbe endless;
    ASSERT_EQ(1, Get(L"/endless", endless, 1 << 20));
    EXPECT_EQ(1u << 20, endless.written) << "the byte limit ends an endless body";

    client.SetDeadline(2000);
    DownloadProbe drip;
    DWORD start = GetTickCount();
    EXPECT_EQ(0, Get(L"/drip?size=200", drip));
    DWORD dripped = GetTickCount() - start;
    EXPECT_LT(dripped, 10000u);
    EXPECT_FALSE(Exists(drip.path));
    client.SetDeadline(0);

    // Cancelled from another thread while the server holds the request, and every later request until
    // the cancel is taken back. Windows fails the blocked call as its handle closes; Wine's goes on until
    // the receive time-out, which bounds it here.
    client.SetTimeouts(5000, 5000, 5000);
    std::thread canceller([this] {
        Sleep(500);
        client.Cancel();
    });
    DownloadProbe stall;
    start = GetTickCount();
    EXPECT_EQ(0, Get(L"/stall", stall));
    DWORD cancelled = GetTickCount() - start;
    canceller.join();
    EXPECT_LT(cancelled, 10000u);
    DownloadProbe after;
    EXPECT_EQ(0, Get(L"/ok", after));
    client.ResetCancel();
    EXPECT_EQ(1, Get(L"/ok", after));
    printf("drip ended by its 2000 ms deadline after %lu ms; stall cancelled after 500 ms returned after %lu ms\n",
           (unsigned long)dripped, (unsigned long)cancelled);

    // A redirect to another host or scheme is not followed, one on the same origin is.
    DeleteFileW((folder.Path() + L"\\update.bin").c_str());
    for (const wchar_t* away : {L"/redirect-away", L"/redirect-https"}) {
        DownloadProbe refused;
        EXPECT_EQ(0, Get(away, refused)) << away;
        EXPECT_FALSE(Exists(refused.path));
    }
    WString target;
    EXPECT_EQ(1, HttpClient::SameOriginRedirect(L"https://u.example:8443/a?b", L"/c", target));
    EXPECT_STREQ(L"https://u.example:8443/c", target);
    EXPECT_EQ(1, HttpClient::SameOriginRedirect(L"https://u.example/a", L"HTTPS://U.example/d", target));
    for (const wchar_t* location : {L"http://u.example/a", L"//evil.example/a", L"https://u.example.evil/a",
                                    L"https://u.example@evil/a", L"https://u.example:444/a", L"a/b", L""})
        EXPECT_EQ(0, HttpClient::SameOriginRedirect(L"https://u.example/a", location, target)) << location;
}

namespace {

const char Delimiter[] = "-------------------------------1234567890123";
// Every text part names its character set: the texts go as UTF-8.
const std::string TextType = "Content-Type: text/plain; charset=UTF-8\r\n";

// Posts the collected form to the echo endpoint, which answers with the request as it arrived; splits
// that into head and body.
int PostToEcho(HttpPost& client, std::string& head, std::string& body, HttpCallback callback = nullptr,
               void* context = nullptr, DWORD* status = nullptr) {
    WString answer;
    int result = client.PostForm(L"127.0.0.1", L"/echo", Agent, answer, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                 (INTERNET_PORT)HttpTestServer::Port(), INTERNET_SERVICE_HTTP, nullptr, callback,
                                 context, status, 0, 0, L"", (DWORD)-1);
    std::string request = Bytes(answer);
    size_t end = request.find("\r\n\r\n");
    head = request.substr(0, end + 2);
    body = end == std::string::npos ? std::string() : request.substr(end + 4);
    return result;
}

int CountUpload(int code, void* data, void* context) {
    if (code == HTTP_POST_SENT)
        *static_cast<unsigned long long*>(context) = *static_cast<unsigned long long*>(data);
    return 1;
}

} // namespace

TEST(HttpPostForm, OneFieldMakesTheExactBody) {
    HttpPost client;
    ASSERT_EQ(1, client.AddFormField(L"a", L"r"));
    std::string head, body;
    DWORD status = 0;
    ASSERT_EQ(1, PostToEcho(client, head, body, nullptr, nullptr, &status));
    EXPECT_EQ(200u, status);
    EXPECT_EQ(0u, head.find("POST /echo HTTP/1.1\r\n"));
    EXPECT_NE(
        std::string::npos,
        head.find("\r\nContent-Type: multipart/form-data; boundary=-----------------------------1234567890123\r\n"));
    EXPECT_EQ(std::string(Delimiter) + "\r\nContent-Disposition: form-data; name=\"a\"\r\n" + TextType + "\r\nr\r\n" +
                  Delimiter + "--\r\n",
              body);
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
}

TEST(HttpPostForm, FieldAndFilesArriveByteForByteWholeOrInPieces) {
    TempFolder folder(L"form");
    std::string dump = HttpTestServer::Pattern(150000);
    std::wstring dumpPath = folder.Write(L"Veltrix_Debug.dmp", dump);
    std::wstring emptyPath = folder.Write(L"empty.txt", "");
    std::string expected = std::string(Delimiter) + "\r\nContent-Disposition: form-data; name=\"description\"\r\n" +
                           TextType + "\r\nIt crashed.\r\n" + Delimiter +
                           "\r\nContent-Disposition: form-data; name=\"dump\"; filename=\"Veltrix_Debug.dmp\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           dump + "\r\n" + Delimiter +
                           "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"empty.txt\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n\r\n" +
                           Delimiter + "--\r\n";
    // Without a callback each part goes out in one write; with one, in pieces of 64 KiB with progress.
    for (int withCallback = 0; withCallback < 2; withCallback++) {
        HttpPost client;
        ASSERT_EQ(1, client.AddFormField(L"description", L"It crashed."));
        ASSERT_EQ(1, client.AddFormFile(L"dump", dumpPath.c_str()));
        EXPECT_EQ(0, client.AddFormFile(L"missing", (folder.Path() + L"\\none.txt").c_str()));
        ASSERT_EQ(1, client.AddFormFile(L"log", emptyPath.c_str()));
        unsigned long long sent = 0;
        std::string head, body;
        ASSERT_EQ(1, PostToEcho(client, head, body, withCallback ? CountUpload : nullptr, &sent));
        EXPECT_EQ(expected.size(), body.size());
        EXPECT_TRUE(expected == body) << "with callback: " << withCallback;
        EXPECT_EQ(withCallback ? expected.size() : 0u, sent);
    }
}

// A form is sent whole again with the credentials, not only its headers.
TEST(HttpProxy, FormIsSentWholeAgainWithTheCredentialsAskedForOnce) {
    // The test server is the proxy; the host in the URL is only passed on to it.
    std::wstring proxy = L"127.0.0.1:" + std::to_wstring(HttpTestServer::Port());
    const std::string credentials = "\r\nProxy-Authorization: Basic dGVzdGVyOnMzY3JldA==\r\n"; // tester:s3cret
    WString text;
    DialogAnswerer answerer(L"tester", L"s3cret");
    HttpPost post;
    ASSERT_EQ(1, post.AddFormField(L"a", L"r"));
    DWORD status = 0;
    EXPECT_EQ(1, post.PostForm(L"updates.veltrix.test", L"/proxy-auth", Agent, text, nullptr, 0, nullptr, nullptr,
                               nullptr, nullptr, INTERNET_DEFAULT_HTTP_PORT, INTERNET_SERVICE_HTTP, nullptr, nullptr,
                               nullptr, &status, 0, 0, proxy.c_str(), (DWORD)-1));
    EXPECT_EQ(1, answerer.Answered());
    EXPECT_EQ(200u, status);
    std::string request = Bytes(text);
    EXPECT_NE(std::string::npos, request.find(credentials));
    std::string form = std::string(Delimiter) + "\r\nContent-Disposition: form-data; name=\"a\"\r\n" + TextType +
                       "\r\nr\r\n" + Delimiter + "--\r\n";
    EXPECT_EQ(form, request.substr(request.find("\r\n\r\n") + 4));
}

namespace {

// What the crash reporter answers: no cookies, no redirects, no credentials.
int RefuseEverything(int code, void*, void*) {
    return code == HTTP_COOKIES || code == HTTP_POST_REDIRECTS || code == HTTP_POST_CREDENTIALS ? 0 : 1;
}

} // namespace

// A form whose callback refuses redirects and credentials gets the 302 and the proxy's 407 as answers,
// without following or asking; its texts arrive as UTF-8; a server that takes the form and never answers
// is given up after the client's receive time-out.
TEST(HttpPostForm, ReportUploadFollowsNothingAsksNothingAndGivesUp) {
    HttpPost client;
    std::string head, body;
    DWORD status = 0;
    ASSERT_EQ(1, client.AddFormField(L"x", L"Το μενού έκλεισε"));
    ASSERT_EQ(1, PostToEcho(client, head, body, RefuseEverything, nullptr, &status));
    EXPECT_NE(std::string::npos,
              body.find("\r\n" + TextType + "\r\n\xCE\xA4\xCE\xBF \xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF\xCF\x8D "));
    WString answer;
    ASSERT_EQ(1, client.AddFormField(L"a", L"r"));
    EXPECT_EQ(1, client.PostForm(L"127.0.0.1", L"/redirect", Agent, answer, nullptr, 0, nullptr, nullptr, nullptr,
                                 nullptr, (INTERNET_PORT)HttpTestServer::Port(), INTERNET_SERVICE_HTTP, nullptr,
                                 RefuseEverything, nullptr, &status, 0, 0, L"", (DWORD)-1));
    EXPECT_EQ(302u, status);
    {
        DialogAnswerer answerer(L"tester", L"s3cret");
        std::wstring proxy = L"127.0.0.1:" + std::to_wstring(HttpTestServer::Port());
        ASSERT_EQ(1, client.AddFormField(L"a", L"r"));
        client.PostForm(L"updates.veltrix.test", L"/proxy-auth", Agent, answer, nullptr, 0, nullptr, nullptr, nullptr,
                        nullptr, INTERNET_DEFAULT_HTTP_PORT, INTERNET_SERVICE_HTTP, nullptr, RefuseEverything, nullptr,
                        &status, 0, 0, proxy.c_str(), (DWORD)-1);
        EXPECT_EQ(407u, status);
        EXPECT_EQ(0, answerer.Answered());
    }
    client.SetTimeouts(2000, 2000, 2000);
    ASSERT_EQ(1, client.AddFormField(L"a", L"r"));
    DWORD started = GetTickCount();
    EXPECT_EQ(0, client.PostForm(L"127.0.0.1", L"/stall", Agent, answer, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                 (INTERNET_PORT)HttpTestServer::Port(), INTERNET_SERVICE_HTTP, nullptr,
                                 RefuseEverything, nullptr, &status, 0, 0, L"", (DWORD)-1));
    DWORD spent = GetTickCount() - started;
    printf("a server that never answers the form: given up after %lu ms (receive time-out 2000 ms)\n", spent);
    EXPECT_LT(spent, 30000u);
}
