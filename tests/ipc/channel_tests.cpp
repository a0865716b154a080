// The cross-program channel: wire format, endpoint folder, window lookups, synchronous sends
// within and between processes, and refusal of peers of another user.
#include "ChannelEndpoint.h"
#include "ChannelIo.h"
#include "ChannelMessage.h"
#include "CopyDataChannel.h"
#include "EndpointFolder.h"
#include "GLibEndpointWatch.h"
#include "PeerCredentials.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own runtime folder and display, so tests can run side by side.
class ChannelTest : public ::testing::Test {
protected:
    // Both variables belong to the process and pass through fork, so a child started by Spawn
    // resolves the same folder and display as its parent.
    void SetUp() override
    {
        // mkdtemp overwrites the X's with the name it picked, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/tesvan-ipc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_runtime = pattern;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        setenv("DISPLAY", ":77", 1);
    }
    // Only the folder is removed. A test may leave DISPLAY or XDG_RUNTIME_DIR changed or unset,
    // because the next SetUp sets both again.
    void TearDown() override { fs::remove_all(m_runtime); }

    std::string Folder() const { return m_runtime + "/tesvan"; }

    std::string m_runtime;
};

// Runs `body` in a child process; its return value is the child's exit code.
pid_t Spawn(const std::function<int()>& body)
{
    // The child works on a copy of the parent's memory, so what `body` assigns through its
    // captures never reaches the parent. Results have to come back as an exit code, through a pipe
    // or over the channel itself.
    pid_t pid = fork();
    // _exit ends the child without running exit handlers or static destructors, so it never goes
    // on into the rest of the test run. Locals of `body` are still destroyed when it returns. Only
    // the low 8 bits of the value survive: -1 would be seen as 255.
    if (pid == 0)
        _exit(body());
    return pid;
}

// Blocks until the child has ended and reaps it, so it can be called once per child. A child
// killed by a signal gives -1, which no real exit code (0 to 255) can be mistaken for.
int WaitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitFor(const std::function<bool()>& condition, int ms = 5000)
{
    int64_t end = ChannelIo::Now() + ms;
    while (ChannelIo::Now() < end) {
        if (condition())
            return true;
        // 5000 microseconds, so the condition is tried about every 5 ms.
        usleep(5000);
    }
    // One last try after the deadline, for a condition that came true during the final sleep.
    return condition();
}

// Serves an endpoint without a main loop until `done` or the time runs out.
void ServeUntil(ChannelEndpoint& endpoint, const std::function<bool()>& done, int ms = 5000)
{
    int64_t end = ChannelIo::Now() + ms;
    while (!done() && ChannelIo::Now() < end) {
        // The wait is cut into slices of 20 because `done` may depend on something that never
        // makes this descriptor readable, such as a child exiting. Pending work is dispatched
        // whether or not the wait saw anything.
        ChannelIo::WaitReadable(endpoint.GetFd(), ChannelIo::Now() + 20);
        endpoint.DispatchPending();
    }
}

WindowRecord Record(uint64_t id, uint64_t parent, const std::string& cls, const std::string& title)
{
    WindowRecord r;
    r.id = id;
    r.parent = parent;
    r.windowClass = cls;
    r.title = title;
    return r;
}

// Goes around CopyDataChannel so that a test can send broken or partial requests byte by byte. The
// caller owns the returned descriptor and closes it; -1 means nobody could be reached at the path.
int ConnectRaw(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and the last byte is never written, so the path stays terminated
    // even if it had to be cut.
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(ChannelMessage, CopyDataBufferIsReadUpToItsNul)
{
    ChannelMessage m = ChannelMessage::CopyData("http://a/b.zip", 1024);
    EXPECT_EQ(m.data.size(), 1024u);
    EXPECT_EQ(m.Text(), "http://a/b.zip");
    // Without a buffer size the data is just the text and its NUL: 13 letters + 1 = 14 bytes.
    EXPECT_EQ(ChannelMessage::CopyData("designerpower").data.size(), 14u);
    // The length is given because the constructor would otherwise stop at the embedded NUL: 8
    // characters, the NUL and 4 more make 13. Text() must then drop "tail".
    m.data = std::string("upload|x\0tail", 13);
    EXPECT_EQ(m.Text(), "upload|x");
}

TEST(ChannelMessage, RequestsSurviveTheWire)
{
    // The cases cover a negative coordinate, quotes inside the data, a control name outside ASCII
    // and a command with no arguments.
    const ChannelMessage cases[] = {
        ChannelMessage::CopyData("upload|http://h/p/1.jpg", 2024),
        ChannelMessage::Move(-5, 29, 800, 600),
        ChannelMessage::SetText("Edit", "\"a.jpg\" \"b.png\""),
        ChannelMessage::Click("打开(&O)"),
        ChannelMessage::Close(),
    };
    for (const ChannelMessage& sent : cases) {
        std::string bytes = EncodeRequest(sent);
        ChannelMessage got;
        size_t controlSize = 0, dataSize = 0;
        std::string error;
        // The decoder sees only the fixed-size header. It fills in the command and the coordinates
        // and reports how long the two variable parts are; whoever reads the message has to fetch
        // those and store them in `control` and `data`.
        ASSERT_TRUE(DecodeRequestHeader(reinterpret_cast<const uint8_t*>(bytes.data()), got,
                                        controlSize, dataSize, error)) << error;
        // The three sizes must account for every byte sent, with nothing left over. The control
        // name comes first after the header and the data follows it, which is the order the two
        // slices below rely on.
        ASSERT_EQ(bytes.size(), kChannelRequestHeaderSize + controlSize + dataSize);
        got.control = bytes.substr(kChannelRequestHeaderSize, controlSize);
        got.data = bytes.substr(kChannelRequestHeaderSize + controlSize);
        EXPECT_EQ(got.command, sent.command);
        EXPECT_EQ(got.control, sent.control);
        EXPECT_EQ(got.data, sent.data);
        EXPECT_EQ(got.x, sent.x);
        EXPECT_EQ(got.y, sent.y);
        EXPECT_EQ(got.cx, sent.cx);
        EXPECT_EQ(got.cy, sent.cy);
    }
}

TEST(ChannelMessage, BrokenHeadersAreRejected)
{
    struct Case {
        size_t offset;
        uint32_t value;
        const char* error;
    };
    // Each case damages one 4-byte field of an otherwise valid request. Commands 0 and 6 must both
    // be refused, the two lengths are tried at one past their limit, and 0xFFFFFFFF is the largest
    // length the field can hold.
    const Case cases[] = {
        { 0, 0x11111111, "not a channel request" },
        { 4, 9, "unknown channel version" },
        { 8, 0, "unknown channel command" },
        { 8, 6, "unknown channel command" },
        { 36, uint32_t(kChannelMaxControl + 1), "control name too long" },
        { 40, uint32_t(kChannelMaxData + 1), "message data too long" },
        { 40, 0xFFFFFFFF, "message data too long" },
    };
    for (const Case& c : cases) {
        std::string bytes = EncodeRequest(ChannelMessage::CopyData("x"));
        // Fields are stored low byte first: the value 9 at offset 4 becomes the bytes 09 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = char((c.value >> (8 * i)) & 0xFF);
        ChannelMessage m;
        size_t controlSize = 0, dataSize = 0;
        std::string error;
        EXPECT_FALSE(DecodeRequestHeader(reinterpret_cast<const uint8_t*>(bytes.data()), m,
                                         controlSize, dataSize, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(PeerCredentials, OnlyOurOwnUserIsAllowed)
{
    struct Case {
        uid_t peer, own;
        bool allowed;
    };
    // The two ids must be equal. Root gets no exception in either direction: peer 0 is refused by
    // user 1000, and peer 1000 by root.
    const Case cases[] = { { 1000, 1000, true }, { 0, 0, true }, { 1001, 1000, false },
                           { 0, 1000, false }, { 1000, 0, false }, { 65534, 0, false } };
    for (const Case& c : cases)
        EXPECT_EQ(IsPeerUidAllowed(c.peer, c.own), c.allowed) << c.peer << " vs " << c.own;
}

TEST_F(ChannelTest, FolderIsMadePrivateAndALinkIsRefused)
{
    std::string error;
    EXPECT_EQ(EndpointFolder::Get(&error), Folder()) << error;
    struct stat st {};
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(Folder().c_str(), 0755);   // widened by hand: closed again
    EXPECT_EQ(EndpointFolder::Get(&error), Folder());
    stat(Folder().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::remove_all(Folder());
    fs::create_directory(m_runtime + "/elsewhere");
    // The link leads to a real folder made by this same user, so the refusal is due to the link
    // itself. Failure is reported as an empty path plus an error text.
    fs::create_directory_symlink(m_runtime + "/elsewhere", Folder());
    EXPECT_EQ(EndpointFolder::Get(&error), "");
    EXPECT_NE(error.find("not a folder of this user"), std::string::npos) << error;
}

TEST_F(ChannelTest, FolderFallsBackToTmpWithoutRuntimeDir)
{
    // In the shared /tmp the folder name carries the effective user id, which keeps the folders of
    // different users apart.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(EndpointFolder::Get(), "/tmp/tesvan-" + std::to_string(geteuid()));
}

TEST_F(ChannelTest, WindowsAreFoundByClassTitleAndParent)
{
    // All three endpoints live in this one process and get no handler, since only the registry is
    // exercised here and nothing is sent.
    ChannelEndpoint caller, frame, dialog;
    ASSERT_TRUE(caller.Open(Record(100, 0, "", "铺铺～ V1.0 Beta 泰斯万之网店装修软件"), nullptr))
        << caller.GetLastError();
    ASSERT_TRUE(frame.Open(Record(201, 100, "TesvanIEFrame", "TesvanIEFrame"), nullptr));
    ASSERT_TRUE(dialog.Open(Record(300, 0, "#32770", "选择要上载的文件自 127.0.0.1:8000"), nullptr));

    EXPECT_EQ(WindowRegistry::FindChild(100, "TesvanIEFrame")->id, 201u);
    // A child must match on both parent and class: this lookup has only the parent wrong, the next
    // one only the class.
    EXPECT_FALSE(WindowRegistry::FindChild(999, "TesvanIEFrame"));
    EXPECT_FALSE(WindowRegistry::FindChild(100, "OtherClass"));
    EXPECT_EQ(WindowRegistry::FindWindow("", "选择要上载的文件自 127.0.0.1:8000")->id, 300u);
    EXPECT_FALSE(WindowRegistry::FindWindow("", "选择要上载的文件自"));   // whole title only
    EXPECT_EQ(WindowRegistry::FindWindowByTitlePart("铺铺～")->id, 100u);
    EXPECT_EQ(WindowRegistry::FindWindow("TesvanIEFrame", "")->id, 201u);
    EXPECT_EQ(WindowRegistry::GetWindowText(100), "铺铺～ V1.0 Beta 泰斯万之网店装修软件");

    // A title change has to reach the registry at once: the very next lookup by the old title must
    // miss.
    ASSERT_TRUE(caller.SetTitle("Tesvan"));
    EXPECT_FALSE(WindowRegistry::FindWindowByTitlePart("铺铺～"));
    frame.Close();
    EXPECT_FALSE(WindowRegistry::IsWindow(201));
    EXPECT_FALSE(WindowRegistry::FindChild(100, "TesvanIEFrame"));

    setenv("DISPLAY", ":78", 1);   // the same ids on another display are other windows
    EXPECT_FALSE(WindowRegistry::IsWindow(100));
}

TEST_F(ChannelTest, WindowOfAnEndedProcessIsForgotten)
{
    pid_t child = Spawn([] {
        auto* endpoint = new ChannelEndpoint;   // never closed: the process just ends
        return endpoint->Open(Record(500, 0, "Stale", "stale"), nullptr) ? 0 : 1;
    });
    ASSERT_EQ(WaitExit(child), 0);
    // This has to be checked before any lookup. The files outlive the process, and it is the
    // FindWindow below that notices the owner is gone and deletes both the record and the socket.
    EXPECT_TRUE(fs::exists(WindowRegistry::RecordPath(Folder(), 500)));
    EXPECT_FALSE(WindowRegistry::FindWindow("Stale", ""));
    EXPECT_FALSE(fs::exists(WindowRegistry::RecordPath(Folder(), 500)));
    EXPECT_FALSE(fs::exists(WindowRegistry::SocketPath(Folder(), 500)));
}

TEST_F(ChannelTest, SendReturnsAfterTheHandlerRanInTheSameProcess)
{
    std::string received;
    ChannelEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(Record(42, 0, "Caller", "caller"), [&](const ChannelMessage& m) {
        received = m.Text();
        return int64_t(m.data.size());
    }));
    int64_t result = 0;
    std::string error;
    // Nothing in this test serves the endpoint, yet the handler must have run by the time Send
    // returns. The result is the handler's own return value: 1024, the padded size of the data,
    // although the text has only 13 characters.
    ASSERT_TRUE(CopyDataChannel::Send(42, ChannelMessage::CopyData("designerpower", 1024), &result,
                                      -1, &error)) << error;
    EXPECT_EQ(received, "designerpower");
    EXPECT_EQ(result, 1024);

    // The closing NUL needs room too: 1024 characters would take 1025 bytes and are refused, while
    // 1023 characters fill the 1024-byte buffer exactly.
    EXPECT_FALSE(CopyDataChannel::SendCopyData(42, std::string(1024, 'a'), 1024, &error));
    EXPECT_EQ(error, "text does not fit its buffer");
    EXPECT_TRUE(CopyDataChannel::SendCopyData(42, std::string(1023, 'a'), 1024));
}

TEST_F(ChannelTest, TwoProcessesSendingToEachOtherDoNotLockUp)
{
    // The child's handler answers "ping" by sending "pong" back while the parent still waits
    // for its own send to return.
    pid_t child = Spawn([] {
        bool handled = false;
        ChannelEndpoint b;
        if (!b.Open(Record(2, 0, "B", "b"), [&](const ChannelMessage& m) {
                handled = true;
                // The 7 travels back as the result of the parent's send, so the parent learns from
                // it that the nested send succeeded.
                return CopyDataChannel::SendCopyData(1, "pong:" + m.Text(), 255) ? 7 : -1;
            }))
            return 1;
        ServeUntil(b, [&] { return handled; });
        return handled ? 0 : 2;
    });
    std::string received;
    ChannelEndpoint a;
    ASSERT_TRUE(a.Open(Record(1, 0, "A", "a"), [&](const ChannelMessage& m) {
        received = m.Text();
        return 0;
    }));
    // Nothing orders the two processes after the fork, so the parent waits until the child's
    // window is registered. Sending earlier could fail because window 2 does not exist yet.
    ASSERT_TRUE(WaitFor([] { return WindowRegistry::IsWindow(2); }));
    int64_t result = 0;
    std::string error;
    // The parent runs no serving loop, so A's handler can only have received "pong:ping" while
    // this call was waiting for its answer.
    EXPECT_TRUE(CopyDataChannel::Send(2, ChannelMessage::CopyData("ping"), &result, 5000, &error))
        << error;
    EXPECT_EQ(result, 7);
    EXPECT_EQ(received, "pong:ping");
    EXPECT_EQ(WaitExit(child), 0);
}

TEST_F(ChannelTest, PeerOfAnotherUserIsRefusedBeforeTheHandler)
{
    // Only root may switch the child to another user id.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    bool handled = false;
    ChannelEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(Record(7, 0, "Victim", "v"), [&](const ChannelMessage&) {
        handled = true;
        return 0;
    }));
    // Open the folder and the socket to everybody, so that only the peer check stands between
    // another user and the handler.
    std::string path = WindowRegistry::SocketPath(Folder(), 7);
    chmod(m_runtime.c_str(), 0755);
    chmod(Folder().c_str(), 0755);
    chmod(path.c_str(), 0777);
    pid_t child = Spawn([&] {
        // The group has to change first: once setuid has given up root, the process may no longer
        // change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        int fd = ConnectRaw(path);
        if (fd < 0)
            return 11;
        ChannelIo::WriteAll(fd, EncodeRequest(ChannelMessage::CopyData("upload|x")));
        uint8_t reply[kChannelReplySize];
        ChannelStatus status;
        int64_t result;
        if (!ChannelIo::ReadAll(fd, reply, sizeof(reply), ChannelIo::Now() + 5000)
            || !DecodeReply(reply, status, result))
            return 12;
        // The status from the reply becomes the exit code. Codes 10 to 12 tell at which earlier
        // step the child failed instead.
        return int(status);
    });
    int exitCode = -1;
    // The child waits for a reply while the parent waits for the child, so the endpoint must be
    // served meanwhile. The condition therefore polls with WNOHANG. It also reaps the child, so
    // WaitExit must not follow. If time runs out, exitCode stays -1 and the check below fails.
    ServeUntil(endpoint, [&] {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != child)
            return false;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    });
    EXPECT_EQ(exitCode, int(ChannelStatus::Refused));
    EXPECT_FALSE(handled);
    EXPECT_NE(endpoint.GetLastError().find("refused"), std::string::npos);
}

TEST_F(ChannelTest, SendFailsForMissingSilentOrVanishingWindows)
{
    std::string error;
    EXPECT_FALSE(CopyDataChannel::Send(12345, ChannelMessage::Close(), nullptr, -1, &error));
    EXPECT_EQ(error, "no window 12345");

    // Each child writes one byte after opening its window, and the parent reads it before sending.
    // Without this the send could come too early and fail with "no window" instead of the error
    // under test.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t silent = Spawn([&] {
        ChannelEndpoint e;
        e.Open(Record(60, 0, "Silent", ""), [](const ChannelMessage&) { return 0; });
        (void)!write(ready[1], "x", 1);
        sleep(30);   // never serves
        return 0;
    });
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // The kernel completes a connection to a listening socket even if the owner never accepts it,
    // so the send gets as far as waiting for an answer and then gives up after 300.
    EXPECT_FALSE(CopyDataChannel::Send(60, ChannelMessage::Close(), nullptr, 300, &error));
    EXPECT_EQ(error, "no answer in time");
    // Ends the child now instead of waiting out its 30-second sleep; WaitExit then reaps it.
    kill(silent, SIGKILL);
    WaitExit(silent);

    pid_t vanishing = Spawn([&] {
        ChannelEndpoint e;
        e.Open(Record(61, 0, "Vanishing", ""), [](const ChannelMessage&) { return 0; });
        (void)!write(ready[1], "x", 1);
        // Returns once the parent's connection is pending, so the process ends in the middle of
        // the exchange and not before it.
        ChannelIo::WaitReadable(e.GetFd(), ChannelIo::Now() + 5000);
        _exit(0);   // takes the connection down without answering
        return 0;
    });
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_FALSE(CopyDataChannel::Send(61, ChannelMessage::Close(), nullptr, 5000, &error));
    // It may go while the request is still being written or once it is waiting for the answer.
    EXPECT_TRUE(error == "the window ended before answering" || error == "the window went away") << error;
    WaitExit(vanishing);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(ChannelTest, OversizedRequestIsAnsweredWithoutRunningTheHandler)
{
    bool handled = false;
    ChannelEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(Record(8, 0, "", ""), [&](const ChannelMessage&) {
        handled = true;
        return 0;
    }));
    int fd = ConnectRaw(WindowRegistry::SocketPath(Folder(), 8));
    ASSERT_GE(fd, 0);
    std::string bytes = EncodeRequest(ChannelMessage::CopyData("x"));
    // These are the three low bytes of the data length, which is stored low byte first: 0x00FFFFFF
    // = 16,777,215. None of that data is ever sent, so the header alone must be enough to refuse
    // the request.
    bytes[40] = bytes[41] = bytes[42] = char(0xFF);   // announces about 16 MB of data
    ChannelIo::WriteAll(fd, bytes);
    // Sender and receiver share one thread here. The short request waits in the socket buffer
    // until this call, and the reply waits there in turn until it is read below.
    endpoint.DispatchPending();
    uint8_t reply[kChannelReplySize];
    ChannelStatus status;
    int64_t result;
    ASSERT_TRUE(ChannelIo::ReadAll(fd, reply, sizeof(reply), ChannelIo::Now() + 2000));
    ASSERT_TRUE(DecodeReply(reply, status, result));
    EXPECT_EQ(status, ChannelStatus::BadRequest);
    EXPECT_FALSE(handled);
    close(fd);
}

TEST_F(ChannelTest, MainLoopWatchServesTheEndpoint)
{
    std::string received;
    ChannelEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(Record(9, 0, "Loop", ""), [&](const ChannelMessage& m) {
        received = m.control + "=" + m.data;
        return 3;
    }));
    // Declared after the endpoint, so it is destroyed first and never outlives the endpoint it
    // watches.
    GLibEndpointWatch watch(endpoint);
    pid_t child = Spawn([] {
        int64_t result = 0;
        bool ok = CopyDataChannel::Send(9, ChannelMessage::SetText("Edit", "/tmp/images/"), &result, 5000);
        return ok && result == 3 ? 0 : 1;
    });
    int64_t end = ChannelIo::Now() + 5000;
    // With FALSE the iteration does not block, and it returns true if it dispatched something, so
    // the 5 ms sleep happens only when the loop was idle.
    while (received.empty() && ChannelIo::Now() < end)
        g_main_context_iteration(nullptr, FALSE) || usleep(5000);
    // An exact comparison, so the text must arrive without a trailing NUL or padding.
    EXPECT_EQ(received, "Edit=/tmp/images/");
    EXPECT_EQ(WaitExit(child), 0);
}

// A peer of our own user that connects and sends only part of its request must not hold up
// the thread that serves the window: the next sender is answered at once.
TEST_F(ChannelTest, APeerThatSendsOnlyAHeaderDoesNotHoldUpTheWindow)
{
    std::string received;
    ChannelEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(Record(10, 0, "Slow", ""), [&](const ChannelMessage& m) {
        received = m.Text();
        return 5;
    }));
    std::vector<int> stalled;
    for (int i = 0; i < 3; i++) {
        int fd = ConnectRaw(WindowRegistry::SocketPath(Folder(), 10));
        ASSERT_GE(fd, 0);
        std::string bytes = EncodeRequest(ChannelMessage::CopyData("stalled"));
        // The first peer stops after 10 bytes, inside the header. The other two send a whole
        // header announcing data that never follows, so both places where a reader could get stuck
        // are covered.
        ChannelIo::WriteAll(fd, bytes.substr(0, i == 0 ? 10 : kChannelRequestHeaderSize));
        // The descriptors stay open on purpose: closing one would end that connection instead of
        // stalling it.
        stalled.push_back(fd);
    }
    int64_t start = ChannelIo::Now();
    pid_t child = Spawn([] {
        int64_t result = 0;
        return CopyDataChannel::Send(10, ChannelMessage::CopyData("prompt"), &result, 5000) && result == 5 ? 0 : 1;
    });
    ServeUntil(endpoint, [&] { return !received.empty(); });
    EXPECT_EQ(received, "prompt");
    // Measured from after the stalled peers connected, so it fails if serving "prompt" had to wait
    // a second or more for them.
    EXPECT_LT(ChannelIo::Now() - start, 1000);
    EXPECT_EQ(WaitExit(child), 0);
    // The stalled peers are answered as broken once their time is up.
    for (int fd : stalled) {
        uint8_t reply[kChannelReplySize];
        ChannelStatus status;
        int64_t result;
        // The test no longer calls DispatchPending at this point, so these replies have to arrive
        // without its help. Each read allows up to 4 seconds.
        ASSERT_TRUE(ChannelIo::ReadAll(fd, reply, sizeof(reply), ChannelIo::Now() + 4000));
        ASSERT_TRUE(DecodeReply(reply, status, result));
        EXPECT_EQ(status, ChannelStatus::BadRequest);
        close(fd);
    }
    // Had a stalled request reached the handler after all, it would have overwritten this text.
    EXPECT_EQ(received, "prompt");
}
