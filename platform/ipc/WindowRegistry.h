// The list of our programs' windows that others can address: each endpoint publishes a record
// with its window id, parent window, class and title, so windows can be found the way
// FindWindow and a walk over a window's children find them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct WindowRecord {
    uint64_t id = 0;            // X11 window id, the handle written on command lines
    uint64_t parent = 0;        // the window it lives in, 0 for a top-level window
    std::string windowClass;
    std::string title;
    pid_t pid = 0;              // owner process; a record of a dead process is stale
};

class WindowRegistry {
public:
    static std::string SocketPath(const std::string& folder, uint64_t id);
    static std::string RecordPath(const std::string& folder, uint64_t id);

    // Writes the record (replacing one of the same id) under a temporary name and renames it.
    static bool Publish(const WindowRecord& record, std::string* error = nullptr);
    // Removes the record and the socket of a window.
    static void Withdraw(uint64_t id);

    // Records of live windows on this display, by id; stale records are removed on the way.
    static std::vector<WindowRecord> List();
    static std::optional<WindowRecord> Lookup(uint64_t id);
    static bool IsWindow(uint64_t id) { return Lookup(id).has_value(); }
    static std::string GetWindowText(uint64_t id);

    // Empty texts match any class or title; a title given must match whole.
    static std::optional<WindowRecord> FindWindow(const std::string& windowClass,
                                                  const std::string& title);
    static std::optional<WindowRecord> FindWindowByTitlePart(const std::string& titlePart,
                                                             const std::string& windowClass = {});
    // The first window of the class among the direct children of `parent`.
    static std::optional<WindowRecord> FindChild(uint64_t parent, const std::string& windowClass);

    // Record files are small; a larger one is not ours and is ignored.
    static constexpr size_t kMaxRecordSize = 8192;
    static bool ParseRecord(const std::string& text, WindowRecord& record);
    static std::string FormatRecord(const WindowRecord& record);
};
