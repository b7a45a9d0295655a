#include "framework/Url.h"

#include <gtest/gtest.h>

#include <string>

// Addresses as settings and servers' redirects give them: the parts of a plain http or https address,
// and every other text refused whole, with nothing of it kept.
TEST(Url, ReadsPlainWebAddressesAndRefusesEverythingElse) {
    const std::wstring longest = L"http://h/" + std::wstring(Url::MaxLength - 9, L'a');
    const struct {
        std::wstring text;
        const wchar_t* origin;
        const wchar_t* host;
        unsigned short port;
        std::wstring path;
        int sameAsUpdates; // the origin of https://updates.example
    } accepted[] = {
        {L"https://updates.example", L"https://updates.example", L"updates.example", 443, L"/", 1},
        {L"HTTPS://Updates.Example:443/data/update.php?p=veltrix#top", L"https://Updates.Example", L"Updates.Example",
         443, L"/data/update.php?p=veltrix", 1},
        {L"hTtP://127.0.0.1:65535?v=1.10", L"http://127.0.0.1:65535", L"127.0.0.1", 65535, L"/?v=1.10", 0},
        {L"http://updates.example:443/", L"http://updates.example:443", L"updates.example", 443, L"/", 0},
        {L"https://updates.example:8443/a@b", L"https://updates.example:8443", L"updates.example", 8443, L"/a@b", 0},
        {longest, L"http://h", L"h", 80, longest.substr(8), 0},
    };
    const std::wstring refused[] = {
        longest + L"a",
        L"http://" + std::wstring(Url::MaxHostLength + 1, L'h'),
        L"https://user@updates.example/",
        L"https://user:secret@updates.example/",
        L"https://updates.example:443@evil.example/",
        L"https://updates.example\\@evil.example/",
        L"https://b\u00FCcher.example/",
        L"https://updates.example:0/",
        L"https://updates.example:65536/",
        L"https://updates.example:000443/",
        L"https://updates.example:4294967739/",
        L"https://updates.example:/",
        L"https://updates.example:44x/",
        L"https://updates.example/a b",
        L"https://updates.example/a\r\nHost: evil.example",
        L"https:///path",
        L"https://:443/",
        L"https://",
        L"https:updates.example",
        L"//updates.example/",
        L"updates.example",
        L"ftp://updates.example/",
        L"file:///C:/Windows/notepad.exe",
        L"",
    };
    Url updates;
    ASSERT_EQ(1, updates.Parse(L"https://updates.example/"));
    for (const auto& c : accepted) {
        Url url;
        WString origin;
        ASSERT_EQ(1, url.Parse(c.text.c_str())) << c.text;
        EXPECT_EQ(1, url.Origin(origin)) << c.text;
        EXPECT_STREQ(c.origin, origin) << c.text;
        EXPECT_STREQ(c.host, url.Host()) << c.text;
        EXPECT_EQ(c.port, url.Port()) << c.text;
        EXPECT_EQ(c.origin[4] == L's' ? 1 : 0, url.IsSecure()) << c.text;
        EXPECT_STREQ(c.path.c_str(), url.PathAndQuery()) << c.text;
        EXPECT_EQ(c.sameAsUpdates, url.SameOrigin(updates)) << c.text;
        EXPECT_EQ(c.sameAsUpdates, updates.SameOrigin(url)) << c.text;
        // A refusal leaves nothing of the address read before.
        EXPECT_EQ(0, url.Parse(L"https://user@updates.example/")) << c.text;
        EXPECT_STREQ(L"", url.Host()) << c.text;
    }
    for (const auto& text : refused) {
        Url url;
        WString origin;
        EXPECT_EQ(0, url.Parse(text.c_str())) << text;
        EXPECT_EQ(0, url.Origin(origin)) << text;
        EXPECT_STREQ(L"", url.Host()) << text;
        EXPECT_STREQ(L"", url.PathAndQuery()) << text;
        EXPECT_EQ(0, url.SameOrigin(updates)) << text;
    }
    EXPECT_EQ(0, updates.Parse(nullptr));
    EXPECT_EQ(0, updates.SameOrigin(updates));
}
