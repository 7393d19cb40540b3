// What the built-in registration lets through: the addresses it posts to and how its values are
// encoded so that none can add a field.
#include <gtest/gtest.h>

#include "services/modules/PlatformSDKProxy.h"

namespace {

using vantor::services::PlatformSDKProxy;

TEST(PlatformSDKRegistration, OnlyHttpsOrLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://acc.example.com/register?", true},
        {"HTTPS://acc.example.com:8443/x/register?", true},
        {"http://127.0.0.1:8080/register?", true},
        {"http://127.1.2.3/register?", true},
        {"http://localhost/register?", true},
        {"http://[::1]:9000/register?", true},
        {"http://acc.example.com/register?", false},
        {"http://127.0.0.1.example.com/register?", false},  // a name that only starts like loopback
        {"http://127.0.0.1@acc.example.com/register?", false},  // user info hiding the real host
        {"https://user@acc.example.com/register?", false},
        {"http://127.0.0/register?", false},
        {"http:///register?", false},
        {"ftp://127.0.0.1/register?", false},
        {"register?", false},  // no address set yet
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformSDKProxy::RegistrationUrlAllowed(c.url), c.allowed) << c.url;
}

TEST(PlatformSDKRegistration, ValuesArePercentEncoded) {
    EXPECT_EQ(PlatformSDKProxy::PercentEncode("ann-1._~"), "ann-1._~");
    EXPECT_EQ(PlatformSDKProxy::PercentEncode("p&w=1 +%"), "p%26w%3D1%20%2B%25");
    EXPECT_EQ(PlatformSDKProxy::PercentEncode("é"), "%C3%A9");
    EXPECT_EQ(PlatformSDKProxy::PercentEncode(std::string("a\0b", 3)), "a%00b");
}

}  // namespace
