// The viewer's address from the socket option value.
#include "viewer_address.h"

#include <gtest/gtest.h>

namespace {

// One row: the option value given to the parser and the result expected of it. Host and port are
// compared only in rows that expect a connection, so in the other rows they are mere fillers.
struct AddressCase {
    const char* value;
    ViewerAddress::Kind kind;
    const char* host;
    int32_t port;
};

// A port of zero or below falls back to 4444, even one too small for 32 bits, while one above
// 65535 makes the whole value invalid. An absent port also gives 4444, but a colon with nothing
// before or after it is refused.
const AddressCase kCases[] = {
    {nullptr, ViewerAddress::kNoViewer, "", 0},
    {"none", ViewerAddress::kNoViewer, "", 0},
    {"", ViewerAddress::kNoViewer, "", 0},
    {":5000", ViewerAddress::kConnect, "localhost", 5000},
    {"viewer.example", ViewerAddress::kConnect, "viewer.example", 4444},
    {"viewer.example:6001", ViewerAddress::kConnect, "viewer.example", 6001},
    {"10.1.2.3:65535", ViewerAddress::kConnect, "10.1.2.3", 65535},
    {":0", ViewerAddress::kConnect, "localhost", 4444},
    {":-7", ViewerAddress::kConnect, "localhost", 4444},
    {"host:-99999999999", ViewerAddress::kConnect, "host", 4444},
    {":", ViewerAddress::kInvalid, "", 0},
    {":abc", ViewerAddress::kInvalid, "", 0},
    {"host:x1", ViewerAddress::kInvalid, "", 0},
    {"host:5000x", ViewerAddress::kInvalid, "", 0},
    {"host:65536", ViewerAddress::kInvalid, "", 0},
    {"host:99999999999", ViewerAddress::kInvalid, "", 0},
    {"host:1:2", ViewerAddress::kInvalid, "", 0},
};

TEST(ViewerAddress, ParsesEveryForm) {
    for (const AddressCase& c : kCases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(null)");
        ViewerAddress a = parseViewerAddress(c.value);
        EXPECT_EQ(a.kind, c.kind);
        if (c.kind != ViewerAddress::kConnect) continue;
        EXPECT_STREQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
}

TEST(ViewerAddress, AHostNameTooLongForItsBufferIsRefusedNotCut) {
    std::string longHost(300, 'h');
    EXPECT_EQ(parseViewerAddress(longHost.c_str()).kind, ViewerAddress::kInvalid);
    // The limit applies to the host alone: this value is 257 characters long with its port, and
    // still connects.
    std::string fits(255, 'h');
    ViewerAddress a = parseViewerAddress((fits + ":1").c_str());
    ASSERT_EQ(a.kind, ViewerAddress::kConnect);
    EXPECT_EQ(std::string(a.host), fits);
}

}  // namespace
