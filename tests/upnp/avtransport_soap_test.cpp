/*
 * Checks that isSafeRequestField accepts paths, a host with port and the empty string, and refuses
 * blanks and control characters.
 */
#include "upnp/avtransport_soap.h"

#include <gtest/gtest.h>

using namespace mivuno::upnp;

TEST(AvTransportSoap, SafeRequestFields) {
    for (const char* ok : {"", "/upnp/control/rendertransport1", "/ctl?x=1&y=%20", "192.168.1.20:49152"})
        EXPECT_TRUE(isSafeRequestField(ok)) << ok;
    for (const char* bad : {"/a b", "/a\r\nX-Evil: 1", "/a\n", "/\t", "/a\x7f"})
        EXPECT_FALSE(isSafeRequestField(bad));
}
