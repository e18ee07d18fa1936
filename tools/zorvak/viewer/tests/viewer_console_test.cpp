// What the program sends is shown as text that cannot steer the terminal.
#include "viewer_console.h"

#include <gtest/gtest.h>

// The backslash is doubled, so an escape made here cannot be confused with the same characters
// sent by the program. Bytes from 0x80 up are escaped one by one, because c2 9b is a control
// character in UTF-8.
TEST(ViewerConsole, PrintableEscapesEveryByteThatIsNotPlainText) {
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/a b/snapshot.zvp", "/tmp/a b/snapshot.zvp"},
        {"\x1b[2J", "\\x1b[2J"},
        {"line\nnext\r", "line\\x0anext\\x0d"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"back\\slash", "back\\\\slash"},
        {"\x7f\x80\xc2\x9b\xff", "\\x7f\\x80\\xc2\\x9b\\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.first), c.second);
}

TEST(ViewerConsole, LinesGoWholeToTheirStreams) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    {
        // The inner block ends the console before its streams are closed.
        ViewerConsole console(out, err);
        console.say("shown");
        console.warn("went wrong");
    }
    // The buffers may be read only once the streams are flushed or closed; they then belong to the
    // test, which frees them.
    fclose(out);
    fclose(err);
    EXPECT_STREQ(outText, "shown\n");
    EXPECT_STREQ(errText, "zorvak viewer: went wrong\n");
    free(outText);
    free(errText);
}
