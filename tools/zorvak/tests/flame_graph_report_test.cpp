// The flame graph page as text: malformed profiles are refused before anything is written, and a
// name cannot close the page's data block or bring in markup.
#include "flame_graph_report.h"

#include <gtest/gtest.h>

#include "zv_test/temp_directory.h"

namespace {

using zvreport::ProfileFrame;
using zvreport::ProfileModel;
using zvreport::ProfileThread;

// Builds tiny profiles by hand and gives them to the report writer, which must refuse bad thread
// shapes, or to the page renderer, whose text is then searched. Parents are indexes into the same
// thread's frames. The helper uses one value for both self and total time, since these tests look
// at parents and names only.
ProfileFrame frame(const std::string& name, uint32_t parent, uint64_t total) {
    ProfileFrame f;
    f.name = name;
    f.parent = parent;
    f.selfTime = total;
    f.totalTime = total;
    return f;
}

struct BadShape {
    const char* what;
    std::vector<ProfileFrame> frames;
    const char* error;
};

TEST(FlameGraphReport, MalformedThreadsAreRefusedAndNothingIsWritten) {
    // The first frame must have no parent, and every later one must name a smaller index than its
    // own. Frame 1 naming 2 breaks that, and so does frame 1 naming itself.
    const BadShape kShapes[] = {
        {"no frames", {}, "thread 0 has no frames"},
        {"root with a parent", {frame("t", 0, 1)}, "thread 0: its first frame has a parent"},
        {"parent after child",
         {frame("t", ProfileFrame::kNoParent, 1), frame("a", 2, 1), frame("b", 1, 1)},
         "thread 0: frame 1 does not come after its parent"},
        {"own parent",
         {frame("t", ProfileFrame::kNoParent, 1), frame("a", 1, 1)},
         "thread 0: frame 1 does not come after its parent"},
    };
    // All shapes share one output path, so a file written for one shape would make the later
    // checks fail too.
    zv_test::TempDirectory dir("flame");
    for (const BadShape& shape : kShapes) {
        ProfileModel model;
        model.threads.push_back(ProfileThread{shape.frames});
        std::string error;
        EXPECT_FALSE(zvreport::writeFlameGraphReport(model, dir / "out.html", &error)) << shape.what;
        EXPECT_EQ(error, shape.error) << shape.what;
        EXPECT_NE(access((dir / "out.html").c_str(), F_OK), 0) << shape.what;
    }
}

TEST(FlameGraphReport, NamesCannotEndTheDataBlockOrAddMarkup) {
    ProfileModel model;
    model.title = "</title><script>alert(1)</script>";
    ProfileThread thread;
    thread.frames.push_back(frame("</script><script>alert(2)</script>", ProfileFrame::kNoParent, 10));
    thread.frames.push_back(frame("<!--", 0, 10));
    model.threads.push_back(thread);
    std::string page, error;
    ASSERT_TRUE(zvreport::renderFlameGraphPage(model, &page, &error)) << error;
    EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // Inside a script element this sequence can change where the browser ends the script, so it
    // must not appear raw.
    EXPECT_EQ(page.find("<!--"), std::string::npos);
    // The page holds a backslash and u003c, which a script reads back as the < character, so the
    // name is unchanged when shown.
    EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(2)"), std::string::npos);
    // The title stands in HTML rather than in script data, so it is escaped with entities instead.
    EXPECT_NE(page.find("<title>Profile: &lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>"),
              std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos)
        << "the page forbids itself every fetch";
}

}  // namespace
