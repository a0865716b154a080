// The hand-back of a saved picture to the template editor over the cross-program channel: a
// stand-in editor window of this process receives the "saveok:" message.
#include "CIpcEditorHandoff.h"
#include "CPictureDoc.h"

#include "ChannelEndpoint.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class Handoff : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }

    // A top-level window of the given title that records what it receives.
    void OpenWindow(ChannelEndpoint& endpoint, uint64_t id, const std::string& title)
    {
        WindowRecord record;
        record.id = id;
        record.windowClass = "#32770";
        record.title = title;
        ASSERT_TRUE(endpoint.Open(record, [this](const ChannelMessage& m) {
            received.push_back(m);
            return int64_t(1);
        })) << endpoint.GetLastError();
    }

    TempFolder dir;
    std::vector<ChannelMessage> received;
};

}  // namespace

TEST_F(Handoff, NoEditorMeansNothingIsSent)
{
    ChannelEndpoint other;
    OpenWindow(other, 0x500001, "TesvanIE");
    CIpcEditorHandoff handoff;
    EXPECT_FALSE(handoff.SendSaveOk("/photos/a.jpg"));
    EXPECT_TRUE(received.empty());
}

TEST_F(Handoff, EditorFoundByItsTitleReceivesSaveOk)
{
    ChannelEndpoint editor;
    OpenWindow(editor, 0x500002, "铺铺～ V1.0 Beta 泰斯万之网店装修软件");
    CIpcEditorHandoff handoff;
    ASSERT_TRUE(handoff.SendSaveOk("/photos/商品 1.jpg"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].command, ChannelCommand::CopyData);
    EXPECT_EQ(received[0].dwData, 0u);
    EXPECT_EQ(received[0].data.size(), 256u);
    EXPECT_EQ(received[0].Text(), "saveok:/photos/商品 1.jpg");
}
